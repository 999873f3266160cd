#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/exceptions.h"

namespace tarnwick {

namespace {

constexpr std::string_view TemporaryMark = ".tarnwick-";
constexpr std::size_t TemporaryDigits = 12;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes and reports whether the close succeeded: on some file systems the
    // last write error only shows here.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// 0 when all bytes were written, else the errno of the failure.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::min<std::size_t>(size, 1u << 30));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

std::string TemporaryName(const std::string& name) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix(TemporaryDigits, '0');
    std::uint64_t value = random();
    for (char& digit : suffix) {
        digit = digits[value & 15];
        value >>= 4;
    }
    return "." + name + std::string(TemporaryMark) + suffix;
}

}  // namespace

FileReplacement::FileReplacement(const FolderDescriptor& folder, std::string name, Flush flush,
                                 Found found)
    : folder_(folder), name_(std::move(name)), flush_(flush) {
    using Step = ReplaceFailure::Step;
    if (!CanNameAFile()) return;
    if (found == Found::Nothing) {
        newFile_ = true;
        return;
    }
    // The name itself is looked at, never what a link of that name points to: the new
    // file takes the link's place.
    struct stat old {};
    if (::fstatat(folder_.Get(), name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(old.st_mode)) {
            Fail(Step::Create, EISDIR);
            return;
        }
        if (S_ISREG(old.st_mode)) CheckExisting(old);
    } else if (errno == ENOENT) {
        newFile_ = true;
    } else {
        Fail(Step::Create, errno);
    }
}

FileReplacement::FileReplacement(const FolderDescriptor& folder, std::string name, Flush flush,
                                 const RegularFile& existing)
    : folder_(folder), name_(std::move(name)), flush_(flush) {
    using Step = ReplaceFailure::Step;
    if (!CanNameAFile()) return;
    if (!existing.IsOpen()) {
        Fail(Step::Create, EBADF);
        return;
    }
    CheckExisting(existing.Facts());
    if (failure_) return;
    existing_ = &existing;
    comparing_ = true;
}

bool FileReplacement::CanNameAFile() {
    if (!folder_.IsOpen())
        Fail(ReplaceFailure::Step::Create, folder_.Error());
    else if (name_.empty() || name_.find_first_of(std::string("/\0", 2)) != std::string::npos)
        Fail(ReplaceFailure::Step::Create, EINVAL);
    return !failure_;
}

