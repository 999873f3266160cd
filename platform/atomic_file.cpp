#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

ReplaceFailure Failed(ReplaceFailure::Step step, int error) {
    return {step, error};
}

}  // namespace

ReplaceFailure ReplaceFileAt(const FolderDescriptor& folder, const std::string& name,
                             std::string_view bytes, Flush flush) {
    using Step = ReplaceFailure::Step;
    if (!folder.IsOpen()) return Failed(Step::Create, folder.Error());
    if (name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return Failed(Step::Create, EINVAL);
    const int directory = folder.Get();

    // The name itself is looked at, never what a link of that name points to: the new
    // file takes the link's place.
    struct stat old {};
    bool replacesRegularFile = false;
    if (::fstatat(directory, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(old.st_mode)) return Failed(Step::Create, EISDIR);
        if (S_ISREG(old.st_mode)) {
            // A file without any write bit is read-only for everyone, root included, as
            // a read-only attribute would be.
            if ((old.st_mode & 0222) == 0 ||
                ::faccessat(directory, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
                return Failed(Step::Create, EACCES);
            replacesRegularFile = true;
        }
    } else if (errno != ENOENT) {
        return Failed(Step::Create, errno);
    }

    std::string temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && file.Get() < 0; ++attempt) {
        temporary = TemporaryName(name);
        file.Reset(::openat(directory, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.Get() < 0) {
            if (errno != EEXIST) return Failed(Step::Create, errno);
            continue;
        }
        // Held until the file has its name, so another run that clears leftovers of
        // interrupted runs leaves it alone. Should such a run hold it already, it is
        // about to remove it: start again under another name.
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) file.Reset();
    }
    if (file.Get() < 0) return Failed(Step::Create, EEXIST);

    // The lock lives as long as any descriptor of the open file does: this one keeps it
    // past the close that reports the last write error.
    Descriptor lockHolder(::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
    const auto giveUp = [&](Step step, int error) {
        file.Reset();
        ::unlinkat(directory, temporary.c_str(), 0);
        return Failed(step, error);
    };
    if (replacesRegularFile) {
        // Root saving someone else's page leaves it theirs; should that fail, the page
        // is still written, only its owner differs. The permission bits are kept, never
        // a set-user-ID or set-group-ID bit that the old file's owner put there.
        if (::geteuid() == 0 && ::fchown(file.Get(), old.st_uid, old.st_gid) != 0) {
        }
        ::fchmod(file.Get(), old.st_mode & 0777);
    }
    if (const int error = WriteAll(file.Get(), bytes.data(), bytes.size()); error != 0)
        return giveUp(Step::Write, error);
    if (flush == Flush::ToDisk && ::fsync(file.Get()) != 0) return giveUp(Step::Write, errno);
    if (!file.Close()) return giveUp(Step::Write, errno);
    // renameat replaces the entry of that name, whatever it is, and follows no link.
    if (::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0)
        return giveUp(Step::Create, errno);
    // The rename is on disk only once the folder is; a failure here loses nothing.
    if (flush == Flush::ToDisk) ::fsync(directory);
    return {};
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
