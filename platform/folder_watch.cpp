#include "platform/folder_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnwick {

namespace {

// The changes that can alter a folder's page: entries coming and going, files written
// (once closed, so a file being written wakes nothing until it is complete), dates
// changed; and the watched folder's own end. IN_ONLYDIR: only a folder is ever watched.
constexpr std::uint32_t WatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                         IN_MOVE_SELF | IN_ONLYDIR;

FolderEvent::Kind KindOf(std::uint32_t mask) {
    using Kind = FolderEvent::Kind;
    if (mask & IN_Q_OVERFLOW) return Kind::Overflow;
    if (mask & IN_IGNORED) return Kind::WatchEnded;
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) return Kind::FolderGone;
    if (mask & (IN_CREATE | IN_MOVED_TO)) return Kind::Came;
    if (mask & (IN_DELETE | IN_MOVED_FROM)) return Kind::Went;
    return Kind::Changed;
}

sigset_t StopSet() {
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGINT);
    ::sigaddset(&set, SIGTERM);
    ::sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

bool IsChangeOfUnnamedFile(const FolderEvent& event, const std::string& folderPath) {
    const std::string& name = event.name;
    if (event.kind != FolderEvent::Kind::Changed || name.size() < 2 || name[0] != '#') return false;
    if (!std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    struct stat facts;
    const std::string path = folderPath + (folderPath.ends_with('/') ? "" : "/") + name;
    return ::lstat(path.c_str(), &facts) != 0 && errno == ENOENT;
}

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) error_ = errno;
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

int FolderWatch::Add(const FolderDescriptor& folder) {
    if (fd_ < 0) return -error_;
    if (!folder.IsOpen()) return -folder.Error();
    // The system's name of the open descriptor leads to the folder it is, not to what
    // the folder's path names now.
    const std::string self = "/proc/self/fd/" + std::to_string(folder.Get());
    const int watch = ::inotify_add_watch(fd_, self.c_str(), WatchedChanges);
    return watch >= 0 ? watch : -errno;
}

void FolderWatch::Remove(int watch) {
    if (fd_ >= 0) ::inotify_rm_watch(fd_, watch);
}

std::vector<FolderEvent> FolderWatch::Wait(int timeoutMs, int alsoWaitFor) {
    std::vector<FolderEvent> events;
    if (fd_ < 0) return events;
    pollfd waited[2] = {{fd_, POLLIN, 0}, {alsoWaitFor, POLLIN, 0}};
    const int ready = ::poll(waited, alsoWaitFor >= 0 ? 2 : 1, timeoutMs);
    if (ready <= 0 || !(waited[0].revents & POLLIN)) return events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            FolderEvent change;
            change.kind = KindOf(event.mask);
            change.watch = event.wd;
            if (event.len > 0) change.name = std::string(buffer + at + sizeof event);
            change.isFolder = (event.mask & IN_ISDIR) != 0;
            events.push_back(std::move(change));
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return events;
}

StopSignals::StopSignals() {
    const sigset_t stop = StopSet();
    ::pthread_sigmask(SIG_BLOCK, &stop, &oldMask_);
    fd_ = ::signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without a way to learn of them, the signals end the program as before.
    if (fd_ < 0) ::pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}

StopSignals::~StopSignals() {
    // Signals that came meanwhile are taken here, so unblocking does not end the
    // program after all.
    if (fd_ < 0) return;
    Requested();
    ::close(fd_);
    ::pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}

bool StopSignals::Requested() {
    signalfd_siginfo info;
    while (fd_ >= 0 && ::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        requested_ = true;
    return requested_;
}

}  // namespace tarnwick
