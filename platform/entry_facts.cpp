/*
 * Thin wrappers over POSIX calls that each answer one question about a path or folder, or flush
 * its file system. They share no state, need no order of calls and throw nothing; failure comes
 * back as false, "" or an errno, or is ignored.
 */
#include "platform/entry_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tarnwick {

bool EntryExists(const std::string& folder, const std::string& relativePath) {
    // An absolute relativePath is used as it stands and the folder is ignored; "a.txt" in "/docs"
    // becomes "/docs/a.txt".
    const std::string path = !relativePath.empty() && relativePath.front() == '/'
                                 ? relativePath
                                 : folder + "/" + relativePath;
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0;
}

bool IsSymbolicLink(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

int FolderReadError(const std::string& folder) {
    DIR* stream = ::opendir(folder.c_str());
    // The folder is opened only as a test and closed at once; nothing is read from it.
    if (stream == nullptr) return errno;
    ::closedir(stream);
    return 0;
}

std::string ErrnoText(int errnoValue) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may not be in the buffer.
    return ::strerror_r(errnoValue, buffer, sizeof buffer);
}

std::string RealFolderPath(const std::string& folder) {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    // realpath leaves errno set here, which callers read.
    if (resolved == nullptr) return "";
    std::string path(resolved);
    ::free(resolved);
    return path;
}

void FlushFileSystemOf(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is skipped silently, as is a failing syncfs.
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace tarnwick
