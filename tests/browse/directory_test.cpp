/*
 * Tests the directory layer against a real temporary folder. The tests cover listing by path and
 * through an open descriptor, changing the current directory and its error codes, the execute-bit
 * check, and case flags by file-system magic. Entries are made with TempFolder and raw POSIX calls
 * (mkfifo, symlink, chmod), so their kinds come from the file system rather than from the code
 * under test. The fixture restores the process's current directory after each test, because
 * SetCurrent changes it for the whole process.
 */
#include "platform/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

class BrowseDirectory : public ::testing::Test {
protected:
    void SetUp() override { start_ = SystemDirectory().Current(); }
    // A failed chdir back fails the test and names the folder, instead of letting later tests
    // start elsewhere.
    void TearDown() override { ASSERT_EQ(::chdir(start_.c_str()), 0) << start_; }
    std::string start_;
};

TEST_F(BrowseDirectory, ListsEveryEntryWithItsKindFollowingLinks) {
    test::TempFolder folder;
    folder.WriteFile("file");
    folder.MakeFolder("sub");
    // A FIFO is neither file nor folder, so it is expected as System.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("file", (folder / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("sub", (folder / "to-sub").c_str()), 0);
    // A dangling link has nothing to follow and counts as System, while to-file and to-sub take
    // their targets' kinds.
    ASSERT_EQ(::symlink("nowhere", (folder / "dangling").c_str()), 0);
    // Hidden names are listed. The expected map holds no "." or "..", so List must leave those
    // out.
    folder.WriteFile(".hidden");

    std::map<std::string, EntryKind> kinds;
    for (const DirectoryEntry& entry : PosixDirectory().List(folder.Path()))
        kinds[entry.name] = entry.kind;
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{".hidden", EntryKind::File},
                                                       {"dangling", EntryKind::System},
                                                       {"fifo", EntryKind::System},
                                                       {"file", EntryKind::File},
                                                       {"sub", EntryKind::Folder},
                                                       {"to-file", EntryKind::File},
                                                       {"to-sub", EntryKind::Folder}}));
    // A folder that does not exist lists as empty instead of throwing.
    EXPECT_TRUE(PosixDirectory().List(folder / "missing").empty());
}

// Through an open folder: the same kinds, and which entries are links themselves; the
// same descriptor lists the folder again from its start.
TEST_F(BrowseDirectory, ListsAnOpenFolderAndTellsItsLinks) {
    test::TempFolder folder;
    folder.WriteFile("file");
    folder.MakeFolder("sub");
    ASSERT_EQ(::symlink("file", (folder / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (folder / "dangling").c_str()), 0);
    // Adds 3000 filler entries, for 3004 in all. They are kept out of the kinds map by their "many
    // " prefix.
    for (int i = 0; i < 3000; ++i) folder.WriteFile("many " + std::to_string(i));
    const int fd = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Listing twice through one descriptor checks that ListFolderAt starts from the beginning each
    // time. If it carried on where the first pass ended, the second count would miss 3004.
    for (int listing = 0; listing < 2; ++listing) {
        std::vector<DirectoryEntry> entries;
        ASSERT_EQ(ListFolderAt(fd, entries), 0);
        std::map<std::string, std::pair<EntryKind, bool>> kinds;
        for (const DirectoryEntry& entry : entries)
            if (entry.name.rfind("many ", 0) != 0) kinds[entry.name] = {entry.kind, entry.isLink};
        EXPECT_EQ(entries.size(), 3004u);
        EXPECT_EQ(kinds, (std::map<std::string, std::pair<EntryKind, bool>>{
                             {"dangling", {EntryKind::System, true}},
                             {"file", {EntryKind::File, false}},
                             {"sub", {EntryKind::Folder, false}},
                             {"to-file", {EntryKind::File, true}}}));
    }
    ::close(fd);
}

TEST_F(BrowseDirectory, MakesAFolderCurrentAndReportsFailuresByCode) {
    test::TempFolder folder;
    folder.MakeFolder("sub");
    folder.WriteFile("file");
    PosixDirectory directory;
    directory.SetCurrent(folder / "sub");
    EXPECT_EQ(directory.Current(), folder / "sub");
    for (const auto& [path, code] : std::vector<std::pair<std::string, int>>{
             {folder / "missing", 2}, {folder / "file", 3}, {std::string(5000, 'x'), 3}}) {
        try {
            directory.SetCurrent(path);
            // Reached only when SetCurrent did not throw.
            ADD_FAILURE() << path;
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), code);
        }
        // After every failure the directory must still be sub, so a failed SetCurrent leaves it
        // untouched.
        EXPECT_EQ(directory.Current(), folder / "sub");
    }
}

TEST_F(BrowseDirectory, TellsTheExecuteBitOfRegularFilesOnly) {
    test::TempFolder folder;
    folder.WriteFile("tool");
    folder.WriteFile("text");
    ::chmod((folder / "tool").c_str(), 0755);
    PosixDirectory directory;
    EXPECT_TRUE(directory.HasExecuteBit(folder / "tool"));
    EXPECT_FALSE(directory.HasExecuteBit(folder / "text"));
    // A folder's execute bit is not counted, and a missing path answers false rather than
    // throwing.
    EXPECT_FALSE(directory.HasExecuteBit(folder.Path()));
    EXPECT_FALSE(directory.HasExecuteBit(folder / "missing"));
}

TEST_F(BrowseDirectory, KnowsTheCaseFlagsOfFileSystemTypes) {
    const std::vector<std::pair<long, bool>> cases = {
        {0xEF53, true},       // ext4
        {0x01021994, true},   // tmpfs
        {0x4d44, false},      // FAT
        {0x2011BAB0, false},  // exFAT
        {0x5346544E, false},  // NTFS
    };
    // Every type in the table preserves case; only the first two are case-sensitive.
    for (const auto& [magic, sensitive] : cases) {
        const CaseFlags flags = CaseFlagsOfFileSystemMagic(magic);
        EXPECT_TRUE(flags.preservesCase) << magic;
        EXPECT_EQ(flags.caseSensitive, sensitive) << magic;
    }
    // Also checks the live call against the root volume of the machine running the test.
    EXPECT_TRUE(PosixDirectory().VolumeCaseFlags("/").caseSensitive);
}

}  // namespace
}  // namespace tarnwick
