/*
 * Lists mounted volumes from a table in the kernel's mountinfo layout, with every path read under
 * systemRoot_. Each line is split, and pseudo file systems, RAM mounts in system folders and mount
 * points that are not directories are dropped. The rest are sorted into kinds by type, device
 * major number, the sysfs removable flag or mount path. Labels come from resolving the links in
 * /dev/disk/by-label and matching their targets to each local volume's resolved source device.
 * VolumeEntryText formats an entry of the returned list, which is ordered by mount path, and
 * VolumeIndexOfFolder finds one in it.
 */
#include "platform/volumes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "platform/collation.h"

namespace tarnwick {

namespace {

// File systems that hold no data of the user's: the kernel's views and interfaces.
const std::set<std::string> kPseudoTypes = {
    "proc",    "sysfs",           "cgroup",     "cgroup2",  "devpts",     "devtmpfs",  "securityfs",
    "debugfs", "tracefs",         "pstore",     "bpf",      "mqueue",     "hugetlbfs", "configfs",
    "fusectl", "binfmt_misc",     "autofs",     "efivarfs", "rpc_pipefs", "nsfs",      "selinuxfs",
    "nfsd",    "fuse.gvfsd-fuse", "fuse.portal"};

const std::set<std::string> kNetworkTypes = {
    "nfs",         "nfs4",       "cifs",      "smb3",   "smbfs", "ncpfs",      "afs",
    "9p",          "ceph",       "glusterfs", "lustre", "davfs", "fuse.sshfs", "fuse.glusterfs",
    "fuse.davfs2", "fuse.rclone"};

const std::set<std::string> kRamTypes = {"tmpfs", "ramfs"};
const std::set<std::string> kOpticalTypes = {"iso9660", "udf"};

// highest lets the first digit of an escape be held to '3', so the value fits one byte (\377 is
// 255).
bool IsOctalDigit(char c, char highest = '7') {
    return c >= '0' && c <= highest;
}

// Mount table fields escape blanks, tabs, new lines and backslashes as \ooo.
std::string UnescapeOctal(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // "a\040b" becomes "a b"; a backslash without three such digits after it is copied as it
        // stands.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1], '3') &&
            IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
            out += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Names in /dev/disk/by-label escape unsafe bytes as \xHH.
std::string UnescapeHex(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // "My\x20Disk" becomes "My Disk"; a backslash not followed by x and two hex digits is
        // copied as it stands.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out += static_cast<char>(std::strtol(name.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

bool IsUnder(const std::string& path, const std::string& folder) {
    // "/mnt/data" is under "/mnt" but "/mnt2" is not. For the folder "/" only "/" itself matches,
    // since the character after it would have to be another '/'.
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

bool ReadsOne(const std::string& file) {
    std::ifstream in(file);
    std::string value;
    // A file that is missing, unreadable or holds anything but "1" counts as false.
    return in >> value && value == "1";
}

std::string RealPath(const std::string& path) {
    // With a null buffer, realpath allocates its result, which is freed below; a path that cannot
    // be resolved gives "".
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return "";
    std::string out(resolved);
    std::free(resolved);
    return out;
}

struct MountLine {
    std::string device;  // "major:minor"
    std::string mountPath;
    std::string type;
    std::string source;
};

bool ParseMountLine(const std::string& line, MountLine& out) {
    // Fields are separated by single blanks, the only ones the kernel leaves unescaped. A
    // carriage return, vertical tab or form feed stays raw in a mount point that a user
    // named, so splitting at any white space would cut such a path and could make a user's
    // mount pass for "/".
    std::vector<std::string> parts;
    // "a b" gives two parts, and two blanks in a row give an empty part; the last part is taken
    // when find gives npos, since substr then reads to the end.
    for (std::size_t start = 0;;) {
        const std::size_t blank = line.find(' ', start);
        parts.push_back(line.substr(start, blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    const auto separator = std::find(parts.begin(), parts.end(), "-");
    // The optional fields before "-" vary in number, so type and source are found from the
    // separator; the fields up to the mount point and two fields after "-" must be present.
    if (parts.size() < 5 || separator == parts.end() || parts.end() - separator < 3) return false;
    out.device = parts[2];
    out.mountPath = UnescapeOctal(parts[4]);
    out.type = *(separator + 1);
    out.source = UnescapeOctal(*(separator + 2));
    return true;
}

}  // namespace

MountTableVolumes::MountTableVolumes(std::string mountTable, std::string systemRoot)
    : mountTable_(std::move(mountTable)), systemRoot_(std::move(systemRoot)) {}

std::vector<Volume> MountTableVolumes::Mounted() const {
    // A table that cannot be opened gives no lines, so the list comes out empty.
    std::ifstream table(systemRoot_ + mountTable_);
    // Keyed by mount path, so a later mount over the same place replaces the hidden one,
    // and the result comes out ordered by mount path.
    std::map<std::string, std::pair<MountLine, VolumeKind>> found;
    for (std::string line; std::getline(table, line);) {
        MountLine mount;
        if (!ParseMountLine(line, mount) || kPseudoTypes.count(mount.type) != 0) continue;
        // A RAM file system is dropped only in these system folders; one elsewhere, such as /tmp,
        // is kept as a Ram volume.
        if (kRamTypes.count(mount.type) != 0 &&
            (IsUnder(mount.mountPath, "/dev") || IsUnder(mount.mountPath, "/run") ||
             IsUnder(mount.mountPath, "/sys") || IsUnder(mount.mountPath, "/proc")))
            continue;
        // Single files bound into place (a container's /etc/hosts) are no volumes.
        struct stat facts;
        // A mount point that cannot be read under the root is skipped as well.
        if (::stat((systemRoot_ + mount.mountPath).c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
            continue;

        // "8:1" gives "8"; a device without a colon gives the whole string.
        const std::string major = mount.device.substr(0, mount.device.find(':'));
        const std::string block = systemRoot_ + "/sys/dev/block/" + mount.device;
        VolumeKind kind = VolumeKind::Fixed;
        // The first matching test decides. Network types come first. Major 11 counts as optical
        // and major 1 as RAM. Next comes a removable flag on the device or on the entry above it,
        // or a mount path under /media or /run/media. Anything else stays Fixed.
        if (kNetworkTypes.count(mount.type) != 0) {
            kind = VolumeKind::Network;
        } else if (kOpticalTypes.count(mount.type) != 0 || major == "11") {
            kind = VolumeKind::Optical;
        } else if (kRamTypes.count(mount.type) != 0 || major == "1") {
            kind = VolumeKind::Ram;
        } else if (ReadsOne(block + "/removable") || ReadsOne(block + "/../removable") ||
                   IsUnder(mount.mountPath, "/media") || IsUnder(mount.mountPath, "/run/media")) {
            kind = VolumeKind::Removable;
        }
        found[mount.mountPath] = {mount, kind};
    }

    // Labels: the links in /dev/disk/by-label name the device of each labelled volume.
    std::vector<std::pair<std::string, std::string>> labels;  // label, device path
    const std::string labelFolder = systemRoot_ + "/dev/disk/by-label";
    if (DIR* stream = ::opendir(labelFolder.c_str())) {
        while (const dirent* entry = ::readdir(stream)) {
            // Skips "." and ".." along with any other entry starting with a dot.
            if (entry->d_name[0] == '.') continue;
            // A link that cannot be resolved pairs its label with "", which the device.empty()
            // test below keeps from matching.
            labels.emplace_back(UnescapeHex(entry->d_name),
                                RealPath(labelFolder + "/" + entry->d_name));
        }
        ::closedir(stream);
    }

    std::vector<Volume> volumes;
    for (const auto& [path, mountAndKind] : found) {
        const auto& [mount, kind] = mountAndKind;
        Volume volume{path, kind, "", mount.source};
        // Only a local source that is a path can be matched to a label; a network source such as
        // "host:/share" is no device path.
        if (kind != VolumeKind::Network && !mount.source.empty() && mount.source[0] == '/') {
            const std::string device = RealPath(systemRoot_ + mount.source);
            // When several labels resolve to the same device, the last one read wins.
            for (const auto& [label, labelled] : labels)
                if (!device.empty() && device == labelled) volume.label = label;
        }
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::string VolumeEntryText(const Volume& volume) {
    switch (volume.kind) {
        case VolumeKind::Removable:
            return volume.mountPath;
        case VolumeKind::Network:
            // A network volume without a source falls through to the label form.
            if (!volume.source.empty()) return volume.mountPath + " " + LowerCase(volume.source);
            [[fallthrough]];
        default:
            // An unlabelled volume ends in " []"; the label is run through LowerCase.
            return volume.mountPath + " [" + LowerCase(volume.label) + "]";
    }
}

// With volumes "/" and "/mnt/data", the folder "/mnt/data/x" gives the latter, the longest mount
// that holds it; -1 when none holds the folder, as for an empty or relative one.
int VolumeIndexOfFolder(const std::vector<Volume>& volumes, const std::string& folder) {
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const std::string& mount = volumes[i].mountPath;
        const bool holds =
            mount == "/" ? !folder.empty() && folder[0] == '/' : IsUnder(folder, mount);
        if (holds && (best < 0 || mount.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = mount.size();
        }
    }
    return best;
}

Volumes& SystemVolumes() {
    // One MountTableVolumes serves the whole run, built on the first call with the constructor's
    // default table and root.
    static MountTableVolumes volumes;
    return volumes;
}

}  // namespace tarnwick
