// Input that tarnwick-index must survive: each failing folder reported on one line of
// standard error, every other folder still indexed, exit status 1.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/page_reading.h"
#include "tests/cli/tool_run.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::As;
using test::ErrorLines;
using test::ReadWholeFile;
using test::RunTool;
using test::TempFolder;
using test::ToolRun;

// True when the folder holds a file named 00_index.htm, the page the tool writes; stat needs
// search permission on the folder and says nothing about the page's content.
bool HasPage(const std::string& folder) {
    struct stat facts {};
    return ::stat((folder + "/00_index.htm").c_str(), &facts) == 0;
}

// Compiles the locale ja_JP.UTF-8 into a folder of its own, for LOCPATH; false when
// localedef cannot.
bool CompileJapaneseLocale(const std::string& folder) {
    // localedef writes the compiled locale to this path; the folder later given as LOCPATH must
    // hold it under the locale's own name for LC_ALL=ja_JP.UTF-8 to find it.
    const std::string target = folder + "/ja_JP.UTF-8";
    const char* arguments[] = {"localedef", "-i", "ja_JP", "-f", "UTF-8", target.c_str(), nullptr};
    pid_t child = 0;
    int status = -1;
    // The spawn searches PATH and passes the test's own environment; the result is true only if
    // the spawn starts, the wait reaps that same child and its exit status is zero, so a missing
    // localedef or a missing ja_JP source both give false.
    return ::posix_spawnp(&child, "localedef", nullptr, nullptr, const_cast<char**>(arguments),
                          environ) == 0 &&
           ::waitpid(child, &status, 0) == child && status == 0;
}

