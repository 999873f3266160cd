#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "platform/exceptions.h"

namespace tarnwick {

namespace {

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

[[noreturn]] void ThrowCreateError(const std::string& name) {
    throw EFCreateError(FileCreateMessage(name));
}

[[noreturn]] void ThrowWriteError() {
    throw EWriteError(StreamWriteMessage);
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::min<std::size_t>(size, 1u << 30));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) ThrowWriteError();
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::string TemporaryName(const std::string& name) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix(12, '0');
    std::uint64_t value = random();
    for (char& digit : suffix) {
        digit = digits[value & 15];
        value >>= 4;
    }
    return "." + name + ".tarnwick-" + suffix;
}

// A page saved through a symbolic link replaces the file the link points at, so the
// link stays a link (as an editor saving through it would do).
void FollowLink(std::string& folder, std::string& name) {
    const std::string path = folder.empty() ? name : folder + "/" + name;
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) return;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return;  // a dangling link is replaced itself
    const std::string target = real.get();
    const std::size_t slash = target.rfind('/');
    folder = slash == 0 ? "/" : target.substr(0, slash);
    name = target.substr(slash + 1);
}

// Writes a new version of folder/name through `fill(fd)` and renames it into place.
template <class Fill>
void ReplaceFile(std::string folder, std::string name, Flush flush, Fill&& fill) {
    const std::string shownName = name;
    FollowLink(folder, name);
    Descriptor directory(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0) ThrowCreateError(shownName);

    struct stat old {};
    const bool exists = ::fstatat(directory.Get(), name.c_str(), &old, 0) == 0;
    if (exists) {
        // A file without any write bit is read-only for everyone, root included, as a
        // read-only attribute would be.
        if (S_ISDIR(old.st_mode) || (old.st_mode & 0222) == 0 ||
            ::faccessat(directory.Get(), name.c_str(), W_OK, AT_EACCESS) != 0)
            ThrowCreateError(shownName);
    }

    std::string temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && file.Get() < 0; ++attempt) {
        temporary = TemporaryName(name);
        file.Reset(::openat(directory.Get(), temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.Get() < 0 && errno != EEXIST) break;
    }
    if (file.Get() < 0) ThrowCreateError(shownName);

    try {
        if (exists) {
            // Root saving someone else's page leaves it theirs; should that fail, the
            // page is still written, only its owner differs.
            if (::geteuid() == 0 && ::fchown(file.Get(), old.st_uid, old.st_gid) != 0) {
            }
            ::fchmod(file.Get(), old.st_mode & 07777);
        }
        fill(file.Get());
        if (flush == Flush::ToDisk && ::fsync(file.Get()) != 0) ThrowWriteError();
        if (!file.Close()) ThrowWriteError();
        if (::renameat(directory.Get(), temporary.c_str(), directory.Get(), name.c_str()) != 0)
            ThrowCreateError(shownName);
    } catch (...) {
        file.Reset();
        ::unlinkat(directory.Get(), temporary.c_str(), 0);
        throw;
    }
    // The rename is on disk only once the folder is; a failure here loses nothing.
    if (flush == Flush::ToDisk) ::fsync(directory.Get());
}

}  // namespace

void WriteFileAtomically(const std::string& folder, const std::string& name, std::string_view bytes,
                         Flush flush) {
    ReplaceFile(folder, name, flush, [&](int fd) { WriteAll(fd, bytes.data(), bytes.size()); });
}

namespace {

// The whole content of a regular file of at most `limit` bytes; false otherwise.
bool ReadSmallFile(int fd, off_t limit, std::string& content) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > limit) return false;
    content.resize(static_cast<std::size_t>(facts.st_size));
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Whether `name` in `folder` already holds exactly the bytes of the source. Replacing a
// file by rename is the slow part of saving many pages (the file system writes back and
// frees the old blocks), and the pictures are nearly always the same as last time.
bool AlreadyHoldsSameBytes(int source, const std::string& folder, const std::string& name) {
    constexpr off_t SmallEnough = 1 << 20;
    const std::string targetPath = folder + "/" + name;
    Descriptor target(::open(targetPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    std::string sourceBytes;
    std::string targetBytes;
    const bool same = target.Get() >= 0 && ReadSmallFile(target.Get(), SmallEnough, targetBytes) &&
                      ReadSmallFile(source, SmallEnough, sourceBytes) && sourceBytes == targetBytes;
    ::lseek(source, 0, SEEK_SET);
    return same;
}

}  // namespace

bool CopyFileAtomically(const std::string& sourcePath, const std::string& folder,
                        const std::string& name, Flush flush) {
    Descriptor source(::open(sourcePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat facts {};
    if (source.Get() < 0 || ::fstat(source.Get(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return false;
    if (AlreadyHoldsSameBytes(source.Get(), folder, name)) return true;
    try {
        ReplaceFile(folder, name, flush, [&](int fd) {
            char buffer[1 << 16];
            for (;;) {
                const ssize_t got = ::read(source.Get(), buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) ThrowWriteError();
                if (got == 0) break;
                WriteAll(fd, buffer, static_cast<std::size_t>(got));
            }
        });
    } catch (const Exception&) {
        return false;
    }
    return true;
}

}  // namespace tarnwick
