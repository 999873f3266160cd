/*
 * Tests the drive chooser against an in-memory folder tree and volume table. The fixture links the
 * chooser to a folder list and the folder list to a file list, reads all three once, and then
 * clears the recorded events and visits so each test sees only what its own calls cause. The tests
 * check which volume is selected for the folder shown, what choosing a volume does to both lists
 * and in what order, what a refused volume leaves behind, and that the chooser follows the folder
 * list.
 */
#include "browse/drive_chooser.h"

#include <gtest/gtest.h>

#include "browse/file_list.h"
#include "browse/folder_list.h"
#include "platform/exceptions.h"
#include "tests/browse/fake_directory.h"

namespace tarnwick {
namespace {

using test::FakeDirectory;
using test::FakeVolumes;
using test::File;
using test::Folder;

class BrowseDriveChooser : public ::testing::Test {
protected:
    void SetUp() override {
        fs.folders["/"] = {Folder("home"), Folder("media")};
        fs.folders["/home/me"] = {File("mine")};
        fs.folders["/media/usb"] = {Folder("photos"), File("stick")};
        fs.current = "/home/me";
        // The "/mnt/cd" mount path has no folder in fs, so entering it fails with code 2 unless a
        // refusal sets another code.
        volumes.volumes = {{"/", VolumeKind::Fixed, "System", "/dev/sda1"},
                           {"/media/usb", VolumeKind::Removable, "", "/dev/sdb1"},
                           {"/mnt/cd", VolumeKind::Optical, "", "/dev/sr0"}};
        // This chain of chooser to folder list to file list is what lets a single Choose reread
        // both lists.
        folders.SetFileList(&files);
        drives.SetFolderList(&folders);
        folders.onChange = [this] { events.push_back("folder"); };
        files.onChange = [this] { events.push_back("file"); };
        folders.Build();
        files.Read();
        drives.ReadEntries();
        // These are cleared after the setup reads so that the checks see only the test's own
        // calls.
        events.clear();
        fs.visits.clear();
    }

    FakeDirectory fs;
    FakeVolumes volumes;
    FolderList folders{fs};
    FileList files{fs};
    DriveChooser drives{fs, volumes};
    std::vector<std::string> events;
};

TEST_F(BrowseDriveChooser, SelectsTheVolumeOfTheFolderShownWithoutAChange) {
    // /home/me lies under "/", so volume 0 is selected. The labelled root shows its label in lower
    // case inside brackets, while the removable volume shows only its path.
    EXPECT_EQ(drives.SelectedIndex(), 0);
    EXPECT_EQ(drives.EntryText(0), "/ [system]");
    EXPECT_EQ(drives.EntryText(1), "/media/usb");
    drives.ReadEntries();
    // reads is never reset, so a count of 1 after both ReadEntries calls means the volume table
    // was read only once.
    EXPECT_EQ(volumes.reads, 1);
    EXPECT_TRUE(events.empty());
}

// The process's current directory can be removed under it; reading it then fails.
class VanishedCurrentFolder : public FakeDirectory {
public:
    std::string Current() const override { throw EInOutError(2); }
};

// With Current throwing, no folder can be matched. ReadEntries still lists the volumes, selects
// none (-1) and shows an unlabelled fixed volume with empty brackets.
TEST(BrowseDriveChooserAlone, AStartFolderThatIsGoneListsTheDrivesWithNoneChosen) {
    VanishedCurrentFolder fs;
    FakeVolumes volumes;
    volumes.volumes = {{"/", VolumeKind::Fixed, "", "/dev/sda1"}};
    DriveChooser drives{fs, volumes};
    EXPECT_NO_THROW(drives.ReadEntries());
    EXPECT_EQ(drives.SelectedIndex(), -1);
    EXPECT_EQ(drives.EntryText(0), "/ []");
}

TEST_F(BrowseDriveChooser, ChoosingAnotherVolumeOpensItsMountPath) {
    drives.Choose(1);
    EXPECT_EQ(fs.current, "/media/usb");
    EXPECT_EQ(folders.CurrentFolder(), "/media/usb");
    // Entries are "/", "media", "usb", "photos", and "usb", the current entry, is at index 2.
    EXPECT_EQ(folders.SelectedIndex(), 2);
    EXPECT_EQ(files.Names(), std::vector<std::string>{"stick"});
    // The file list's change is raised before the folder list's.
    EXPECT_EQ(events, (std::vector<std::string>{"file", "folder"}));
}

TEST_F(BrowseDriveChooser, ChoosingTheFolderListsOwnVolumeChangesNothing) {
    // Volume 0 already holds /home/me, so choosing it enters no folder and raises no event.
    drives.Choose(0);
    EXPECT_TRUE(fs.visits.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(BrowseDriveChooser, AVolumeThatCannotBeEnteredLeavesTheListsAndStaysChosen) {
    fs.refusals["/mnt/cd"] = 21;
    try {
        drives.Choose(2);
        ADD_FAILURE() << "entered";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.Message(), "I/O ｴﾗｰ (21)");
    }
    EXPECT_EQ(fs.current, "/home/me");
    EXPECT_EQ(folders.CurrentFolder(), "/home/me");
    // The refusal's error passes through unchanged. Both lists stay on /home/me, but the chooser
    // keeps volume 2 selected.
    EXPECT_EQ(drives.SelectedIndex(), 2);
    // The same choice again is no change; the folder list's own volume then changes
    // nothing either.
    drives.Choose(2);
    drives.Choose(0);
    EXPECT_TRUE(fs.visits.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(BrowseDriveChooser, FollowsTheFolderListOntoAnotherVolume) {
    folders.Select(0);
    folders.OpenSelected();  // "/" from /home/me: the same volume
    EXPECT_EQ(drives.SelectedIndex(), 0);
    folders.ChangeFolder("/media/usb");
    // The chooser's selection moves to volume 1 without any Choose call.
    EXPECT_EQ(drives.SelectedIndex(), 1);
}

}  // namespace
}  // namespace tarnwick
