#include "platform/open_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace tarnwick {

FolderDescriptor::~FolderDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FolderDescriptor::FolderDescriptor(FolderDescriptor&& other) noexcept
    : fd_(other.fd_), error_(other.error_) {
    other.fd_ = -1;
    other.error_ = EBADF;
}

FolderDescriptor& FolderDescriptor::operator=(FolderDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
        other.error_ = EBADF;
    }
    return *this;
}

FolderDescriptor FolderDescriptor::Open(const std::string& path) {
    FolderDescriptor folder;
    folder.fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folder.error_ = folder.fd_ < 0 ? errno : 0;
    return folder;
}

FolderDescriptor FolderDescriptor::OpenSubfolder(const FolderDescriptor& parent,
                                                 const std::string& name) {
    FolderDescriptor folder;
    // One name only: with a "/" (or a NUL, which would cut it short) the lookup would
    // pass through entries that O_NOFOLLOW does not guard.
    if (name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos ||
        name == "." || name == "..") {
        folder.error_ = EINVAL;
        return folder;
    }
    folder.fd_ = ::openat(parent.Get(), name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    folder.error_ = folder.fd_ < 0 ? errno : 0;
    // With O_DIRECTORY the system says ENOTDIR of a link as of a file; the two are told
    // apart, for a link in a folder's place is no failure of the walk.
    struct stat facts {};
    if (folder.error_ == ENOTDIR &&
        ::fstatat(parent.Get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(facts.st_mode))
        folder.error_ = ELOOP;
    return folder;
}

std::string PathOfFolder(const FolderDescriptor& folder) {
    // The system's own name of the open folder: what the descriptor is, not what a path
    // names now.
    const std::string link = "/proc/self/fd/" + std::to_string(folder.Get());
    std::string path(PATH_MAX, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
        if (length < 0) return "";
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::optional<FolderIdentity> IdentityOf(const FolderDescriptor& folder) {
    struct stat facts {};
    if (::fstat(folder.Get(), &facts) != 0) return std::nullopt;
    return FolderIdentity{facts.st_dev, facts.st_ino};
}

bool FileSystemCountsSubfolders(long magic) {
    switch (static_cast<unsigned long>(magic)) {
        case 0xEF53UL:      // ext2, ext3, ext4
        case 0x58465342UL:  // XFS
        case 0x01021994UL:  // tmpfs
        case 0xF2F52010UL:  // F2FS
            return true;
        default:
            return false;
    }
}

bool HoldsNoSubfolder(const FolderDescriptor& parent, const std::string& name) {
    struct statx facts {};
    if (name.find('\0') != std::string::npos ||
        ::statx(parent.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_NLINK, &facts) != 0 ||
        !S_ISDIR(facts.stx_mode) || facts.stx_nlink != 2)
        return false;
    // A mount point's count is another file system's: the system says so where it can
    // (one call for the folder), else the parent's device tells.
    if (facts.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
        if (facts.stx_attributes & STATX_ATTR_MOUNT_ROOT) return false;
    } else {
        struct stat parentFacts {};
        if (::fstat(parent.Get(), &parentFacts) != 0 ||
            parentFacts.st_dev != makedev(facts.stx_dev_major, facts.stx_dev_minor))
            return false;
    }
    // The file system's type is asked once for each device, not once for each folder.
    const dev_t device = makedev(facts.stx_dev_major, facts.stx_dev_minor);
    static std::mutex mutex;
    static std::vector<std::pair<dev_t, bool>> known;
    std::lock_guard lock(mutex);
    for (const auto& [seen, counts] : known)
        if (seen == device) return counts;
    struct statfs system {};
    if (::fstatfs(parent.Get(), &system) != 0) return false;
    const bool counts = FileSystemCountsSubfolders(static_cast<long>(system.f_type));
    known.emplace_back(device, counts);
    return counts;
}

StandingKind StandingKindAt(const FolderDescriptor& folder, const std::string& name) {
    struct stat facts {};
    if (name.find('\0') != std::string::npos ||
        ::fstatat(folder.Get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return StandingKind::Missing;
    if (S_ISREG(facts.st_mode)) return StandingKind::File;
    if (S_ISDIR(facts.st_mode)) return StandingKind::Folder;
    if (S_ISLNK(facts.st_mode)) return StandingKind::Link;
    return StandingKind::Other;
}

std::optional<EntryKind> EntryKindAt(const FolderDescriptor& folder, const std::string& path) {
    struct stat facts {};
    if (path.empty() || path.find('\0') != std::string::npos ||
        ::fstatat(folder.Get(), path.c_str(), &facts, 0) != 0)
        return std::nullopt;
    if (S_ISREG(facts.st_mode)) return EntryKind::File;
    if (S_ISDIR(facts.st_mode)) return EntryKind::Folder;
    return EntryKind::System;
}

BeneathKind KindBeneath(const FolderDescriptor& top, const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return BeneathKind::Missing;
    if (path[0] == '/') return BeneathKind::Leaves;
    // The system resolves the path and every link on it, and refuses whatever would step
    // out of the top folder (Linux 5.6 and later); O_PATH opens nothing, so a FIFO cannot
    // block and a device is not touched.
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = -1;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, top.Get(), path.c_str(), &how, sizeof how));
    } while (fd < 0 && (errno == EAGAIN || errno == EINTR));
    if (fd < 0) return errno == EXDEV ? BeneathKind::Leaves : BeneathKind::Missing;
    struct stat facts {};
    const int statted = ::fstat(fd, &facts);
    ::close(fd);
    if (statted != 0) return BeneathKind::Missing;
    if (S_ISREG(facts.st_mode)) return BeneathKind::File;
    if (S_ISDIR(facts.st_mode)) return BeneathKind::Folder;
    return BeneathKind::Other;
}

KindsBeneath::~KindsBeneath() {
    if (folderFd_ >= 0) ::close(folderFd_);
}

BeneathKind KindsBeneath::Of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos || name.empty() ||
        name == "." || name == "..")
        return KindBeneath(top_, path);
    const std::string_view folder =
        slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
    if (!resolved_ || folder != folder_) {
        if (folderFd_ >= 0) ::close(folderFd_);
        folderFd_ = -1;
        folder_ = folder;
        resolved_ = true;
        if (!folder_.empty()) {
            open_how how{};
            how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
            how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
            do {
                folderFd_ = static_cast<int>(
                    ::syscall(SYS_openat2, top_.Get(), folder_.c_str(), &how, sizeof how));
            } while (folderFd_ < 0 && (errno == EAGAIN || errno == EINTR));
        }
    }
    const int directory = folder_.empty() ? top_.Get() : folderFd_;
    struct stat facts {};
    if (directory >= 0 && ::fstatat(directory, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(facts.st_mode))
        return S_ISREG(facts.st_mode)   ? BeneathKind::File
               : S_ISDIR(facts.st_mode) ? BeneathKind::Folder
                                        : BeneathKind::Other;
    // A link, or nothing there: the whole path decides.
    return KindBeneath(top_, path);
}

namespace {

// At most `most` bytes from the start of an open file, which must be a regular one;
// closes the descriptor.
std::optional<std::string> ReadOpenRegularFile(int fd, std::size_t most) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return std::nullopt;
    }
    std::string content;
    const auto expected = static_cast<std::size_t>(facts.st_size);
    content.resize(expected < most ? expected : most);
    std::size_t done = 0;
    for (;;) {
        if (done == content.size()) {
            // The file may have grown since: read on, up to `most`.
            if (done >= most) break;
            content.resize(done + (most - done < 65536 ? most - done : 65536));
        }
        const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    content.resize(done);
    ::close(fd);
    return content;
}

}  // namespace

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(other.fd_), error_(other.error_), facts_(other.facts_) {
    other.fd_ = -1;
    other.error_ = EBADF;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        facts_ = other.facts_;
        other.fd_ = -1;
        other.error_ = EBADF;
    }
    return *this;
}

