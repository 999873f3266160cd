#pragma once

#include <string>
#include <vector>

namespace tarnwick {

enum class VolumeKind { Removable, Fixed, Network, Optical, Ram };

// One mounted volume that holds real data.
struct Volume {
    std::string mountPath;  // where it is mounted: "/", "/media/usb"
    VolumeKind kind = VolumeKind::Fixed;
    std::string label;   // the volume label as stored, "" when it has none
    std::string source;  // what is mounted: "/dev/sda1", "//server/share"
};

// The volumes the drive chooser offers.
class Volumes {
public:
    virtual ~Volumes() = default;
    // The mounted volumes that hold real data, ordered by mount path. Pseudo file systems
    // (proc, sysfs, cgroup, devpts ...) and the system's own RAM areas under /dev, /run,
    // /sys and /proc are left out; one mounted over another hides it.
    virtual std::vector<Volume> Mounted() const = 0;
};

// The volumes of this system, from the kernel's mount table. systemRoot is put before
// every path looked at (the mount table, /sys, /dev/disk and the mount points), so a
// test can lay out a small system of its own; "" is the real one.
class MountTableVolumes : public Volumes {
public:
    explicit MountTableVolumes(std::string mountTable = "/proc/self/mountinfo",
                               std::string systemRoot = "");
    std::vector<Volume> Mounted() const override;

private:
    std::string mountTable_;
    std::string systemRoot_;
};

// The drive chooser's text of a volume: "/media/usb" (removable), "/ [label]" (fixed,
// optical, RAM; label lower-cased), "/mnt/share //server/share" (network: its source
// lower-cased; the label form when the source is unknown).
std::string VolumeEntryText(const Volume& volume);

// The index of the volume that holds the folder: the one whose mount path is the longest
// leading part of it (whole names only); -1 when none does.
int VolumeIndexOfFolder(const std::vector<Volume>& volumes, const std::string& folder);

// The process-wide volumes of this system.
Volumes& SystemVolumes();

}  // namespace tarnwick