void FileReplacement::CheckExisting(const struct stat& facts) {
    // A file without any write bit is read-only for everyone, root included, as a
    // read-only attribute would be. Root may write any other; for anyone else the
    // owner's bit decides for the owner, and the system is asked for the rest (groups,
    // access lists).
    const uid_t user = ::geteuid();
    const bool writable =
        (facts.st_mode & 0222) != 0 &&
        (user == 0 || (facts.st_uid == user ? (facts.st_mode & S_IWUSR) != 0
                                            : ::faccessat(folder_.Get(), name_.c_str(), W_OK,
                                                          AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0));
    if (!writable) return Fail(ReplaceFailure::Step::Create, EACCES);
    old_ = facts;
    replacesRegularFile_ = true;
}

FileReplacement::~FileReplacement() {
    if (file_ >= 0) ::close(file_);
    if (lockHolder_ >= 0) ::close(lockHolder_);
    if (!temporary_.empty()) ::unlinkat(folder_.Get(), temporary_.c_str(), 0);
}

void FileReplacement::Fail(ReplaceFailure::Step step, int error) {
    failure_ = {step, error};
    if (file_ >= 0) ::close(file_);
    file_ = -1;
    if (!temporary_.empty()) ::unlinkat(folder_.Get(), temporary_.c_str(), 0);
    temporary_.clear();
    if (lockHolder_ >= 0) ::close(lockHolder_);
    lockHolder_ = -1;
}

bool FileReplacement::StartTemporaryFile() {
    if (!CreateTemporaryFile()) return false;
    KeepOwnerAndMode();
    // What was found the same in the existing file comes first.
    for (std::uint64_t copied = 0; copied < compared_;) {
        const std::size_t most = static_cast<std::size_t>(
            std::min<std::uint64_t>(compared_ - copied, std::uint64_t{1} << 20));
        const std::optional<std::string> bytes = existing_->ReadAt(copied, most);
        if (!bytes || bytes->empty()) {
            Fail(ReplaceFailure::Step::Write, bytes ? EIO : errno);
            return false;
        }
        if (const int error = WriteAll(file_, bytes->data(), bytes->size()); error != 0) {
            Fail(ReplaceFailure::Step::Write, error);
            return false;
        }
        copied += bytes->size();
    }
    written_ = compared_;
    comparing_ = false;
    return true;
}

bool FileReplacement::CreateTemporaryFile() {
    // Made without a name, so no other run can take it for a leftover of a killed one
    // while it is written, and a run killed meanwhile leaves nothing: it exists only
    // while it is open, until it is linked.
    file_ = ::openat(folder_.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (file_ >= 0) {
        anonymous_ = true;
        return true;
    }
    return CreateNamedTemporaryFile();
}

bool FileReplacement::CreateNamedTemporaryFile() {
    const int directory = folder_.Get();
    for (int attempt = 0; attempt < 100 && file_ < 0; ++attempt) {
        std::string temporary = TemporaryName(name_);
        file_ = ::openat(directory, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file_ < 0) {
            if (errno != EEXIST) {
                Fail(ReplaceFailure::Step::Create, errno);
                return false;
            }
            continue;
        }
        // Held until the file has its name, so another run that clears leftovers of
        // interrupted runs leaves it alone. Between the create and the lock such a run
        // may have taken it for a leftover: it holds the lock now, or the name no longer
        // stands for this file. Either way, start again under another name.
        struct stat opened {};
        struct stat named {};
        const bool ours =
            ::flock(file_, LOCK_EX | LOCK_NB) == 0 && ::fstat(file_, &opened) == 0 &&
            ::fstatat(directory, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
        if (!ours) {
            ::close(file_);
            file_ = -1;
            continue;
        }
        temporary_ = std::move(temporary);
    }
    if (file_ < 0) {
        Fail(ReplaceFailure::Step::Create, EEXIST);
        return false;
    }
    // The lock lives as long as any descriptor of the open file does: this one keeps it
    // past the close that reports the last write error.
    lockHolder_ = ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
    return true;
}

void FileReplacement::KeepOwnerAndMode() {
    if (!replacesRegularFile_) return;
    // Root saving someone else's page leaves it theirs; should that fail, the page is
    // still written, only its owner differs. The permission bits are kept, never a
    // set-user-ID or set-group-ID bit that the old file's owner put there. Only what
    // differs is changed: mostly the new file is already like the old one.
    struct stat made {};
    const bool known = ::fstat(file_, &made) == 0;
    if (::geteuid() == 0 && (!known || made.st_uid != old_.st_uid || made.st_gid != old_.st_gid) &&
        ::fchown(file_, old_.st_uid, old_.st_gid) != 0) {
    }
    if (!known || (made.st_mode & 07777) != (old_.st_mode & 0777))
        ::fchmod(file_, old_.st_mode & 0777);
}

bool FileReplacement::WriteToTemporaryFile(std::string_view bytes) {
    if (file_ < 0 && !StartTemporaryFile()) return false;
    if (const int error = WriteAll(file_, bytes.data(), bytes.size()); error != 0) {
        Fail(ReplaceFailure::Step::Write, error);
        return false;
    }
    written_ += bytes.size();
    return true;
}

bool FileReplacement::LinkAnonymousFile(const std::string& name) {
    const int directory = folder_.Get();
    if (::linkat(file_, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT) return false;
    // Linking by descriptor takes a privilege; anyone may link it by its name in /proc.
    const std::string path = "/proc/self/fd/" + std::to_string(file_);
    return ::linkat(AT_FDCWD, path.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool FileReplacement::NameAnonymousFile() {
    // Locked before it has a name that another run's clearing of leftovers looks for:
    // from the first moment it can be found, it is a live writer's.
    if (::flock(file_, LOCK_EX | LOCK_NB) != 0) return false;
    lockHolder_ = ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = TemporaryName(name_);
        if (LinkAnonymousFile(temporary)) {
            temporary_ = std::move(temporary);
            anonymous_ = false;
            return true;
        }
        if (errno != EEXIST) break;
    }
    ::close(lockHolder_);
    lockHolder_ = -1;
    return false;
}

bool FileReplacement::MoveToNamedTemporaryFile() {
    const int anonymous = file_;
    file_ = -1;
    anonymous_ = false;
    bool moved = CreateNamedTemporaryFile();
    if (moved) KeepOwnerAndMode();
    std::string buffer;
    for (std::uint64_t copied = 0; moved && copied < written_;) {
        buffer.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(written_ - copied, std::uint64_t{1} << 20)));
        const ssize_t got =
            ::pread(anonymous, buffer.data(), buffer.size(), static_cast<off_t>(copied));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            Fail(ReplaceFailure::Step::Write, got < 0 ? errno : EIO);
            moved = false;
        } else if (const int error = WriteAll(file_, buffer.data(), static_cast<std::size_t>(got));
                   error != 0) {
            Fail(ReplaceFailure::Step::Write, error);
            moved = false;
        } else {
            copied += static_cast<std::uint64_t>(got);
        }
    }
    ::close(anonymous);
    return moved;
}

bool FileReplacement::Write(std::string_view bytes) {
    if (failure_) return false;
    if (bytes.empty()) return true;
    if (comparing_) {
        const auto size = static_cast<std::uint64_t>(old_.st_size);
        if (compared_ + bytes.size() <= size) {
            // One byte more than needed where the new bytes reach the old end, to see a
            // file that grew since it was opened.
            const bool toTheEnd = compared_ + bytes.size() == size;
            if (existing_->ReadAt(compared_, bytes.size() + (toTheEnd ? 1 : 0), oldBytes_) &&
                oldBytes_.size() >= bytes.size() &&
                std::memcmp(oldBytes_.data(), bytes.data(), bytes.size()) == 0) {
                existingGrew_ = oldBytes_.size() > bytes.size();
                compared_ += bytes.size();
                return true;
            }
        }
    }
    return WriteToTemporaryFile(bytes);
}

ReplaceFailure FileReplacement::Finish() {
    using Step = ReplaceFailure::Step;
    if (failure_) return failure_;
    if (comparing_ && compared_ == static_cast<std::uint64_t>(old_.st_size) && !existingGrew_) {
        keptUnchanged_ = true;
        return {};
    }
    if (file_ < 0 && !StartTemporaryFile()) return failure_;
    if (flush_ == Flush::ToDisk && ::fsync(file_) != 0) {
        Fail(Step::Write, errno);
        return failure_;
    }
    const int directory = folder_.Get();
    if (anonymous_ && newFile_) {
        if (LinkAnonymousFile(name_)) {
            ::close(file_);
            file_ = -1;
            if (flush_ == Flush::ToDisk) ::fsync(directory);
            return {};
        }
    }
    if (anonymous_ && !NameAnonymousFile()) {
        // The file cannot be linked here: it goes the way of a temporary file made with
        // its name, renamed over the name.
        if (!MoveToNamedTemporaryFile()) return failure_;
        if (flush_ == Flush::ToDisk && ::fsync(file_) != 0) {
            Fail(Step::Write, errno);
            return failure_;
        }
    }
    const int file = file_;
    file_ = -1;
    if (::close(file) != 0) {
        // On some file systems the last write error only shows here.
        Fail(Step::Write, errno);
        return failure_;
    }
    // renameat replaces the entry of that name, whatever it is, and follows no link.
    if (::renameat(directory, temporary_.c_str(), directory, name_.c_str()) != 0) {
        Fail(Step::Create, errno);
        return failure_;
    }
    temporary_.clear();
    ::close(lockHolder_);
    lockHolder_ = -1;
    // The rename is on disk only once the folder is; a failure here loses nothing.
    if (flush_ == Flush::ToDisk) ::fsync(directory);
    return {};
}

ReplaceFailure ReplaceFileAt(const FolderDescriptor& folder, const std::string& name,
                             std::string_view bytes, Flush flush) {
    FileReplacement replacement(folder, name, flush);
    replacement.Write(bytes);
    return replacement.Finish();
}

namespace {

[[noreturn]] void ThrowFailure(const ReplaceFailure& failure, const std::string& name) {
    if (failure.step == ReplaceFailure::Step::Write) throw EWriteError(StreamWriteMessage);
    throw EFCreateError(FileCreateMessage(name));
}

}  // namespace

void WriteFileAtomically(const FolderDescriptor& folder, const std::string& name,
                         std::string_view bytes, Flush flush) {
    if (const ReplaceFailure failure = ReplaceFileAt(folder, name, bytes, flush))
        ThrowFailure(failure, name);
}

void WriteFileAtomically(const std::string& folder, const std::string& name, std::string_view bytes,
                         Flush flush) {
    WriteFileAtomically(FolderDescriptor::Open(folder.empty() ? "." : folder), name, bytes, flush);
}

bool CopyFileAtomically(const std::string& sourcePath, const FolderDescriptor& folder,
                        const std::string& name, Flush flush) {
    // The program's pictures are small; anything larger is no picture of ours.
    constexpr std::size_t Largest = 16u << 20;
    const std::optional<std::string> source = ReadRegularFile(sourcePath, Largest);
    if (!source || source->size() >= Largest) return false;
    // Replacing a file by rename is the slow part of saving many pages (the file system
    // writes back and frees the old blocks), and the pictures are nearly always the
    // same as last time.
    if (ReadRegularFileAt(folder, name, source->size() + 1) == source) return true;
    return !ReplaceFileAt(folder, name, *source, flush);
}

bool IsTemporaryNameOf(std::string_view candidate, std::string_view name) {
    const std::size_t prefix = 1 + name.size() + TemporaryMark.size();
    if (candidate.size() != prefix + TemporaryDigits || candidate[0] != '.' ||
        candidate.substr(1, name.size()) != name ||
        candidate.substr(1 + name.size(), TemporaryMark.size()) != TemporaryMark)
        return false;
    return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix), candidate.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool RemoveLeftoverTemporaryFile(const FolderDescriptor& folder, const std::string& temporaryName) {
    struct stat named {};
    if (::fstatat(folder.Get(), temporaryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
        return false;
    Descriptor file(::openat(folder.Get(), temporaryName.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (file.Get() < 0 || ::fstat(file.Get(), &opened) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino)
        return false;
    // A writer alive holds its lock until the file has its final name.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    // Still the same file under that name (unlinking removes a name, never follows one).
    if (::fstatat(folder.Get(), temporaryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return false;
    return ::unlinkat(folder.Get(), temporaryName.c_str(), 0) == 0;
}

}  // namespace tarnwick
