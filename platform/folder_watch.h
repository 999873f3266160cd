#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/open_folder.h"

namespace tarnwick {

// One change in a watched folder, as the system reports it.
struct FolderEvent {
    enum class Kind {
        Came,        // an entry was made or moved in
        Went,        // an entry was removed or moved out
        Changed,     // an entry was written and closed, or its date or mode changed
        FolderGone,  // the watched folder itself was removed, moved or unmounted
        WatchEnded,  // the watch is over (removed, or its folder is gone)
        Overflow,    // the system dropped changes: anything may have changed
    };
    Kind kind = Kind::Changed;
    int watch = -1;         // the watched folder's watch (none for Overflow)
    std::string name;       // the entry's name; "" for the folder itself
    bool isFolder = false;  // the entry is a folder
};

// Whether `event` is the write of a file that had no name yet when it was written (a new
// page or picture is written unnamed and linked in once whole): the system reports its
// changes under a made-up name, "#" and the file's number, which names nothing in the
// folder at `folderPath`. A real entry of such a name is no such change.
bool IsChangeOfUnnamedFile(const FolderEvent& event, const std::string& folderPath);

// The system's change notification for folders (inotify). A watch is made on an open
// folder, never on a path, so what is watched is the folder the walk opened, whatever
// its path names meanwhile. Each watch counts against the system's limit for the user
// (fs.inotify.max_user_watches).
class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // 0, or the errno of why the system gives no notification (EMFILE: the limit of
    // instances, fs.inotify.max_user_instances, is reached).
    int Error() const { return error_; }

    // Watches the entries of an open folder; the watch (the same one for a folder
    // watched already), or -errno: -ENOSPC when the system's limit of watches is reached.
    int Add(const FolderDescriptor& folder);
    // Ends a watch; its WatchEnded still comes.
    void Remove(int watch);

    // Waits up to timeoutMs (negative: as long as it takes) until changes come or
    // `alsoWaitFor` (a descriptor, or -1) is readable; gives the changes that came.
    std::vector<FolderEvent> Wait(int timeoutMs, int alsoWaitFor);

private:
    int fd_ = -1;
    int error_ = 0;
};

// Ctrl+C (SIGINT), SIGTERM and SIGHUP taken as a request to stop at a point the program
// chooses, instead of ending it wherever it is (in the middle of writing a file). Made
// before any thread starts: the calling thread and every thread it starts afterwards
// keep them blocked until this object goes.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a stop signal is pending.
    int Descriptor() const { return fd_; }
    // Whether a stop signal came (it is taken, and remembered).
    bool Requested();

private:
    int fd_ = -1;
    bool requested_ = false;
    sigset_t oldMask_{};  // the thread's signal mask before
};

}  // namespace tarnwick
