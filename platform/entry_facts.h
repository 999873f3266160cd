#pragma once

#include <string>

namespace tarnwick {

// Whether a path, relative to a folder (or absolute), names an existing entry,
// following links.
bool EntryExists(const std::string& folder, const std::string& relativePath);

// Whether the path itself is a symbolic link (not followed).
bool IsSymbolicLink(const std::string& path);

// 0 when the folder can be opened and read, else the errno of the failure.
int FolderReadError(const std::string& folder);

// The text of an errno value, in plain words ("Permission denied").
std::string ErrnoText(int errnoValue);

// The folder with every link and "." or ".." resolved; "" (and errno set) when it
// does not exist.
std::string RealFolderPath(const std::string& folder);

// Flushes everything written to the file system that holds the folder to disk. Saves
// that skipped their own flush (many pages in one run) are made durable by one call.
void FlushFileSystemOf(const std::string& folder);

// Whether standard error goes to a terminal (where progress lines make sense).
bool StandardErrorIsTerminal();

}  // namespace tarnwick