RegularFile RegularFile::OpenAt(const FolderDescriptor& folder, const std::string& name) {
    RegularFile file;
    if (name.find('\0') != std::string::npos) {
        file.error_ = ENOENT;
        return file;
    }
    const int fd = ::openat(folder.Get(), name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.error_ = errno;
        return file;
    }
    // The open file's own facts decide: the name may stand for something else by now.
    if (::fstat(fd, &file.facts_) != 0 || !S_ISREG(file.facts_.st_mode)) {
        file.error_ = S_ISDIR(file.facts_.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return file;
    }
    file.fd_ = fd;
    file.error_ = 0;
    return file;
}

std::optional<std::string> RegularFile::ReadAt(std::uint64_t offset, std::size_t most) const {
    std::string content;
    if (!ReadAt(offset, most, content)) return std::nullopt;
    return content;
}

bool RegularFile::ReadAt(std::uint64_t offset, std::size_t most, std::string& into) const {
    into.resize(most);
    std::size_t done = 0;
    while (done < most) {
        const ssize_t got =
            ::pread(fd_, into.data() + done, most - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            into.clear();
            return false;
        }
        if (got == 0) break;
        const bool shortRead = static_cast<std::size_t>(got) < most - done;
        done += static_cast<std::size_t>(got);
        // A short read at the size the file had is its end; no call to find out.
        if (shortRead && offset + done >= static_cast<std::uint64_t>(facts_.st_size)) break;
    }
    into.resize(done);
    return true;
}

bool RemoveRegularFileAt(const FolderDescriptor& folder, const std::string& name,
                         const RegularFile& file) {
    struct stat now {};
    if (::fstatat(folder.Get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!file.IsOpen() || !S_ISREG(now.st_mode) || now.st_dev != file.Facts().st_dev ||
        now.st_ino != file.Facts().st_ino) {
        errno = ESTALE;
        return false;
    }
    return ::unlinkat(folder.Get(), name.c_str(), 0) == 0;
}

std::optional<std::string> ReadRegularFileAt(const FolderDescriptor& folder,
                                             const std::string& name, std::size_t most) {
    if (name.find('\0') != std::string::npos) {
        errno = ENOENT;
        return std::nullopt;
    }
    // Looked at first, so nothing but a regular file is ever opened: opening a device
    // may act on it. Should it be swapped meanwhile, the descriptor's own facts tell.
    struct stat facts {};
    if (::fstatat(folder.Get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (!S_ISREG(facts.st_mode)) {
        errno = S_ISLNK(facts.st_mode) ? ELOOP : S_ISDIR(facts.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    const int fd = ::openat(folder.Get(), name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return ReadOpenRegularFile(fd, most);
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t most) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    if (!S_ISREG(facts.st_mode)) {
        errno = S_ISDIR(facts.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return ReadOpenRegularFile(fd, most);
}

std::string ErrnoText(int errnoValue) {
    // The command speaks English whatever the locale; strerror would give the locale's
    // translation (Japanese in ja_JP), so the untranslated description is taken.
    if (const char* text = ::strerrordesc_np(errnoValue)) return text;
    return "error " + std::to_string(errnoValue);
}

void FlushFileSystemOf(const FolderDescriptor& folder) {
    if (folder.IsOpen()) ::syncfs(folder.Get());
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace tarnwick
