/*
 * Tests how the folder list turns a path into entries and back, and how it browses.
 * BuildFolderEntries splits the current folder into path entries from the root, one current entry
 * and the given subfolders, and reports the current entry's index through its out parameter.
 * EntryPathOf turns an entry index back into a full folder. The fixture's folder list is linked to
 * a file list, and each records its change event together with the folder it shows at that moment.
 * This lets the tests check the order of rereads, what a refused folder leaves behind, how often a
 * folder is listed, and how case is handled.
 */
#include "browse/folder_list.h"

#include <gtest/gtest.h>

#include "browse/file_list.h"
#include "platform/exceptions.h"
#include "tests/browse/fake_directory.h"

namespace tarnwick {
namespace {

using test::FakeDirectory;
using test::File;
using test::Folder;
using test::Special;
using K = FolderEntryKind;

// One expected build: the current folder, the subfolder names in the order given, the entries and
// the index of the current entry.
struct BuildCase {
    std::string currentFolder;
    std::vector<std::string> subfolders;
    std::vector<FolderEntry> entries;
    int currentIndex;
};

TEST(BrowseFolderEntries, BuildsPathCurrentAndSubfolderEntries) {
    // Subfolders keep the order they are given in, as in "images" before "Old". The root as the
    // current folder is a single Current entry at index 0, with no path entry above it.
    const std::vector<BuildCase> cases = {
        {"/work/docs",
         {"images", "Old"},
         {{"/", K::Path},
          {"work", K::Path},
          {"docs", K::Current},
          {"images", K::Subfolder},
          {"Old", K::Subfolder}},
         2},
        {"/", {"bin", "tmp"}, {{"/", K::Current}, {"bin", K::Subfolder}, {"tmp", K::Subfolder}}, 0},
        {"/", {}, {{"/", K::Current}}, 0},
        {"/tmp", {}, {{"/", K::Path}, {"tmp", K::Current}}, 1},
        // A name may hold any byte but "/": blanks, a backslash, Japanese text.
        {"/a b/表\\x/c",
         {"d"},
         {{"/", K::Path},
          {"a b", K::Path},
          {"表\\x", K::Path},
          {"c", K::Current},
          {"d", K::Subfolder}},
         3},
    };
    for (const BuildCase& c : cases) {
        // Starting at -7 makes a build that never writes the index fail the check.
        int currentIndex = -7;
        EXPECT_EQ(BuildFolderEntries(c.currentFolder, c.subfolders, currentIndex), c.entries)
            << c.currentFolder;
        EXPECT_EQ(currentIndex, c.currentIndex) << c.currentFolder;
    }
}

struct PathCase {
    std::string currentFolder;
    std::vector<std::string> subfolders;
    int index;
    std::string path;
};

// A path entry gives the path up to and including it, the current entry gives the folder itself,
// and a subfolder gives the folder joined with its name. Index 5 with one subfolder, and index -1,
// both give an empty string.
TEST(BrowseEntryPath, GivesTheFolderOfEveryKindOfEntry) {
    // The backslash in "表\\" is part of the name, not a separator: entry 1 is the folder "/表\\".
    const std::vector<PathCase> cases = {
        {"/work/docs/old", {"x"}, 0, "/"},
        {"/work/docs/old", {"x"}, 1, "/work"},
        {"/work/docs/old", {"x"}, 2, "/work/docs"},
        {"/work/docs/old", {"x"}, 3, "/work/docs/old"},
        {"/work/docs/old", {"x", "y"}, 5, "/work/docs/old/y"},
        {"/work/docs/old", {"x"}, 5, ""},
        {"/work/docs/old", {"x"}, -1, ""},
        {"/", {"bin", "tmp"}, 0, "/"},
        {"/", {"bin", "tmp"}, 1, "/bin"},
        {"/", {"bin", "tmp"}, 2, "/tmp"},
        {"/", {}, 1, ""},
        {"/表\\/x", {"y"}, 1, "/表\\"},
        {"/表\\/x", {"y"}, 3, "/表\\/x/y"},
    };
    for (const PathCase& c : cases) {
        // The index is not checked here; only the entries are needed.
        int currentIndex = 0;
        const auto entries = BuildFolderEntries(c.currentFolder, c.subfolders, currentIndex);
        EXPECT_EQ(EntryPathOf(c.currentFolder, entries, c.index), c.path)
            << c.currentFolder << " entry " << c.index;
    }
}

// The start folder of the browsing cases: two subfolders, a hidden one, three files, a
// hidden file and a special file.
class BrowseFolderList : public ::testing::Test {
protected:
    // /work/docs holds three folders, one of them hidden, and five other entries. The list shows
    // "images" before "Old" because case is ignored, and it leaves out ".cache".
    void SetUp() override {
        fs.folders["/"] = {Folder("work"), Folder("bin")};
        fs.folders["/work"] = {Folder("docs")};
        fs.folders["/work/docs"] = {Folder("Old"),    File("b.txt"),  Folder("images"),
                                    Folder(".cache"), File("A.TXT"),  File("notes"),
                                    File(".hidden"),  Special("pipe")};
        fs.folders["/work/docs/images"] = {File("photo.jpg"), Folder("raw")};
        fs.folders["/work/docs/Old"] = {};
        fs.current = "/work/docs";
        // Without this link, opening a folder would leave the file list on its old folder.
        folders.SetFileList(&files);
        folders.onChange = [this] { events.push_back("folder:" + folders.CurrentFolder()); };
        files.onChange = [this] { events.push_back("file:" + files.Folder()); };
    }

    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const FolderEntry& entry : folders.Entries()) texts.push_back(entry.text);
        return texts;
    }

