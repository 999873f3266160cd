/*
 * Makes and removes scratch folders for tests, and runs test bodies in child processes. Each
 * TempFolder records itself in a process-wide set, guarded by a mutex, from construction until
 * destruction. RemoveLiveTempFolders uses that set to remove this process's folders when a process
 * ends by _exit and no destructor runs. WaitForExit polls a child until it ends or a deadline
 * passes, and RunUnprivileged builds on it.
 */
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace tarnwick::test {

namespace fs = std::filesystem;

namespace {

// Guards the set below, which holds the TempFolder objects not yet destroyed.
std::mutex liveMutex;
std::set<const TempFolder*>& LiveFolders() {
    static std::set<const TempFolder*> live;
    return live;
}

void RemoveFolder(const std::string& path) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::end(it);
         it.increment(error)) {
        // Adds owner permissions to every real folder first, so remove_all can delete entries
        // inside read-only fixtures; symlinked folders are left alone. Errors are kept in `error`,
        // never thrown, and the walk stops at the first one.
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path, error);
}

}  // namespace

TempFolder::TempFolder() : owner_(::getpid()) {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    // mkdtemp fills in the six X's in place, in the string's own writable buffer.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
    // Others (the unprivileged child of RunUnprivileged) may enter and read.
    ::chmod(path_.c_str(), 0755);
    // Registered only after the folder exists, so a constructor that throws leaves nothing in the
    // set.
    const std::lock_guard lock(liveMutex);
    LiveFolders().insert(this);
}

TempFolder::~TempFolder() {
    {
        const std::lock_guard lock(liveMutex);
        // Erased before removal, so RemoveLiveTempFolders cannot reach a folder whose object is
        // being destroyed.
        LiveFolders().erase(this);
    }
    RemoveFolder(path_);
}

void RemoveLiveTempFolders() {
    const std::lock_guard lock(liveMutex);
    // A forked child inherits its parent's list: the parent's folders are not its own.
    for (const TempFolder* folder : LiveFolders())
        if (folder->Owner() == ::getpid()) RemoveFolder(folder->Path());
}

std::string TempFolder::operator/(const std::string& relative) const {
    return path_ + "/" + relative;
}

void TempFolder::WriteFile(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(*this / relative, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + relative);
    out << bytes;
}

void TempFolder::WriteSizedFile(const std::string& relative, std::int64_t size) const {
    const std::string path = *this / relative;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // ftruncate extends the empty file to `size` without writing data.
    if (fd < 0 || ::ftruncate(fd, size) != 0)
        throw std::system_error(errno, std::generic_category(), "sized file " + relative);
    ::close(fd);
}

void TempFolder::MakeFolder(const std::string& relative) const {
    fs::create_directories(*this / relative);
}

void TempFolder::SetModified(const std::string& relative, std::int64_t epochSeconds) const {
    const timespec times[2] = {{static_cast<time_t>(epochSeconds), 0},
                               {static_cast<time_t>(epochSeconds), 0}};
    // Sets both the access time and the modification time; with AT_SYMLINK_NOFOLLOW a link's own
    // times change, not its target's.
    if (::utimensat(AT_FDCWD, (*this / relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::system_error(errno, std::generic_category(), "utimensat " + relative);
}

std::int64_t LocalEpoch(int year, int month, int day, int hour) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    // -1 lets mktime decide whether daylight saving applies at that hour.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

int WaitForExit(pid_t child, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        // A wait interrupted by a signal (EINTR) just polls again.
        if (ended < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return kKilledAtLimit;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunUnprivileged(const std::string& workingFolder, int (*body)(void*), void* argument) {
    const pid_t child = ::fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child == 0) {
        if (::geteuid() == 0) {
            // 65534 is "nobody" on Debian.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
        }
        // 126 and 125 tell the parent which setup step failed, apart from the body's own codes.
        if (::chdir(workingFolder.c_str()) != 0) ::_exit(125);
        ::_exit(body(argument));
    }
    // Through _exit, the child never runs destructors, so it never removes the parent's TempFolder
    // folders.
    return WaitForExit(child, std::chrono::seconds(120));
}

}  // namespace tarnwick::test
