#pragma once

#include <string>
#include <string_view>

#include "platform/entry_facts.h"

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
