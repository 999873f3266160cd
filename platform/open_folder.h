#pragma once

// An open folder and what the program does through it: opening subfolders without
// following links, telling what stands under a name, resolving a path beneath it, and
// reading its regular files; with the errno text and terminal test of the command's
// messages.

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/directory.h"

namespace tarnwick {

// An open folder that the program works in. Every listing, lookup, read and write of
// its entries goes through this descriptor, never through the folder's path again, so
// renaming the folder or putting a link in its place meanwhile cannot send any of them
// elsewhere. Holds the errno of the failure when the folder could not be opened.
class FolderDescriptor {
public:
    FolderDescriptor() = default;
    ~FolderDescriptor();
    FolderDescriptor(FolderDescriptor&& other) noexcept;
    FolderDescriptor& operator=(FolderDescriptor&& other) noexcept;
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;

    // A folder named by a path, links on the way followed: the path is the caller's own
    // choice (a folder given on the command line, the window's current folder).
    static FolderDescriptor Open(const std::string& path);
    // The subfolder `name` (one name, no "/") of an open folder; a link in its place is
    // not followed and gives ELOOP, anything else that is no folder ENOTDIR.
    static FolderDescriptor OpenSubfolder(const FolderDescriptor& parent, const std::string& name);

    bool IsOpen() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = EBADF;
};

// The folder's full path as the system resolves it now (every link and "." or ".."
// resolved); "" when it cannot say.
std::string PathOfFolder(const FolderDescriptor& folder);

// What tells one folder from every other on the machine, whatever names it has now: its
// device and inode.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// The identity of an open folder; nothing when the system cannot say.
std::optional<FolderIdentity> IdentityOf(const FolderDescriptor& folder);

// Whether the subfolder `name` of an open folder surely holds no folder of its own, told
// by its link count ("." and each subfolder's "..") without opening or listing it. The
// count is trusted only on file systems known to keep it, and only for a folder on its
// parent's own file system: btrfs counts no subfolders, CIFS and NFS may give 2 for any
// folder, and a mount point is another file system. False whenever it cannot be sure.
bool HoldsNoSubfolder(const FolderDescriptor& parent, const std::string& name);

// Whether a file system, by its statfs magic number, counts a folder's subfolders in its
// link count.
bool FileSystemCountsSubfolders(long magic);

// What stands under a name of a folder, the name itself looked at: a link is a link.
enum class StandingKind { Missing, File, Folder, Link, Other };

// The kind of entry `name` in the folder, not following a link; Missing also when it
// cannot be looked up (errno set).
StandingKind StandingKindAt(const FolderDescriptor& folder, const std::string& name);

// What a relative path (or an absolute one, which stands for itself) names from the
// folder, links followed as a browser's server follows them; nothing when it names no
// entry. A path holding a NUL byte names nothing.
std::optional<EntryKind> EntryKindAt(const FolderDescriptor& folder, const std::string& path);

// What a path relative to a top folder names when every link on the way is followed as
// long as it stays beneath that folder, as a web server whose root is the top folder
// serves it. `Leaves` when the path or a link on the way leads out of the top folder
// (an absolute link, or ".." above it); `Missing` when it names nothing there.
enum class BeneathKind { Missing, File, Folder, Other, Leaves };
BeneathKind KindBeneath(const FolderDescriptor& top, const std::string& path);

// KindBeneath for many paths of one top folder, most of them in the same folder as the
// path before: that folder is resolved once, and an entry in it that is no link is known
// by one look at its name. Anything else is resolved whole, as KindBeneath does.
class KindsBeneath {
public:
    explicit KindsBeneath(const FolderDescriptor& top) : top_(top) {}
    ~KindsBeneath();
    KindsBeneath(const KindsBeneath&) = delete;
    KindsBeneath& operator=(const KindsBeneath&) = delete;

    BeneathKind Of(const std::string& path);

private:
    const FolderDescriptor& top_;
    bool resolved_ = false;
    std::string folder_;  // the folder of the last path; empty for the top itself
    int folderFd_ = -1;   // that folder, when it was resolved beneath the top
};

// A regular file of an open folder, opened for reading: without following a link, without
// blocking (a FIFO never hangs the open) and kept only when the open file is a regular
// one, so its facts and bytes are those of the file itself, whatever the name stands for
// later. Opening a device may act on it: the caller looks first (the folder's listing, or
// StandingKindAt) and opens only what was a regular file.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // The entry `name` of the folder; when it cannot be opened, Error() says why: ELOOP
    // for a link, EISDIR for a folder, EINVAL for anything else that is no regular file,
    // or the errno of the failure (ENOENT when it is gone).
    static RegularFile OpenAt(const FolderDescriptor& folder, const std::string& name);

    bool IsOpen() const { return fd_ >= 0; }
    int Error() const { return error_; }
    int Get() const { return fd_; }
    // The file's facts when it was opened (size, mode, owner).
    const struct stat& Facts() const { return facts_; }

    // At most `most` bytes from `offset` (fewer at the end of the file); nothing, with
    // errno set, when the read fails.
    std::optional<std::string> ReadAt(std::uint64_t offset, std::size_t most) const;
    // The same into `into`, whose room is kept from call to call: a caller reading a large
    // file piece by piece then neither allocates nor touches fresh memory for each piece.
    bool ReadAt(std::uint64_t offset, std::size_t most, std::string& into) const;

private:
    int fd_ = -1;
    int error_ = EBADF;
    struct stat facts_ {};
};

// Removes the entry `name` of the folder while it is still `file` (opened from it, and
// judged by the caller), never a link or another file put in its place since; false,
// with errno set, when it is not that file any more or cannot be removed.
bool RemoveRegularFileAt(const FolderDescriptor& folder, const std::string& name,
                         const RegularFile& file);

// At most `most` bytes from the start of the regular file `name` in the folder, opened
// without following a link and without blocking (a FIFO never hangs the read); nothing,
// with errno set, when it is no regular file (ELOOP for a link, EISDIR for a folder,
// EINVAL for anything else) or cannot be read.
std::optional<std::string> ReadRegularFileAt(const FolderDescriptor& folder,
                                             const std::string& name, std::size_t most);

// At most `most` bytes from the start of the regular file at `path`, links followed (for
// the program's own files, which a package may place as links); nothing, with errno
// set, when it is no regular file or cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t most);

// The text of an errno value, in plain English words ("Permission denied") whatever the
// locale.
std::string ErrnoText(int errnoValue);

// Flushes everything written to the file system that holds the folder to disk. Saves
// that skipped their own flush (many pages in one run) are made durable by one call.
void FlushFileSystemOf(const FolderDescriptor& folder);

// Whether standard error goes to a terminal (where progress lines make sense).
bool StandardErrorIsTerminal();

}  // namespace tarnwick
