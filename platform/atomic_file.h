#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Whether a replaced file is flushed to disk before it takes the old one's place (one
// fsync of the file and one of its folder). A single save from the window always is; a
// tool that writes thousands of pages may flush the whole file system once at the end.
enum class Flush { ToDisk, Later };

// Replaces the file `name` inside `folder` with `bytes` so that the file is always
// either the old one or the whole new one: the bytes go to a temporary file in the same
// folder, are flushed to disk (see Flush), and the temporary file is renamed over the name.
// A file that exists and is read-only (no write permission bit, or not writable by this
// user), a folder that cannot be written, or a name taken by a folder throws
// EFCreateError(FileCreateMessage(name)); a write that does not complete throws
// EWriteError(StreamWriteMessage). On failure the old file stays as it was and no
// temporary file is left. A new file gets 0666 less the umask, a replaced one keeps its
// mode. Nothing depends on the process's current directory.
void WriteFileAtomically(const std::string& folder, const std::string& name, std::string_view bytes,
                         Flush flush = Flush::ToDisk);

// Copies the regular file `sourcePath` over the file `name` inside `folder` the same
// way. Returns false, and leaves the target as it was, when the source cannot be read
// or the target cannot be written (read-only as above).
bool CopyFileAtomically(const std::string& sourcePath, const std::string& folder,
                        const std::string& name, Flush flush = Flush::ToDisk);

}  // namespace tarnwick
