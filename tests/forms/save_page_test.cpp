/*
 * Exercises SavePage, WithCrLf and the line-by-line saving path (PageEncoder feeding
 * SavedPageLines), each against a throwaway program folder and a throwaway target folder. SavePage
 * writes "00_index.htm" and copies the three "_org" pictures under shorter names. The tests pin
 * down the order this needs: the page comes first, and a failure there copies nothing. A missing
 * picture is skipped. Links already holding the four names are replaced rather than written
 * through. Saving line by line must give the same bytes as encoding the whole text after WithCrLf.
 */
#include "page/save_page.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/exceptions.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::ReadWholeFile;
using test::TempFolder;

// A program folder of the test's own, with pictures whose bytes tell them apart.
struct ProgramFiles {
    // Each picture holds different bytes, so a check of a copy's contents also shows which source
    // it came from.
    TempFolder folder;
    ProgramFiles() {
        folder.WriteFile("logo_org.gif", "GIF89a logo");
        folder.WriteFile("fold_org.gif", "GIF89a folder");
        folder.WriteFile("file_org.gif", "GIF89a file");
    }
};

// Paths built with "/" on a TempFolder are passed here as std::string.
bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// The target is given with a trailing "/" and the program folder without one; the next test swaps
// these.
TEST(FormsSavePage, WritesThePageAsShiftJisAndCopiesThePictures) {
    ProgramFiles program;
    TempFolder folder;
    // The old "folder.gif" must be overwritten by the program's copy, not left in place.
    folder.WriteFile("folder.gif", "an older copy");
    // Folders given with and without the trailing "/".
    SavePage(folder.Path() + "/", "<html>\r\n日本語 メモ\r\n</html>\r\n", program.folder.Path());
    EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"),
              "<html>\r\n\x93\xfa\x96\x7b\x8c\xea \x83\x81\x83\x82\r\n</html>\r\n");
    EXPECT_EQ(ReadWholeFile(folder / "logo.gif"), "GIF89a logo");
    EXPECT_EQ(ReadWholeFile(folder / "folder.gif"), "GIF89a folder");
    EXPECT_EQ(ReadWholeFile(folder / "file.gif"), "GIF89a file");
}

TEST(FormsSavePage, AMissingPictureIsSkippedAndTheOthersAreCopied) {
    const char* const sources[] = {"logo_org.gif", "fold_org.gif", "file_org.gif"};
    const char* const copies[] = {"logo.gif", "folder.gif", "file.gif"};
    // Each pass builds a fresh program folder and removes a different one of the three pictures.
    for (int missing = 0; missing < 3; ++missing) {
        SCOPED_TRACE(sources[missing]);
        ProgramFiles program;
        std::filesystem::remove(program.folder / sources[missing]);
        TempFolder folder;
        SavePage(folder.Path(), "page", program.folder.Path() + "/");
        EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "page");
        // The page and every other picture must still exist; only the copy of the removed source
        // is absent.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Exists(folder / copies[i]), i != missing) << copies[i];
    }
}

TEST(FormsSavePage, APageThatCannotBeWrittenCopiesNoPicture) {
    ProgramFiles program;
    TempFolder folder;
    // A read-only page in the target makes SavePage throw EFCreateError. The old page keeps its
    // bytes and no picture appears, so the pictures are copied only after the page is written.
    folder.WriteFile("00_index.htm", "old");
    ::chmod((folder / "00_index.htm").c_str(), 0444);
    EXPECT_THROW(SavePage(folder.Path(), "new", program.folder.Path()), EFCreateError);
    EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "old");
    for (const char* copy : {"logo.gif", "folder.gif", "file.gif"})
        EXPECT_FALSE(Exists(folder / copy)) << copy;
}

