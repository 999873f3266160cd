#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/open_folder.h"

namespace tarnwick {

// Whether a replaced file is flushed to disk before it takes the old one's place (one
// fsync of the file and one of its folder). A single save from the window always is; a
// tool that writes thousands of pages may flush the whole file system once at the end.
enum class Flush { ToDisk, Later };

// Why replacing a file failed, with the errno of the failing step.
struct ReplaceFailure {
    enum class Step {
        None,    // it was replaced
        Create,  // it may not be replaced, or no new file could be made beside it
        Write,   // the new bytes could not all be written
    };
    Step step = Step::None;
    int error = 0;
    explicit operator bool() const { return step != Step::None; }
};

// Replaces the entry `name` of an open folder with a file holding `bytes`, so that the
// name always stands for either the old entry or the whole new file: the bytes go to a
// temporary file in the same folder (see IsTemporaryNameOf), are flushed to disk (see
// Flush), and the temporary file is renamed over the name.
// - Nothing is written through a link: a link of that name is replaced by the new file
//   and what it pointed to stays untouched (as does anything else that is no regular
//   file, bar a folder, which cannot be replaced: EISDIR).
// - A regular file that is read-only (no write permission bit, or not writable by this
//   user) is not replaced (EACCES); a replaced regular file's permission bits are kept
//   (never a set-ID bit), and its owner when the process may give it (root). A new file
//   gets 0666 less the umask.
// - On failure the old entry stays as it was and no temporary file is left.
ReplaceFailure ReplaceFileAt(const FolderDescriptor& folder, const std::string& name,
                             std::string_view bytes, Flush flush = Flush::ToDisk);

// Replaces the entry `name` of an open folder as ReplaceFileAt does, with bytes that come
// in pieces, so a file of any size is never held whole. The temporary file is made when
// the first bytes differ from what is there (see below) and renamed over the name by
// Finish; a replacement not finished (abandoned, or failed) leaves the old entry as it
// was and no temporary file. The new file is made without a name (O_TMPFILE) and named
// only once it is whole: where nothing stood, under the name itself; else under a
// temporary name, locked before it has it, so that no other run ever takes a live
// temporary file for a leftover (see RemoveLeftoverTemporaryFile), and a run killed
// while writing leaves nothing. Where the file system cannot make a file without a name,
// the temporary file is made with its name, and made again should another run's
// clearing have taken it before it was locked.
//
// Given the regular file that stands under the name (opened by the caller, who judged
// it and keeps it open until Finish), the new bytes are compared with it as they come:
// when they are the same to the last byte, the file is kept as it is, with no new file
// and no rename (replacing a file by rename makes the file system write it back, the
// slowest part of re-saving many pages that mostly did not change). It is still refused
// when it is read-only, as a replacement would be.
class FileReplacement {
public:
    // What the caller found under the name: nothing (a folder's listing showed none), or
    // it does not know and the name is looked at first, as ReplaceFileAt does.
    enum class Found { Unknown, Nothing };
    FileReplacement(const FolderDescriptor& folder, std::string name, Flush flush,
                    Found found = Found::Unknown);
    // Replaces `existing`, the regular file that stands under the name.
    FileReplacement(const FolderDescriptor& folder, std::string name, Flush flush,
                    const RegularFile& existing);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Adds the next bytes; false once the replacement failed (Finish says why), after
    // which nothing more is written.
    bool Write(std::string_view bytes);
    // Whether it failed already (the name cannot be replaced): no bytes need be made.
    bool HasFailed() const { return static_cast<bool>(failure_); }
    // Puts the new file in place of the name, or keeps the existing one that holds the
    // same bytes; the failure, if any, with the old entry left as it was.
    ReplaceFailure Finish();
    // After Finish: whether the existing file held the new bytes and was kept.
    bool KeptUnchanged() const { return keptUnchanged_; }

private:
    bool CanNameAFile();
    void CheckExisting(const struct stat& facts);
    bool StartTemporaryFile();
    bool CreateTemporaryFile();
    bool CreateNamedTemporaryFile();
    void KeepOwnerAndMode();
    bool WriteToTemporaryFile(std::string_view bytes);
    bool LinkAnonymousFile(const std::string& name);
    bool NameAnonymousFile();
    bool MoveToNamedTemporaryFile();
    void Fail(ReplaceFailure::Step step, int error);

    const FolderDescriptor& folder_;
    const std::string name_;
    const Flush flush_;
    const RegularFile* existing_ = nullptr;  // compared with while `comparing_`
    struct stat old_ {};
    bool replacesRegularFile_ = false;
    bool comparing_ = false;
    bool existingGrew_ = false;
    std::uint64_t compared_ = 0;  // bytes found the same so far
    std::string oldBytes_;        // the existing file's bytes being compared, room kept
    bool newFile_ = false;        // nothing stood under the name
    bool anonymous_ = false;      // the new file has no name yet
    std::uint64_t written_ = 0;   // bytes in the new file
    std::string temporary_;
    int file_ = -1;
    int lockHolder_ = -1;
    ReplaceFailure failure_;
    bool keptUnchanged_ = false;
};

// ReplaceFileAt for a folder named by its path, opened once. A folder that cannot be
// opened, or a file that may not be replaced, throws EFCreateError(FileCreateMessage(
// name)); a write that does not complete throws EWriteError(StreamWriteMessage).
void WriteFileAtomically(const std::string& folder, const std::string& name, std::string_view bytes,
                         Flush flush = Flush::ToDisk);
// The same for an open folder.
void WriteFileAtomically(const FolderDescriptor& folder, const std::string& name,
                         std::string_view bytes, Flush flush = Flush::ToDisk);

// Copies the regular file `sourcePath` over the entry `name` of an open folder as
// ReplaceFileAt does; a target that already holds exactly those bytes is left as it
// is. Returns false, and leaves the target as it was, when the source cannot be read or
// the target cannot be written.
bool CopyFileAtomically(const std::string& sourcePath, const FolderDescriptor& folder,
                        const std::string& name, Flush flush = Flush::ToDisk);

// Whether `candidate` is a name of the temporary files that replacing `name` makes:
// "." + name + ".tarnwick-" + twelve lower-case hex digits.
bool IsTemporaryNameOf(std::string_view candidate, std::string_view name);

// Removes the temporary file `temporaryName` that an interrupted run left in the
// folder: only when it is a regular file (not a link) owned by this process's user,
// and no live writer holds it (each writer locks its temporary file until it is
// renamed). Returns whether it was removed.
bool RemoveLeftoverTemporaryFile(const FolderDescriptor& folder, const std::string& temporaryName);

}  // namespace tarnwick
