/*
 * Tests reading and writing profile files and locating the settings file. The read cases give
 * ReadProfileString a file text and expect either the stored value or the default Notepad.exe.
 * They cover section and key matching, trimming, quoting, line ends, the byte-order mark, and a
 * 127-byte limit that never splits a UTF-8 character. The write cases compare the exact file text
 * after WriteProfileString and check that a read returns the written value; other tests cover
 * repeated writes, created folders, refused line breaks, symbolic links and an unwritable folder.
 * SettingsFilePath is checked against HOME and XDG_CONFIG_HOME, which are set through
 * ScopedEnvironment.
 */
#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "tests/settings/launch_support.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::ReadWholeFile;
using test::TempFolder;

// Concatenates piece the given number of times. Zero or a negative count gives an empty string.
std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// An empty optional means no file is created at all, while an empty string creates an empty file.
// The MissingFile and EmptyFile cases use both and expect the default for each.
struct ReadCase {
    const char* name;
    std::optional<std::string> content;  // nothing: no file at all
    std::string expected;
};
// A failure names the case, not the bytes of its parameter.
void PrintTo(const ReadCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SettingsProfileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SettingsProfileRead, GivesTheStoredValueOrTheDefault) {
    TempFolder folder;
    const std::string file = folder / "tarnwick.ini";
    // The file is written only when content is present, so in MissingFile the read is made on a
    // path that does not exist.
    if (GetParam().content) folder.WriteFile("tarnwick.ini", *GetParam().content);
    EXPECT_EQ(ReadProfileString(file, "tarnwick", "HtmlEditor", "Notepad.exe"),
              GetParam().expected);
}

const std::string kJapanese = Repeat("エディタ", 17);  // 68 characters, 204 bytes

// Worked cut examples follow. CutAfterShift has 2 bytes of "ab", which leave 125 bytes of the 127.
// 125 bytes would end inside the 42nd three-byte character, so 41 characters, or 123 bytes, are
// kept. FirstSectionWins shows that only the first tarnwick section is searched, so a key in a
// later one of the same name gives the default. UnmatchedQuotes keeps both quote marks.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsProfileRead,
    testing::Values(
        ReadCase{"MissingFile", std::nullopt, "Notepad.exe"},
        ReadCase{"EmptyFile", "", "Notepad.exe"},
        ReadCase{"MissingSection", "[other]\nHtmlEditor=/usr/bin/vi\n", "Notepad.exe"},
        ReadCase{"MissingKey", "[tarnwick]\nEditor=/usr/bin/vi\n", "Notepad.exe"},
        ReadCase{"KeyBeforeAnySection", "HtmlEditor=/usr/bin/vi\n[tarnwick]\n", "Notepad.exe"},
        ReadCase{"CommentedKey", "[tarnwick]\n;HtmlEditor=/usr/bin/vi\n", "Notepad.exe"},
        ReadCase{"EmptyValue", "[tarnwick]\nHtmlEditor=\n", ""},
        ReadCase{"BlanksOnly", "[tarnwick]\nHtmlEditor=   \t\n", ""},
        ReadCase{"Plain", "[tarnwick]\nHtmlEditor=/usr/bin/vi\n", "/usr/bin/vi"},
        ReadCase{"Trimmed", "[tarnwick]\n  HtmlEditor \t=  /usr/bin/vi \t\n", "/usr/bin/vi"},
        ReadCase{"NoFinalLineEnd", "[tarnwick]\nHtmlEditor=/usr/bin/vi", "/usr/bin/vi"},
        ReadCase{"DoubleQuoted", "[tarnwick]\nHtmlEditor=\" /opt/My Editor/ed \"\n",
                 " /opt/My Editor/ed "},
        ReadCase{"SingleQuoted", "[tarnwick]\nHtmlEditor='/opt/ed'\n", "/opt/ed"},
        ReadCase{"UnmatchedQuotes", "[tarnwick]\nHtmlEditor=\"/opt/ed'\n", "\"/opt/ed'"},
        ReadCase{"OneQuoteOnly", "[tarnwick]\nHtmlEditor=\"\n", "\""},
        ReadCase{"MixedCase", "[TarnWick]\nHTMLEDITOR=/usr/bin/vi\n", "/usr/bin/vi"},
        ReadCase{"BlanksInHeader", "  [ tarnwick ]  \nHtmlEditor=/usr/bin/vi\n", "/usr/bin/vi"},
        ReadCase{"FirstKeyWins", "[tarnwick]\nHtmlEditor=first\nHtmlEditor=second\n", "first"},
        ReadCase{"FirstSectionWins",
                 "[tarnwick]\nOther=1\n[x]\nHtmlEditor=x\n[tarnwick]\nHtmlEditor=second\n",
                 "Notepad.exe"},
        ReadCase{"OtherSectionsIgnored", "[a]\nHtmlEditor=a\n[tarnwick]\nHtmlEditor=b\n[c]\n", "b"},
        ReadCase{"CrLf", "[tarnwick]\r\nHtmlEditor=/usr/bin/vi\r\n", "/usr/bin/vi"},
        // Editors that mark UTF-8 start the file with the byte-order mark.
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[tarnwick]\nHtmlEditor=/usr/bin/vi\n",
                 "/usr/bin/vi"},
        ReadCase{"JapaneseValue", "[tarnwick]\nHtmlEditor=/opt/エディタ/ed\n", "/opt/エディタ/ed"},
        ReadCase{"CutTo127", "[tarnwick]\nHtmlEditor=" + std::string(200, 'e') + "\n",
                 std::string(127, 'e')},
        // 127 bytes would end inside the 43rd character: 42 characters, 126 bytes.
        ReadCase{"CutOnCharacterBoundary", "[tarnwick]\nHtmlEditor=" + kJapanese + "\n",
                 kJapanese.substr(0, 126)},
        ReadCase{"CutAfterShift", "[tarnwick]\nHtmlEditor=ab" + kJapanese + "\n",
                 "ab" + kJapanese.substr(0, 123)}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// The 127-byte cut applies to the default as well. none.ini is never created, so 200 'd' come back