    FakeDirectory fs;
    FolderList folders{fs};
    FileList files{fs};
    std::vector<std::string> events;
};

// The folder list is built before SetUp sets fs.current, yet it shows /work/docs. So it reads the
// current directory no earlier than its first use, and doing so raises no change.
TEST_F(BrowseFolderList, StartsOnTheCurrentDirectoryWithTheCurrentEntrySelected) {
    EXPECT_EQ(folders.CurrentFolder(), "/work/docs");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"/", "work", "docs", "images", "Old"}));
    EXPECT_EQ(folders.SelectedIndex(), 2);
    EXPECT_EQ(folders.EntryPath(folders.SelectedIndex()), "/work/docs");
    EXPECT_TRUE(events.empty());
}

TEST_F(BrowseFolderList, OpeningASubfolderRereadsBothListsFileListFirst) {
    // Reading first gives the file list a folder to leave, and clearing the events drops the
    // change that reading raised.
    files.Read();
    events.clear();
    folders.Select(3);
    folders.OpenSelected();
    EXPECT_EQ(fs.current, "/work/docs/images");
    EXPECT_EQ(folders.CurrentFolder(), "/work/docs/images");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"/", "work", "docs", "images", "raw"}));
    EXPECT_EQ(folders.SelectedIndex(), 3);
    EXPECT_EQ(files.Names(), std::vector<std::string>{"photo.jpg"});
    // Both lists already show the new folder when they raise their events, and the file list's
    // event comes first.
    EXPECT_EQ(events,
              (std::vector<std::string>{"file:/work/docs/images", "folder:/work/docs/images"}));
}

// Both lists take their names from one listing of the folder: at start and at every
// opening.
TEST_F(BrowseFolderList, EachFolderShownIsListedOnceForBothLists) {
    folders.Entries();
    files.Read();
    // Building the entries and reading the files together listed /work/docs once.
    EXPECT_EQ(fs.listings["/work/docs"], 1);
    EXPECT_EQ(files.Names(), (std::vector<std::string>{"A.TXT", "b.txt", "notes"}));
    folders.Select(3);
    folders.OpenSelected();
    EXPECT_EQ(fs.listings["/work/docs/images"], 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"/", "work", "docs", "images", "raw"}));
    EXPECT_EQ(files.Names(), std::vector<std::string>{"photo.jpg"});

    // The same folder made current again: the file list stays as it is, and its next
    // reading lists the folder afresh rather than take the names of that listing.
    folders.ChangeFolder("/work/docs/images");
    fs.folders["/work/docs/images"].push_back(File("later.jpg"));
    files.Read();
    // The three listings are the opening, the folder list's rebuild in ChangeFolder, and the file
    // list's own Read. That last listing is why "later.jpg", added after the second, appears.
    EXPECT_EQ(fs.listings["/work/docs/images"], 3);
    EXPECT_EQ(files.Names(), (std::vector<std::string>{"later.jpg", "photo.jpg"}));
}

TEST_F(BrowseFolderList, OpeningTheRootShowsItAsTheCurrentEntry) {
    folders.Select(0);
    folders.OpenSelected();
    EXPECT_EQ(fs.current, "/");
    // The root's subfolders are sorted, so "bin" comes before "work".
    EXPECT_EQ(Texts(), (std::vector<std::string>{"/", "bin", "work"}));
    EXPECT_EQ(folders.SelectedIndex(), 0);
    EXPECT_EQ(folders.EntryPath(0), "/");
}

TEST_F(BrowseFolderList, SelectingWithoutOpeningOnlyMovesTheSelection) {
    folders.Select(1);
    // Select only moves the selection: the current folder stays, fs is not changed and no event is
    // raised.
    EXPECT_EQ(folders.EntryPath(folders.SelectedIndex()), "/work");
    EXPECT_EQ(folders.CurrentFolder(), "/work/docs");
    EXPECT_EQ(fs.current, "/work/docs");
    EXPECT_TRUE(events.empty());
}

