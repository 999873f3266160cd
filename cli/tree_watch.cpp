#include "cli/tree_watch.h"

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "cli/watched_folders.h"
#include "platform/open_folder.h"
#include "platform/folder_watch.h"

namespace tarnwick {

namespace {

using Clock = BurstTimer::Clock;

class TreeWatch {
public:
    TreeWatch(const IndexOptions& options, const std::string& programFolder,
              const IndexStreams& streams, const WalkSeam& seam)
        : options_(options),
          streams_(streams),
          indexer_(options, programFolder, streams, seam,
                   WalkHooks{[this](const FolderDescriptor& folder, std::size_t top,
                                    const std::string& relative, const std::string& path) {
                                 Watch(folder, top, relative, path);
                             },
                             [this] { return stop_.Requested(); }}) {}

    int Run() {
        if (watch_.Error() != 0) {
            std::fprintf(streams_.errors, "tarnwick-index: cannot watch for changes: %s%s\n",
                         ErrnoText(watch_.Error()).c_str(),
                         watch_.Error() == EMFILE ? " (the system's limit of inotify instances, "
                                                    "fs.inotify.max_user_instances, is reached)"
                                                  : "");
            return 1;
        }
        const int status = indexer_.Run();
        if (stop_.Requested()) return 0;
        ReportUnwatched();
        if (watched_.Size() == 0) {
            if (indexer_.TopCount() > 0)
                std::fprintf(streams_.errors, "tarnwick-index: no folder could be watched\n");
            return status != 0 ? status : 1;
        }
        if (!options_.quiet) {
            std::fprintf(streams_.errors, "watching %zu folder%s; Ctrl+C ends\n", watched_.Size(),
                         watched_.Size() == 1 ? "" : "s");
            std::fflush(streams_.errors);
        }
        return KeepCurrent();
    }

private:
    // Folders that could not be watched, by the reason.
    struct Unwatched {
        std::string first;
        int count = 0;
    };

    // Called from the walk's threads for every folder it opens.
    void Watch(const FolderDescriptor& folder, std::size_t top, const std::string& relative,
               const std::string& path) {
        const int watch = watch_.Add(folder);
        std::lock_guard lock(mutex_);
        if (watch >= 0) {
            watched_.Set(watch, {top, relative});
            return;
        }
        Unwatched& unwatched = unwatched_[-watch];
        if (unwatched.count++ == 0) unwatched.first = path;
    }

    // One line for each reason that folders went unwatched since the last report.
    void ReportUnwatched() {
        std::lock_guard lock(mutex_);
        for (const auto& [error, unwatched] : unwatched_) {
            const std::string more =
                unwatched.count > 1
                    ? " and " + std::to_string(unwatched.count - 1) + " more folders"
                    : std::string();
            if (error == ENOSPC)
                std::fprintf(streams_.errors,
                             "tarnwick-index: warning: %s%s: not watched: the system's limit "
                             "of inotify watches (fs.inotify.max_user_watches) is reached; "
                             "their pages are written but not kept current\n",
                             ShownPath(unwatched.first).c_str(), more.c_str());
            else
                std::fprintf(streams_.errors,
                             "tarnwick-index: warning: %s%s: not watched: %s; their pages are "
                             "written but not kept current\n",
                             ShownPath(unwatched.first).c_str(), more.c_str(),
                             ErrnoText(error).c_str());
        }
        unwatched_.clear();
        std::fflush(streams_.errors);
    }

    int KeepCurrent() {
        PendingFolders pending;
        BurstTimer burst;
        for (;;) {
            int timeout = -1;
            if (!pending.empty())
                timeout = static_cast<int>(std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(burst.Due() -
                                                                             Clock::now())
                           .count()));
            const std::vector<FolderEvent> events = watch_.Wait(timeout, stop_.Descriptor());
            if (stop_.Requested()) return 0;
            for (const FolderEvent& event : events)
                if (Take(event, pending))
                    burst.Take(Clock::now(), event.kind == FolderEvent::Kind::Went ||
                                                 event.kind == FolderEvent::Kind::FolderGone);
            if (watched_.Size() == 0 && pending.empty()) {
                std::fprintf(streams_.errors, "tarnwick-index: nothing is left to watch\n");
                return 1;
            }
            if (pending.empty()) {
                burst.Close();
                continue;
            }
            if (Clock::now() < burst.Due()) continue;
            // A top folder moved away may not have told of it yet (or its news was lost
            // in an overflow): each is checked to be where it was given before anything
            // in it is written.
            std::vector<std::size_t> tops;
            for (const auto& entry : pending)
                if (tops.empty() || tops.back() != entry.first.first)
                    tops.push_back(entry.first.first);
            for (const std::size_t top : tops)
                if (!indexer_.TopStillThere(top)) LetGo(top, pending);
            std::vector<FolderAgain> folders;
            for (const auto& [place, withSubfolders] : pending)
                folders.push_back({place.first, place.second, withSubfolders});
            pending.clear();
            burst.Close();
            indexer_.RunAgain(std::move(folders));
            if (stop_.Requested()) return 0;
            ReportUnwatched();
        }
    }