// Sets environment variables for as long as it lives.
class Environment {
public:
    // Each pair is a name and a value; setenv's third argument 1 overwrites any value already set
    // under that name.
    explicit Environment(std::vector<std::pair<std::string, std::string>> values)
        : values_(std::move(values)) {
        for (const auto& [name, value] : values_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Unsets every name it set, so those variables are absent once the object is gone, whatever
    // they held before it was made.
    ~Environment() {
        for (const auto& value : values_) ::unsetenv(value.first.c_str());
    }
    // Copying is deleted so only one object ever unsets these names.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

TEST(CliBadInput, FoldersThatMayNotBeReadOrWrittenAreReportedAndTheOthersDone) {
    TempFolder temp;
    for (const char* folder : {"top/locked/inner", "top/read-only", "top/open"})
        temp.MakeFolder(folder);
    temp.WriteFile("top/open/file.txt");
    const std::string top = temp / "top";
    // The tool runs As::Nobody below, so the modes set next apply to it: mode 0 leaves locked
    // unlistable, 0555 lets read-only be listed but not written into, and open stays usable.
    test::GiveToNobody(top);
    ::chmod((top + "/locked").c_str(), 0);
    ::chmod((top + "/read-only").c_str(), 0555);

    // Expected: exit status 1, the locked folder's line before the read-only one, and pages for
    // top and open despite both failures.
    const ToolRun run = RunTool({"-r", top}, temp.Path(), As::Nobody);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrorLines(run.err),
              (std::vector<std::string>{
                  "tarnwick-index: " + top + "/locked: cannot read the folder: Permission denied",
                  "tarnwick-index: " + top +
                      "/read-only: cannot write the page: cannot create 00_index.htm "
                      "(Permission denied)"}))
        << run.err;
    // top gets its page though two of its subfolders failed; locked cannot be listed, so nothing
    // is asserted about locked/inner.
    EXPECT_TRUE(HasPage(top));
    EXPECT_TRUE(HasPage(top + "/open"));
    EXPECT_FALSE(HasPage(top + "/read-only"));
}

// The command speaks English whatever the locale: where the system's own error texts are
// Japanese, its messages still name the folder and the reason in English.
TEST(CliBadInput, EveryMessageIsEnglishInAJapaneseLocale) {
    TempFolder locales;
    // Skips rather than fails where the system cannot build the Japanese locale.
    if (!CompileJapaneseLocale(locales.Path())) GTEST_SKIP() << "localedef cannot compile ja_JP";
    ::chmod(locales.Path().c_str(), 0755);
    TempFolder temp;
    for (const char* folder : {"top/locked", "top/read-only", "top/open"}) temp.MakeFolder(folder);
    temp.WriteFile("top/open/file.txt");
    const std::string top = temp / "top";
    test::GiveToNobody(top);
    ::chmod((top + "/locked").c_str(), 0);
    ::chmod((top + "/read-only").c_str(), 0555);

    // Declared outside the block so the result outlives the Environment, whose destruction takes
    // the Japanese settings away before later tests run.
    ToolRun run;
    {
        // LOCPATH points the C library at the compiled locale, LC_ALL selects it for every
        // category, and LANGUAGE asks message catalogs for Japanese.
        const Environment japanese(
            {{"LOCPATH", locales.Path()}, {"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", "ja"}});
        run = RunTool({"-r", top}, temp.Path(), As::Nobody);
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrorLines(run.err),
              (std::vector<std::string>{
                  "tarnwick-index: " + top + "/locked: cannot read the folder: Permission denied",
                  "tarnwick-index: " + top +
                      "/read-only: cannot write the page: cannot create 00_index.htm "
                      "(Permission denied)"}))
        << run.err;
    // Every byte under 0x80 means stderr is pure ASCII, so no Japanese system error text reached
    // any message.
    EXPECT_TRUE(std::all_of(run.err.begin(), run.err.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    })) << run.err;
    EXPECT_TRUE(HasPage(top + "/open"));
}

TEST(CliBadInput, AReadOnlyPageStaysAsItWasAndIsReported) {
    TempFolder temp;
    temp.MakeFolder("top/sub");
    // A page as an earlier run left it; mode 0444 refuses the tool the write, and the bytes are
    // compared afterwards to show the file was left untouched.
    temp.WriteFile("top/sub/00_index.htm", test::PageOfAnEarlierRun());
    ::chmod((temp / "top/sub/00_index.htm").c_str(), 0444);

    const ToolRun run = RunTool({"-r", temp / "top"}, temp.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrorLines(run.err),
              std::vector<std::string>{"tarnwick-index: " + temp / "top/sub" +
                                       ": cannot write the page: cannot create 00_index.htm "
                                       "(Permission denied)"})
        << run.err;
    EXPECT_EQ(ReadWholeFile(temp / "top/sub/00_index.htm"), test::PageOfAnEarlierRun());
    // The top folder still gets its page though its subfolder failed.
    EXPECT_TRUE(HasPage(temp / "top"));
}

// A file dated 1970 (an unpacked archive, a reproducible build) is listed with its own
// date like any other; it once stopped its folder's page.
TEST(CliBadInput, AFileDatedNineteenSeventyIsListedWithItsDate) {
    TempFolder temp;
    temp.MakeFolder("top/dated");
    temp.WriteFile("top/dated/a.txt");
    temp.WriteFile("top/dated/old & gone.txt");
    // 86400 seconds is one day past the epoch, so the date falls in 1970 in every time zone.
    temp.SetModified("top/dated/old & gone.txt", 86400);
    const ToolRun run = RunTool({"--stdout", temp / "top/dated"}, temp.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    // The & of the name appears as &amp; in the page, so the row is found by its escaped form.
    const size_t row = run.out.find("old &amp; gone.txt</font></a>");
    ASSERT_NE(row, std::string::npos) << run.out;
    // Searching from the row's position ties the 1970 date to this file rather than to a.txt.
    EXPECT_NE(run.out.find("/1970</font>", row), std::string::npos) << run.out;
}

TEST(CliBadInput, ALinkedFolderLoopEndsAndItsLinksResolve) {
    TempFolder temp;
    temp.MakeFolder("top/a/b");
    // From top/a/b, ../.. is top, so following loop would lead back round the tree without end.
    ASSERT_EQ(::symlink("../..", (temp / "top/a/b/loop").c_str()), 0);
    // A second link, inside a, to the folder b.
    ASSERT_EQ(::symlink("b", (temp / "top/a/same b").c_str()), 0);

    const ToolRun run = RunTool({"-r", temp / "top"}, temp.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    // Three folders, top, a and b: the two links add no folders to the count, so the loop ends.
    EXPECT_EQ(test::WithoutSeconds(run.err), "3 folders, 0 files, T s\n");
    // b's page still links down through loop to the page of the folder it leads to.
    EXPECT_EQ(test::LinksDown(test::ReadSavedPage(ReadWholeFile(temp / "top/a/b/00_index.htm"))),
              std::vector<std::string>{"loop/00_index.htm"});
    // The check follows the saved links and finds none broken.
    EXPECT_EQ(RunTool({"--check", "-r", temp / "top"}, temp.Path()).status, 0);
}

TEST(CliBadInput, AnEmptyTreeGetsOnePageWithEmptyTables) {
    TempFolder temp;
    // Run from / with the temp folder given as an absolute path.
    const ToolRun run = RunTool({"-r", temp.Path()}, "/");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::WithoutSeconds(run.err), "1 folder, 0 files, T s\n");
    const std::string page = ReadWholeFile(temp / "00_index.htm");
    size_t lines = 0;
    for (const char c : page) lines += c == '\n';
    // The count of newline bytes pins the layout of the whole page with both tables empty.
    EXPECT_EQ(lines, 43u);
    EXPECT_EQ(RunTool({"--check", "-r", temp.Path()}, "/").status, 0);
}

TEST(CliBadInput, AFolderThatIsNotThereOrNoFolderIsReportedAndTheOthersDone) {
    TempFolder temp;
    temp.MakeFolder("real");
    temp.WriteFile("plain.txt");

    // Errors come in argument order, and real, given between failing arguments, still gets its
    // page.
    const ToolRun run = RunTool({"missing", "real", "plain.txt", "missing/deeper"}, temp.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrorLines(run.err), (std::vector<std::string>{
                                       "tarnwick-index: missing: no such folder",
                                       "tarnwick-index: plain.txt: not a folder",
                                       "tarnwick-index: missing/deeper: no such folder",
                                   }))
        << run.err;
    EXPECT_TRUE(HasPage(temp / "real"));
}

}  // namespace
}  // namespace tarnwick
