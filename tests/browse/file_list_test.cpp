/*
 * Tests the file list on its own against in-memory folders: which entries it reads and in what
 * order, when it raises its change and busy notices, what a refused folder change leaves behind,
 * and which picture each name gets.
 */
#include "browse/file_list.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "tests/browse/fake_directory.h"

namespace tarnwick {
namespace {

using test::FakeDirectory;
using test::File;
using test::Folder;
using test::Special;

// Only plain files that do not start with a dot are kept, so "Old", the special "fifo" and
// ".hidden" are dropped. The rest are sorted with case ignored.
TEST(BrowseFileList, ReadsVisibleFilesInCaseIgnoringOrderAndRaisesItsChange) {
    FakeDirectory fs;
    fs.folders["/d"] = {File("b.txt"),   Folder("Old"), File("A.TXT"), File(".hidden"),
                        Special("fifo"), File("notes"), File("a.txt")};
    fs.current = "/d";
    FileList files(fs);
    int changes = 0;
    files.onChange = [&] { ++changes; };
    files.Read();
    // "a.txt" and "A.TXT" compare equal; both stay, in byte order.
    EXPECT_EQ(files.Names(), (std::vector<std::string>{"A.TXT", "a.txt", "b.txt", "notes"}));
    EXPECT_EQ(changes, 1);
    // One Read raises exactly one change and reports no selection (-1).
    EXPECT_EQ(files.LastReportedIndex(), -1);
}

TEST(BrowseFileList, ASelectionRaisesTheChangeOnlyWhenItDiffersFromTheLastReported) {
    FakeDirectory fs;
    fs.folders["/d"] = {File("a"), File("b"), File("c")};
    fs.current = "/d";
    FileList files(fs);
    std::vector<int> reported;
    files.onChange = [&] { reported.push_back(files.SelectedIndex()); };
    files.Read();
    files.Select(1);
    files.Select(1);
    files.Select(2);
    files.Read();
    files.Select(2);
    // Read reports -1, Select(1) reports 1, the repeated Select(1) is silent and Select(2) reports
    // 2. The second Read resets the last reported index to -1 and reports it, so the later
    // Select(2) differs again and is reported.
    EXPECT_EQ(reported, (std::vector<int>{-1, 1, 2, -1, 2}));
}

// At 99 names only the change is raised. At 100 and 250 names the busy pointer is turned on and
// back to normal before the change is raised.
TEST(BrowseFileList, ShowsTheBusyPointerFromTheHundredthNameUntilTheReadingEnds) {
    for (const int count : {99, 100, 250}) {
        FakeDirectory fs;
        for (int i = 0; i < count; ++i) fs.folders["/d"].push_back(File("f" + std::to_string(i)));
        fs.current = "/d";
        FileList files(fs);
        std::vector<std::string> trace;
        files.onBusy = [&](bool on) { trace.push_back(on ? "busy" : "normal"); };
        files.onChange = [&] { trace.push_back("change"); };
        files.Read();
        if (count < 100)
            EXPECT_EQ(trace, std::vector<std::string>{"change"});
        else
            EXPECT_EQ(trace, (std::vector<std::string>{"busy", "normal", "change"})) << count;
    }
}

TEST(BrowseFileList, AFolderThatCannotBeMadeCurrentKeepsTheNames) {
    FakeDirectory fs;
    fs.folders["/d"] = {File("kept")};
    fs.current = "/d";
    FileList files(fs);
    files.Read();
    int changes = 0;
    files.onChange = [&] { ++changes; };
    // The fake throws code 2 for the unknown folder. Afterwards the list still shows /d, keeps its
    // names and has raised no change.
    EXPECT_THROW(files.ChangeFolder("/gone"), EInOutError);
    EXPECT_EQ(files.Folder(), "/d");
    EXPECT_EQ(files.Names(), std::vector<std::string>{"kept"});
    EXPECT_EQ(changes, 0);
}

// The extensions EXE, bat, com and PIF mark a program in any case. "exe" has no dot, and
// "a.exe.txt" ends in txt, so neither is a program. "tool" has no extension but has the execute
// bit.
TEST(BrowseFileList, PicksTheProgramPictureByExtensionOrExecuteBit) {
    FakeDirectory fs;
    fs.folders["/d"] = {File("setup.EXE"), File("run.bat"), File("x.com"), File("old.PIF"),
                        File("tool"),      File("readme"),  File("exe"),   File("a.exe.txt")};
    fs.executables = {"/d/tool"};
    fs.current = "/d";
    FileList files(fs);
    files.Read();
    // The results are keyed by name so the check does not depend on the list's order.
    std::map<std::string, FilePicture> pictures;
    for (int i = 0; i < static_cast<int>(files.Names().size()); ++i)
        pictures[files.Names()[static_cast<std::size_t>(i)]] = files.Picture(i);
    const auto E = FilePicture::Executable;
    const auto U = FilePicture::UnknownFile;
    EXPECT_EQ(pictures, (std::map<std::string, FilePicture>{{"a.exe.txt", U},
                                                            {"exe", U},
                                                            {"old.PIF", E},
                                                            {"readme", U},
                                                            {"run.bat", E},
                                                            {"setup.EXE", E},
                                                            {"tool", E},
                                                            {"x.com", E}}));
}

}  // namespace
}  // namespace tarnwick