// as 127.
TEST(SettingsProfileReadDefault, LongDefaultIsCutTheSameWay) {
    TempFolder folder;
    EXPECT_EQ(ReadProfileString(folder / "none.ini", "s", "k", std::string(200, 'd')),
              std::string(127, 'd'));
}

// An empty before means no file exists before the write. after is the exact file text expected
// afterwards, byte for byte.
struct WriteCase {
    const char* name;
    std::optional<std::string> before;
    std::string value;
    std::string after;
};
// A failure names the case, not the bytes of its parameter.
void PrintTo(const WriteCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SettingsProfileWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(SettingsProfileWrite, ChangesOnlyTheKeyAndReadsBack) {
    TempFolder folder;
    const std::string file = folder / "tarnwick.ini";
    if (GetParam().before) folder.WriteFile("tarnwick.ini", *GetParam().before);
    // ASSERT ends the case when the write reports failure, so the file comparisons below run only
    // after a successful write.
    ASSERT_TRUE(WriteProfileString(file, "tarnwick", "HtmlEditor", GetParam().value));
    EXPECT_EQ(ReadWholeFile(file), GetParam().after);
    // The read must give back the written value exactly. Blanks and quotes that the writer wraps
    // in double quotes therefore have to be unwrapped by the reader.
    EXPECT_EQ(ReadProfileString(file, "tarnwick", "HtmlEditor", "Notepad.exe"), GetParam().value);
}

// SectionAddedAtEnd puts a blank line before the new section, and SectionAddedAfterUnfinishedLine
// first ends the unfinished last line. KeyAddedAtSectionEnd inserts the key after Other=1 and
// before the blank line that precedes [next]. ReplacedInPlace keeps the key's own spelling and its
// " = " spacing and changes only the value. CrLfKept shows that a new section takes the file's
// CRLF line ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsProfileWrite,
    testing::Values(
        WriteCase{"NewFile", std::nullopt, "/usr/bin/vi", "[tarnwick]\nHtmlEditor=/usr/bin/vi\n"},
        WriteCase{"EmptyFile", "", "/usr/bin/vi", "[tarnwick]\nHtmlEditor=/usr/bin/vi\n"},
        WriteCase{"SectionAddedAtEnd", "; mine\n[other]\nx = 1\n", "/usr/bin/vi",
                  "; mine\n[other]\nx = 1\n\n[tarnwick]\nHtmlEditor=/usr/bin/vi\n"},
        WriteCase{"SectionAddedAfterUnfinishedLine", "[other]\nx=1", "ed",
                  "[other]\nx=1\n\n[tarnwick]\nHtmlEditor=ed\n"},
        WriteCase{"KeyAddedAtSectionEnd", "[tarnwick]\nOther=1\n\n[next]\nx=y\n", "ed",
                  "[tarnwick]\nOther=1\nHtmlEditor=ed\n\n[next]\nx=y\n"},
        WriteCase{"KeyAddedToEmptyLastSection", "[tarnwick]", "ed", "[tarnwick]\nHtmlEditor=ed\n"},
        WriteCase{"ReplacedInPlace",
                  "; settings\r\n[other]\r\nHtmlEditor=keep\r\n\r\n[TARNWICK]\r\n"
                  "htmleditor = old value\r\nOther=1\r\n# end",
                  "/opt/My Editor/ed",
                  "; settings\r\n[other]\r\nHtmlEditor=keep\r\n\r\n[TARNWICK]\r\n"
                  "htmleditor = /opt/My Editor/ed\r\nOther=1\r\n# end"},
        WriteCase{"OnlyFirstKeyReplaced", "[tarnwick]\nHtmlEditor=a\nHtmlEditor=b\n", "c",
                  "[tarnwick]\nHtmlEditor=c\nHtmlEditor=b\n"},
        WriteCase{"CrLfKept", "[other]\r\nx=1\r\n", "ed",
                  "[other]\r\nx=1\r\n\r\n[tarnwick]\r\nHtmlEditor=ed\r\n"},
        WriteCase{"EmptyValue", "[tarnwick]\nHtmlEditor=old\n", "", "[tarnwick]\nHtmlEditor=\n"},
        WriteCase{"ByteOrderMarkKeptAndSectionFound",
                  "\xEF\xBB\xBF[tarnwick]\r\nHtmlEditor=old\r\n", "ed",
                  "\xEF\xBB\xBF[tarnwick]\r\nHtmlEditor=ed\r\n"},
        WriteCase{"JapaneseValue", std::nullopt, "/opt/エディタ/ed",
                  "[tarnwick]\nHtmlEditor=/opt/エディタ/ed\n"},
        // Stored inside quotes so that a read gives back the blanks and the quotes.
        WriteCase{"SurroundingBlanksKept", std::nullopt, " ed ",
                  "[tarnwick]\nHtmlEditor=\" ed \"\n"},
        WriteCase{"SurroundingQuotesKept", std::nullopt, "'ed'",
                  "[tarnwick]\nHtmlEditor=\"'ed'\"\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// The second write finds the key the first one created and replaces it, so the file ends with a
// single HtmlEditor line.
TEST(SettingsProfileWriteFile, SecondWriteReplacesTheValueWithoutAddingAKey) {
    TempFolder folder;
    const std::string file = folder / "tarnwick.ini";
    ASSERT_TRUE(WriteProfileString(file, "tarnwick", "HtmlEditor", "/usr/bin/first"));
    ASSERT_TRUE(WriteProfileString(file, "tarnwick", "HtmlEditor", "/usr/bin/second"));
    EXPECT_EQ(ReadWholeFile(file), "[tarnwick]\nHtmlEditor=/usr/bin/second\n");
}

TEST(SettingsProfileWriteFile, CreatesTheFolderAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const std::string file = folder / "config/tarnwick/tarnwick.ini";
    ASSERT_TRUE(WriteProfileString(file, "tarnwick", "HtmlEditor", "ed"));
    ASSERT_TRUE(WriteProfileString(file, "tarnwick", "HtmlEditor", "ed2"));
    std::vector<std::string> names;
    // Every entry of the created folder is listed after two writes. A temporary file left by
    // either write would appear here next to tarnwick.ini.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "config/tarnwick")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"tarnwick.ini"});
}

TEST(SettingsProfileWriteFile, LineBreakInValueIsRefusedAndNothingChanges) {
    TempFolder folder;
    folder.WriteFile("tarnwick.ini", "[tarnwick]\nHtmlEditor=old\n");
    int error = 0;
    // A line break in the value could add a key such as Other. The write returns false, reports
    // EINVAL through the optional error pointer, and leaves the file text unchanged.
    EXPECT_FALSE(WriteProfileString(folder / "tarnwick.ini", "tarnwick", "HtmlEditor",
                                    "/tmp/a\nOther=injected", &error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(ReadWholeFile(folder / "tarnwick.ini"), "[tarnwick]\nHtmlEditor=old\n");
}

TEST(SettingsProfileWriteFile, LinkedFileStaysALinkAndItsTargetChanges) {
    TempFolder folder;
    folder.MakeFolder("dotfiles");
    folder.WriteFile("dotfiles/tarnwick.ini", "[tarnwick]\nHtmlEditor=old\n");
    // tarnwick.ini is a symbolic link to a file under dotfiles. The write must change the target's
    // text while the link itself stays a link.
    std::filesystem::create_symlink(folder / "dotfiles/tarnwick.ini", folder / "tarnwick.ini");
    ASSERT_TRUE(WriteProfileString(folder / "tarnwick.ini", "tarnwick", "HtmlEditor", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "tarnwick.ini"));
    EXPECT_EQ(ReadWholeFile(folder / "dotfiles/tarnwick.ini"), "[tarnwick]\nHtmlEditor=new\n");
}

// Called through test::RunUnprivileged with a pointer to the path string. It reports through its
// return value: 0 only when the write failed, the error is EACCES, and the old value still reads
// back.
int WriteIntoLockedFolder(void* file) {
    const std::string& path = *static_cast<const std::string*>(file);
    int error = 0;
    bool written = WriteProfileString(path, "tarnwick", "HtmlEditor", "new", &error);
    bool kept = ReadProfileString(path, "tarnwick", "HtmlEditor", "") == "old";
    return !written && kept && error == EACCES ? 0 : 1;
}

TEST(SettingsProfileWriteFile, UnwritableFolderFailsAndKeepsTheOldValue) {
    TempFolder folder;
    folder.MakeFolder("locked");
    folder.WriteFile("locked/tarnwick.ini", "[tarnwick]\nHtmlEditor=old\n");
    // The file stays writable but its folder loses write permission, so the write is expected to
    // fail with EACCES. Root ignores such permission bits, so the check runs through
    // RunUnprivileged.
    chmod((folder / "locked").c_str(), 0555);
    std::string file = folder / "locked/tarnwick.ini";
    EXPECT_EQ(test::RunUnprivileged(folder.Path(), WriteIntoLockedFolder, &file), 0);
}

struct PathCase {
    const char* name;
    // An empty optional unsets XDG_CONFIG_HOME. The Empty and Relative cases show that an empty or
    // relative value falls back to HOME/.config just like an unset one.
    std::optional<std::string> configHome;
    std::string expected;
};
// A failure names the case, not the bytes of its parameter.
void PrintTo(const PathCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SettingsFileLocation : public testing::TestWithParam<PathCase> {};

TEST_P(SettingsFileLocation, FollowsTheXdgConfigFolder) {
    test::ScopedEnvironment environment;
    // HOME is fixed so the expected paths do not depend on the machine. environment puts both
    // variables back when the test ends.
    environment.Set("HOME", "/home/someone");
    if (GetParam().configHome) {
        environment.Set("XDG_CONFIG_HOME", *GetParam().configHome);
    } else {
        environment.Unset("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(SettingsFilePath(), GetParam().expected);
}

// A trailing slash produces no doubled slash: /etc/me/ and /etc/me both lead to
// /etc/me/tarnwick/tarnwick.ini.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileLocation,
    testing::Values(PathCase{"Unset", std::nullopt, "/home/someone/.config/tarnwick/tarnwick.ini"},
                    PathCase{"Empty", "", "/home/someone/.config/tarnwick/tarnwick.ini"},
                    PathCase{"Relative", "conf", "/home/someone/.config/tarnwick/tarnwick.ini"},
                    PathCase{"Absolute", "/etc/me", "/etc/me/tarnwick/tarnwick.ini"},
                    PathCase{"TrailingSlash", "/etc/me/", "/etc/me/tarnwick/tarnwick.ini"}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarnwick
