// The mount table behind the drive chooser. Mount points and sources are names that
// users choose (a stick's label, a FUSE mount in a home folder), and the kernel writes
// them with blanks, tabs, line breaks and backslashes escaped. Input starting with byte
// 0x01: the rest is the table as it stands, any bytes; the reader must not fail and must
// give only folders, ordered, each once. Any other input describes mounts (a mount point
// of a small fake system or any bytes, a file system type, a source, optional fields),
// written as the kernel writes them: the reader must give back exactly the mount points
// that are folders holding data, each with its last source, byte for byte.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "platform/volumes.h"
#include "tests/support/temp_folder.h"

namespace {

using tarnwick::fuzz::Require;

// Mount points of the fake system; the first ones exist as folders.
const std::vector<std::string> kMountPoints = {
    "/", "/home", "/media/usb stick", "/mnt/tab\there", "/mnt/line\nbreak", "/mnt/back\\slash",
    "/mnt/\\040 not an escape", "/mnt/\xff\xfe", "/mnt/-", "/mnt/ - ", "/media/cd",
    // missing
    "/missing", "/mnt/gone here"};
constexpr std::size_t kExistingMountPoints = 11;

const char* const kDataTypes[] = {"ext4", "vfat", "btrfs", "nfs4", "cifs", "iso9660", "fuse.sshfs"};
const char* const kPseudoTypes[] = {"proc", "sysfs", "cgroup2", "devpts"};
const char* const kOptionalFields[] = {" shared:1", " master:2", " propagate_from:3",
                                       " unbindable"};

void LayOut(const tarnwick::test::TempFolder& folder) {
    for (std::size_t i = 1; i < kExistingMountPoints; ++i) {
        const std::string& mountPoint = kMountPoints[i];
        for (std::size_t slash = mountPoint.find('/', 1);;
             slash = mountPoint.find('/', slash + 1)) {
            ::mkdir((folder.Path() + mountPoint.substr(0, slash)).c_str(), 0755);
            if (slash == std::string::npos) break;
        }
    }
    for (const char* path : {"/dev", "/dev/disk", "/dev/disk/by-label"})
        ::mkdir((folder.Path() + path).c_str(), 0755);
    folder.WriteFile("dev/sda1");
    ::symlink("../../sda1", (folder / "dev/disk/by-label/Label\\x20One").c_str());
}

const tarnwick::test::TempFolder& FakeSystem() {
    static const tarnwick::test::TempFolder root;
    static const bool laidOut = (LayOut(root), true);
    (void)laidOut;
    return root;
}

// A field as the kernel writes it: blank, tab, line break and backslash as \ooo.
std::string Escaped(std::string_view field) {
    std::string out;
    for (const char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const auto value = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (value >> 6));
            out += static_cast<char>('0' + ((value >> 3) & 7));
            out += static_cast<char>('0' + (value & 7));
        } else {
            out += c;
        }
    }
    return out;
}

bool IsFolder(const std::string& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

std::string RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return "";
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::string MountPaths(const std::vector<tarnwick::Volume>& volumes) {
    std::string out;
    for (const tarnwick::Volume& volume : volumes)
        out += volume.mountPath + "|" + volume.source + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Each input is written to a file and synced; on a memory file system that costs
    // nothing, so the run spends its time on the reader rather than waiting for a disk.
    if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tarnwick::test::TempFolder& root = FakeSystem();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (!input.empty() && input[0] == '\x01') {
        root.WriteFile("mountinfo", std::string(input.substr(1)));
        const auto volumes = tarnwick::MountTableVolumes("/mountinfo", root.Path()).Mounted();
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            Require(IsFolder(root.Path() + volumes[i].mountPath), "a volume that is no folder", "",
                    volumes[i].mountPath);
            Require(i == 0 || volumes[i - 1].mountPath < volumes[i].mountPath,
                    "volumes out of order or twice", volumes[i == 0 ? 0 : i - 1].mountPath,
                    volumes[i].mountPath);
            (void)tarnwick::VolumeEntryText(volumes[i]);
        }
        (void)tarnwick::VolumeIndexOfFolder(volumes, "/home/user");
        return 0;
    }

    FuzzedDataProvider provider(data, size);
    std::string table;
    std::map<std::string, std::string> expected;  // mount point -> source
    const int count = provider.ConsumeIntegralInRange(0, 8);
    for (int id = 0; id < count; ++id) {
        std::string mountPoint;
        if (provider.ConsumeBool())
            mountPoint = "/" + provider.ConsumeRandomLengthString(24);
        else
            mountPoint = kMountPoints[provider.ConsumeIntegralInRange<std::size_t>(
                0, kMountPoints.size() - 1)];
        if (mountPoint.find('\0') != std::string::npos) continue;  // no path holds one
        const bool data = provider.ConsumeBool();
        const std::string type =
            data ? provider.PickValueInArray(kDataTypes) : provider.PickValueInArray(kPseudoTypes);
        std::string source =
            provider.ConsumeBool() ? "/dev/sda1" : provider.ConsumeRandomLengthString(16);
        if (source.empty() || source.find('\0') != std::string::npos) source = "none";
        std::string optional;
        for (int fields = provider.ConsumeIntegralInRange(0, 3); fields > 0; --fields)
            optional += provider.PickValueInArray(kOptionalFields);
        const std::string mountRoot =
            provider.ConsumeBool() ? "/" : "/" + provider.ConsumeRandomLengthString(8);
        if (mountRoot.find('\0') != std::string::npos) continue;
        table += std::to_string(100 + id) + " 1 0:" + std::to_string(40 + id) + " " +
                 Escaped(mountRoot) + " " + Escaped(mountPoint) + " rw,relatime" + optional +
                 " - " + type + " " + Escaped(source) + " rw\n";
        if (data && IsFolder(root.Path() + mountPoint)) expected[mountPoint] = source;
    }
    root.WriteFile("mountinfo", table);
    const auto volumes = tarnwick::MountTableVolumes("/mountinfo", root.Path()).Mounted();

    std::vector<tarnwick::Volume> wanted;
    for (const auto& [mountPoint, source] : expected)
        wanted.push_back({mountPoint, tarnwick::VolumeKind::Fixed, "", source});
    Require(MountPaths(volumes) == MountPaths(wanted),
            "the mounts read back differ from the table's: " + tarnwick::fuzz::Printable(table),
            MountPaths(wanted), MountPaths(volumes));
    // The one labelled device: its label goes to every volume mounted from it.
    const std::string labelledDevice = RealPath(root.Path() + "/dev/sda1");
    for (const tarnwick::Volume& volume : volumes) {
        const bool labelled = volume.kind != tarnwick::VolumeKind::Network &&
                              !volume.source.empty() && volume.source[0] == '/' &&
                              RealPath(root.Path() + volume.source) == labelledDevice;
        Require(volume.label == (labelled ? "Label One" : ""), "a volume has another label",
                labelled ? "Label One" : "", volume.label);
    }
    return 0;
}