    // Whether a change of the entry `name` can alter a page.
    bool Matters(const FolderEvent& event) const {
        const std::string& name = event.name;
        if (name.empty() || name[0] == '.') return false;
        for (const std::string& pattern : options_.excludes)
            if (::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0) return false;
        if (event.isFolder) return event.kind != FolderEvent::Kind::Changed;
        // The command's own writes: the page and the pictures (their temporary files
        // are hidden).
        if (name == options_.pageName) return false;
        return std::none_of(PagePictures.begin(), PagePictures.end(),
                            [&](const PagePicture& picture) { return name == picture.copy; });
    }

    // The path of a watched folder, from its tree's top as given.
    std::string FolderPath(std::size_t top, const std::string& relative) const {
        const std::string& topPath = indexer_.TopPath(top);
        if (relative == "/") return topPath;
        return topPath.ends_with('/') ? topPath + relative.substr(1) : topPath + relative;
    }

    // Takes a change into the folders waiting; whether it concerns a page.
    bool Take(const FolderEvent& event, PendingFolders& pending) {
        using Kind = FolderEvent::Kind;
        if (event.kind == Kind::Overflow) {
            // Changes were lost: every tree still kept current is indexed again, each
            // from its top folder's path as given (see KeepCurrent).
            for (std::size_t top = 0; top < indexer_.TopCount(); ++top)
                if (!gone_.contains(top)) pending[{top, "/"}] = options_.recursive;
            return true;
        }
        std::unique_lock lock(mutex_);
        const Place* found = watched_.Find(event.watch);
        if (found == nullptr) return false;
        const Place place = *found;
        if (event.kind == Kind::WatchEnded) {
            watched_.Erase(event.watch);
            return false;
        }
        lock.unlock();
        const auto [top, relative] = place;
        if (event.kind == Kind::FolderGone) {
            // Below the top, the parent's change tells of it.
            if (relative != "/") return false;
            LetGo(top, pending);
            return true;
        }
        if (!Matters(event)) return false;
        if (IsChangeOfUnnamedFile(event, FolderPath(top, relative))) return false;
        pending.try_emplace(place, false);
        if (!event.isFolder || !options_.recursive) return true;
        const std::string subfolder = RelativeOfSubfolder(relative, event.name);
        if (event.kind == Kind::Came) {
            pending[{top, subfolder}] = true;
        } else {
            Forget(top, subfolder, pending);
        }
        return true;
    }

    // A top folder that left the tree (moved or removed): said once, and nothing in it is
    // watched or written again, whatever comes later.
    void LetGo(std::size_t top, PendingFolders& pending) {
        Forget(top, "/", pending);
        indexer_.LetGoOfTop(top);
        if (!gone_.insert(top).second) return;
        std::fprintf(streams_.errors,
                     "tarnwick-index: %s: the folder was moved or removed; its pages are "
                     "no longer kept current\n",
                     ShownPath(indexer_.TopPath(top)).c_str());
        std::fflush(streams_.errors);
    }

    // A folder that went: no watch or pending page of it or below it is kept.
    void Forget(std::size_t top, const std::string& folder, PendingFolders& pending) {
        ForgetBelowOrAt(pending, top, folder);
        std::lock_guard lock(mutex_);
        for (const int watch : watched_.TakeBelowOrAt(top, folder)) watch_.Remove(watch);
    }

    const IndexOptions& options_;
    const IndexStreams& streams_;
    // Before the walk starts a thread, so that every one of them keeps the signals blocked.
    StopSignals stop_;
    FolderWatch watch_;
    std::mutex mutex_;
    WatchedFolders watched_;
    std::map<int, Unwatched> unwatched_;
    std::set<std::size_t> gone_;  // top folders let go of
    TreeIndexer indexer_;
};

}  // namespace

int RunWatch(const IndexOptions& options, const std::string& programFolder,
             const IndexStreams& streams, const WalkSeam& seam) {
    TreeWatch watch(options, programFolder, streams, seam);
    return watch.Run();
}

}  // namespace tarnwick