TEST_F(BrowseFolderList, OpeningTheCurrentEntryDoesNothing) {
    // The start selection is the current entry, so opening it enters no folder.
    folders.OpenSelected();
    EXPECT_TRUE(fs.visits.empty());
    EXPECT_TRUE(events.empty());
}

// For each refused subfolder ("images" with code 5, "Old" with code 2) the error carries its code.
// The current folder, entries, file names and events all stay as they were, but the selection
// stays on the refused entry.
TEST_F(BrowseFolderList, AFolderThatCannotBeEnteredChangesNothing) {
    files.Read();
    events.clear();
    const auto before = folders.Entries();
    const auto fileNames = files.Names();
    for (const auto& [name, code] :
         std::vector<std::pair<std::string, int>>{{"images", 5}, {"Old", 2}}) {
        fs.refusals["/work/docs/" + name] = code;
        folders.Select(name == "images" ? 3 : 4);
        try {
            folders.OpenSelected();
            ADD_FAILURE() << name << " was opened";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), code);
        }
        EXPECT_EQ(fs.current, "/work/docs");
        EXPECT_EQ(folders.CurrentFolder(), "/work/docs");
        EXPECT_EQ(folders.Entries(), before);
        EXPECT_EQ(folders.SelectedIndex(), name == "images" ? 3 : 4);
        EXPECT_EQ(files.Names(), fileNames);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(BrowseFolderList, AFileListThatCannotFollowKeepsItsNamesAndRaisesNothing) {
    files.Read();
    events.clear();
    // The folder may be entered once, but not a second time by the file list.
    struct OnceDirectory : FakeDirectory {
        int entries = 0;
        void SetCurrent(const std::string& folder) override {
            if (folder == "/work/docs/images" && ++entries > 1) throw EInOutError(5);
            FakeDirectory::SetCurrent(folder);
        }
    } once;
    // The folders are copied from the fixture's fs, and the walk starts in /work/docs as the
    // fixture does.
    once.folders = fs.folders;
    once.current = "/work/docs";
    FolderList onceFolders(once);
    FileList onceFiles(once);
    onceFolders.SetFileList(&onceFiles);
    onceFolders.onChange = [this] { events.push_back("folder"); };
    onceFiles.onChange = [this] { events.push_back("file"); };
    onceFiles.Read();
    events.clear();
    onceFolders.Select(3);
    // The error from the file list's refused entering reaches the caller of OpenSelected.
    EXPECT_THROW(onceFolders.OpenSelected(), EInOutError);
    // The folder list shows the new folder and it is current; the file list is as it was.
    EXPECT_EQ(onceFolders.CurrentFolder(), "/work/docs/images");
    EXPECT_EQ(once.current, "/work/docs/images");
    EXPECT_EQ(onceFiles.Folder(), "/work/docs");
    EXPECT_EQ(onceFiles.Names(), (std::vector<std::string>{"A.TXT", "b.txt", "notes"}));
    // Not even the folder list, which did change, raises its event.
    EXPECT_TRUE(events.empty());
}

TEST_F(BrowseFolderList, FoldersThatDifferOnlyInCaseAreAllShownAndOpened) {
    fs.folders["/x"] = {Folder("Data"), Folder("data"), Folder("DATA")};
    fs.folders["/x/data"] = {File("lower")};
    fs.folders["/x/Data"] = {File("upper")};
    fs.current = "/x/Data";
    FolderList list(fs);
    FileList listFiles(fs);
    list.SetFileList(&listFiles);
    listFiles.Read();
    // Opening /x, then its "data": the file list must follow to the other folder.
    list.Select(1);
    list.OpenSelected();
    ASSERT_EQ(list.CurrentFolder(), "/x");
    std::vector<std::string> texts;
    for (const FolderEntry& entry : list.Entries()) texts.push_back(entry.text);
    // Equal when case is ignored, so in byte order.
    EXPECT_EQ(texts, (std::vector<std::string>{"/", "x", "DATA", "Data", "data"}));
    // Index 4 is "data", which must open /x/data and not /x/Data, so the file list shows "lower".
    list.Select(4);
    list.OpenSelected();
    EXPECT_EQ(list.CurrentFolder(), "/x/data");
    EXPECT_EQ(listFiles.Names(), std::vector<std::string>{"lower"});
}

TEST_F(BrowseFolderList, DrawsLowerCaseOnlyWhereCaseIsNeitherKeptNorHeeded) {
    for (const auto& [flags, lower] : std::vector<std::pair<CaseFlags, bool>>{
             {{true, true}, false}, {{true, false}, false}, {{false, false}, true}}) {
        fs.flags = flags;
        folders.Build();
        EXPECT_EQ(folders.DrawsLowerCase(), lower);
    }
}

}  // namespace
}  // namespace tarnwick
