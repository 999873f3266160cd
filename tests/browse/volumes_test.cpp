/*
 * Tests how the platform layer reads volumes. MountTableVolumes parses a mountinfo file whose
 * paths are resolved under a root folder, where sys and dev trees give removable flags and labels.
 * VolumeEntryText writes the line shown for a volume, VolumeIndexOfFolder finds the deepest mount
 * path holding a folder, and SystemVolumes reads the running system's table.
 */
#include "platform/volumes.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

TEST(BrowseVolumes, ReadsTheVolumesThatHoldDataFromTheMountTable) {
    // A temporary folder stands as the root, holding the sys and dev entries that the mount
    // table's devices lead into.
    test::TempFolder root;
    for (const char* folder :
         {"proc", "sys/dev/block", "sys/devices/sdb/sdb1", "sys/devices/sda/sda1", "dev/shm",
          "dev/disk/by-label", "media/usb", "mnt/share", "mnt/cd", "tmp", "run/user/1000", "home",
          "etc", "mnt/a b"})
        root.MakeFolder(folder);
    root.WriteFile("etc/hosts");
    root.WriteFile("dev/sda1");
    root.WriteFile("dev/sdb1");
    root.WriteFile("sys/devices/sdb/removable", "1\n");
    root.WriteFile("sys/devices/sda/removable", "0\n");
    // The links named by device number lead from sys/dev/block to device folders whose parent
    // folder holds the removable flag read above.
    ASSERT_EQ(::symlink("../../devices/sdb/sdb1", (root / "sys/dev/block/8:17").c_str()), 0);
    ASSERT_EQ(::symlink("../../devices/sda/sda1", (root / "sys/dev/block/8:1").c_str()), 0);
    // The escaped blank in the label link's name comes back as a plain blank in "System Disk".
    ASSERT_EQ(::symlink("../../sda1", (root / "dev/disk/by-label/System\\x20Disk").c_str()), 0);
    // Kept are "/", one entry for /home (the nfs4 line, the later of the two), /media/usb, the
    // unescaped "/mnt/a b", /mnt/cd, /mnt/share and /tmp. Dropped are /proc, /sys, /dev/shm,
    // /run/user/1000, /sys/fs/cgroup and the /etc/hosts line, whose root field is not "/".
    root.WriteFile("mountinfo",
                   "22 28 0:21 / /proc rw - proc proc rw\n"
                   "23 28 0:22 / /sys rw - sysfs sysfs rw\n"
                   "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
                   "28 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                   "29 28 8:1 /etc/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n"
                   "30 28 8:17 / /media/usb rw shared:5 - vfat /dev/sdb1 rw\n"
                   "31 28 0:50 / /mnt/share rw - cifs //Server/Share rw\n"
                   "32 28 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
                   "33 28 0:51 / /tmp rw - tmpfs tmpfs rw\n"
                   "34 28 0:52 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                   "35 28 0:53 / /home rw - ext4 /dev/sdc1 rw\n"
                   "36 28 0:54 / /home rw - nfs4 nas:/export/home rw\n"
                   "37 28 0:55 / /mnt/a\\040b rw - ext4 /dev/sdd1 rw\n"
                   "38 28 0:56 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");

    const auto volumes = MountTableVolumes("/mountinfo", root.Path()).Mounted();
    std::vector<std::string> texts;
    for (const Volume& volume : volumes) texts.push_back(VolumeEntryText(volume));
    // Entries come sorted by mount path. A network volume shows its source in lower case; a fixed,
    // optical or RAM volume shows its label in lower case inside brackets, with empty brackets
    // when there is no label.
    EXPECT_EQ(texts, (std::vector<std::string>{"/ [system disk]", "/home nas:/export/home",
                                               "/media/usb", "/mnt/a b []", "/mnt/cd []",
                                               "/mnt/share //server/share", "/tmp []"}));
    ASSERT_EQ(volumes.size(), 7u);
    EXPECT_EQ(volumes[0].kind, VolumeKind::Fixed);
    EXPECT_EQ(volumes[0].label, "System Disk");
    EXPECT_EQ(volumes[1].kind, VolumeKind::Network);
    EXPECT_EQ(volumes[2].kind, VolumeKind::Removable);
    EXPECT_EQ(volumes[4].kind, VolumeKind::Optical);
    EXPECT_EQ(volumes[5].kind, VolumeKind::Network);
    EXPECT_EQ(volumes[6].kind, VolumeKind::Ram);
}