// Sixteen threads each save into their own folder with Flush::Later, all reading the same program
// folder; i is captured by value so each thread keeps its own folder.
TEST(FormsSavePage, SavesManyFoldersAtOnceFromThreads) {
    ProgramFiles program;
    TempFolder root;
    constexpr int Folders = 16;
    for (int i = 0; i < Folders; ++i) root.MakeFolder("f" + std::to_string(i));
    std::vector<std::thread> threads;
    for (int i = 0; i < Folders; ++i)
        threads.emplace_back([&, i] {
            const std::string folder = root / ("f" + std::to_string(i));
            SavePage(folder, "page " + std::to_string(i), program.folder.Path(), Flush::Later);
        });
    // Every thread is joined before any file is read back.
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < Folders; ++i) {
        const std::string folder = root / ("f" + std::to_string(i));
        EXPECT_EQ(ReadWholeFile(folder + "/00_index.htm"), "page " + std::to_string(i));
        EXPECT_EQ(ReadWholeFile(folder + "/file.gif"), "GIF89a file");
    }
}

// Saving in a folder that another user owns and has filled with links of the four names
// to files of root's: each link is replaced by the page or picture, and no file it
// pointed to is touched.
TEST(FormsSavePage, LinksOfThePageAndPictureNamesAreReplacedNotWrittenThrough) {
    // Each of the four names is made a link to a 0600 file in another folder. When the test runs
    // as root, the links and the folder are handed to user and group 65534.
    ProgramFiles program;
    TempFolder outside;
    TempFolder folder;
    const char* const names[] = {"00_index.htm", "logo.gif", "folder.gif", "file.gif"};
    for (const char* name : names) {
        outside.WriteFile(std::string("victim of ") + name, "secret\n");
        ::chmod((outside / (std::string("victim of ") + name)).c_str(), 0600);
        std::filesystem::create_symlink(outside / (std::string("victim of ") + name),
                                        folder / name);
    }
    if (::geteuid() == 0) {
        for (const char* name : names)
            ASSERT_EQ(::lchown((folder / name).c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(folder.Path().c_str(), 65534, 65534), 0);
    }

    SavePage(folder.Path(), "page", program.folder.Path());
    EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "page");
    EXPECT_EQ(ReadWholeFile(folder / "logo.gif"), "GIF89a logo");
    EXPECT_EQ(ReadWholeFile(folder / "folder.gif"), "GIF89a folder");
    EXPECT_EQ(ReadWholeFile(folder / "file.gif"), "GIF89a file");
    for (const char* name : names) {
        // The name must now be a plain file, and the file the link pointed to must still hold
        // "secret\n".
        EXPECT_FALSE(std::filesystem::is_symlink(folder / name)) << name;
        EXPECT_EQ(ReadWholeFile(outside / (std::string("victim of ") + name)), "secret\n") << name;
    }
}

TEST(FormsSavePage, WithCrLfEndsEveryLineInCrLf) {
    // Lone LF becomes CR LF; an existing CR LF is kept as is; a lone CR stays; empty stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\rb\n", "a\rb\r\n"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(WithCrLf(text), expected) << text;
}

// The generator's lines saved as they come are the bytes Save writes of the same lines
// in the preview: every line, and every line break inside one, ends in CR LF.
TEST(FormsSavePage, LinesSavedAsTheyComeAreTheBytesSaveWrites) {
    // The lines include empty ones and lines holding LF, CR LF, a lone CR, or only line breaks.
    const std::vector<std::string> lines = {
        "<html>", "", "<td>日本語</td>", "a\nname", "\nstarts", "ends\n", "a\r\nb", "c\rd", "\n\n",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    // A chunk of 3 bytes is tried beside the default, so the bytes must not depend on where the
    // encoder splits its output.
    for (const std::size_t chunk : {std::size_t{3}, PageEncoder::DefaultChunkBytes}) {
        std::string bytes;
        PageEncoder encoder(
            PageEncoding::ShiftJis, [&](std::string_view piece) { bytes += piece; }, chunk);
        SavedPageLines saved(encoder);
        for (const std::string& line : lines) saved.Append(line);
        saved.Finish();
        EXPECT_EQ(bytes, EncodePageText(WithCrLf(text))) << "chunks of " << chunk;
    }
}

}  // namespace
}  // namespace tarnwick