// The kernel escapes only blanks, tabs, line breaks and backslashes; any other byte of a
// mount point a user named (a FUSE mount in a home folder) stays raw in the table.
TEST(BrowseVolumes, AMountPointHoldingOtherWhiteSpaceIsReadWhole) {
    test::TempFolder root;
    root.MakeFolder("mnt");
    // These folders exist so that the lines naming them are kept.
    root.MakeFolder("mnt/a\rb\vc\fd");
    root.MakeFolder("mnt/\r");
    root.WriteFile("mountinfo",
                   "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                   "40 28 0:60 / /mnt/a\rb\vc\fd rw - fuse.sshfs me@host:\r rw\n"
                   "41 28 0:61 / /mnt/\r rw - fuse.sshfs other@host rw\n"
                   "42 28 0:62 / /\r\r rw - fuse.sshfs mallory@host rw\n");

    // The last line's mount point has no folder under the root and is not listed. The other two
    // are read whole, raw bytes included, and sorted in byte order, so "\r" comes before "a".
    const auto volumes = MountTableVolumes("/mountinfo", root.Path()).Mounted();
    std::vector<std::pair<std::string, std::string>> read;
    for (const Volume& volume : volumes) read.emplace_back(volume.mountPath, volume.source);
    EXPECT_EQ(
        read,
        (std::vector<std::pair<std::string, std::string>>{
            {"/", "/dev/sda1"}, {"/mnt/\r", "other@host"}, {"/mnt/a\rb\vc\fd", "me@host:\r"}}));
}

TEST(BrowseVolumes, FindsTheVolumeThatHoldsAFolder) {
    const std::vector<Volume> volumes = {{"/", VolumeKind::Fixed, "", ""},
                                         {"/media/usb", VolumeKind::Removable, "", ""},
                                         {"/media/usb/inner", VolumeKind::Removable, "", ""}};
    // The match is the deepest mount path equal to the folder or followed in it by "/". So
    // /media/usb2 falls to the root, /media/usb/inner/y goes to volume 2, and an empty folder
    // gives -1.
    const std::vector<std::pair<std::string, int>> cases = {{"/", 0},
                                                            {"/home/me", 0},
                                                            {"/media", 0},
                                                            {"/media/usb", 1},
                                                            {"/media/usb2", 0},
                                                            {"/media/usb/x", 1},
                                                            {"/media/usb/inner/y", 2},
                                                            {"", -1}};
    for (const auto& [folder, index] : cases)
        EXPECT_EQ(VolumeIndexOfFolder(volumes, folder), index) << folder;
}

TEST(BrowseVolumes, WritesTheEntryTextOfEachKind) {
    // A removable volume shows only its path, even with a label. A network volume with no source
    // shows its label in brackets instead.
    const std::vector<std::pair<Volume, std::string>> cases = {
        {{"/media/usb", VolumeKind::Removable, "STICK", "/dev/sdb1"}, "/media/usb"},
        {{"/", VolumeKind::Fixed, "Root FS", "/dev/sda1"}, "/ [root fs]"},
        {{"/mnt/cd", VolumeKind::Optical, "", "/dev/sr0"}, "/mnt/cd []"},
        {{"/tmp", VolumeKind::Ram, "", "tmpfs"}, "/tmp []"},
        {{"/mnt/share", VolumeKind::Network, "", "//SERVER/Share"}, "/mnt/share //server/share"},
        {{"/mnt/x", VolumeKind::Network, "Lab", ""}, "/mnt/x [lab]"},
    };
    for (const auto& [volume, text] : cases) EXPECT_EQ(VolumeEntryText(volume), text);
}

TEST(BrowseVolumes, ThisSystemHasARootVolume) {
    // Reads the real mount table, so only two things are asserted: a volume holding "/" is found,
    // and /proc is never listed.
    const auto volumes = SystemVolumes().Mounted();
    EXPECT_GE(VolumeIndexOfFolder(volumes, "/"), 0);
    for (const Volume& volume : volumes) EXPECT_NE(volume.mountPath, "/proc");
}

}  // namespace
}  // namespace tarnwick
