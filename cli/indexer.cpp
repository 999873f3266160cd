#include "cli/indexer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli/search_files.h"
#include "platform/open_folder.h"
#include "platform/system_clock.h"

namespace tarnwick {

namespace {

// A folder to work on; `order` places it in the tree (the top folder's index, then the
// indices of the sorted subfolder names on the way down), so everything reported comes
// out in one fixed order whatever the number of jobs. A top folder (or a folder indexed
// again) comes open; a subfolder is opened from its parent's descriptor when its turn
// comes, so the folders waiting hold no descriptor of their own.
struct FolderTask {
    std::shared_ptr<const FolderDescriptor> folder;  // a top folder
    std::shared_ptr<const FolderDescriptor> parent;  // a subfolder's parent
    std::string name;                                // a subfolder's name in its parent
    std::string path;
    std::vector<int> order;
    bool belowTop = false;
    std::size_t top = 0;   // which top folder it lies in
    std::string relative;  // its path from there, "/" for the top itself
    bool descend = true;   // its subfolders are entered (as the options say)
    bool reopen = false;   // opened again from its top (a folder indexed again)
};

// What a folder has to report; kept only when there is something, so a large tree
// costs no memory per folder.
struct FolderOutcome {
    std::vector<int> order;
    FolderReport report;
    std::string written;  // the page written, when each is announced
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

class TreeIndexer::Walk {
public:
    Walk(const IndexOptions& options, const std::string& programFolder, const IndexStreams& streams,
         const WalkSeam& seam, WalkHooks hooks)
        : options_(options),
          programFolder_(programFolder),
          streams_(streams),
          seam_(seam),
          hooks_(std::move(hooks)),
          monthNames_(SystemMonthNames()),
          settings_{options, nullptr, monthNames_, streams.output, seam.afterListing} {}

    int Run() {
        const auto started = std::chrono::steady_clock::now();
        // The pictures tell the copies of earlier runs from files of the same name that
        // are somebody's own; without them no folder could be done right.
        if (!options_.check && !options_.toStdout) {
            std::string problem;
            pictures_ = ReadProgramPictures(programFolder_, problem);
            if (!pictures_) {
                std::fprintf(streams_.errors, "tarnwick-index: %s\n", problem.c_str());
                return 1;
            }
            settings_.pictures = &*pictures_;
        }
        QueueTopFolders();
        WalkTheQueue(streams_.errorsIsTerminal && !options_.quiet && !options_.toStdout, started);
        const bool reportedFailure = Report();
        const bool failed = WriteSearch() || reportedFailure;
        FlushWrites();
        if (!options_.quiet) {
            const int folders = indexed_.load();
            const long long files = files_.load();
            std::fprintf(streams_.errors, "%d folder%s, %lld file%s, %.1f s\n", folders,
                         folders == 1 ? "" : "s", files, files == 1 ? "" : "s",
                         SecondsSince(started));
        }
        return failed ? 1 : 0;
    }

    bool RunAgain(std::vector<FolderAgain> folders) {
        if (!pictures_ && !options_.check && !options_.toStdout) return false;
        // Once each, in tree order, each with the most asked of it.
        std::sort(folders.begin(), folders.end(), [](const FolderAgain& a, const FolderAgain& b) {
            return std::tie(a.top, a.relative) < std::tie(b.top, b.relative);
        });
        for (size_t i = 1; i < folders.size();) {
            if (folders[i].top == folders[i - 1].top &&
                folders[i].relative == folders[i - 1].relative) {
                folders[i - 1].withSubfolders |= folders[i].withSubfolders;
                folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        ResetForAnotherWalk();
        announceWritten_ = !options_.quiet;
        int index = 0;
        for (const FolderAgain& again : folders) {
            if (again.top >= topFolders_.size() || topGone_[again.top]) continue;
            // Opened again when its turn comes, so the folders waiting hold no descriptor.
            FolderTask task;
            task.path = PathBelowTop(again.top, again.relative);
            task.order = {index++};
            task.belowTop = again.relative != "/";
            task.top = again.top;
            task.relative = again.relative;
            task.descend = again.withSubfolders;
            task.reopen = true;
            queue_.push_back(std::move(task));
            ++found_;
        }
        std::reverse(queue_.begin(), queue_.end());
        WalkTheQueue(false, std::chrono::steady_clock::now());
        const bool reportedFailure = Report();
        const bool failed = WriteSearch() || reportedFailure;
        FlushWrites();
        return !failed;
    }

    std::size_t TopCount() const { return topPaths_.size(); }
    const std::string& TopPath(std::size_t top) const { return topPaths_.at(top); }

    bool TopStillThere(std::size_t top) {
        if (top >= topFolders_.size() || topGone_[top]) return false;
        // Opened afresh from the path given, as at the start: a descriptor kept from then
        // still leads to the folder wherever it was moved, out of the tree included.
        auto again = std::make_shared<FolderDescriptor>(FolderDescriptor::Open(topGiven_[top]));
        const std::optional<FolderIdentity> now =
            again->IsOpen() ? IdentityOf(*again) : std::nullopt;
        if (!now || now != IdentityOf(*topFolders_[top])) {
            topGone_[top] = true;
            return false;
        }
        topFolders_[top] = std::move(again);
        return true;
    }

    void LetGoOfTop(std::size_t top) {
        if (top < topGone_.size()) topGone_[top] = true;
    }

private:
    bool Writes() const { return !options_.dryRun && !options_.check && !options_.toStdout; }

    bool InOurShard(const std::string& relative) const {
        return options_.shard.count <= 1 ||
               ShardOfFolder(relative, options_.shard.count) == options_.shard.index;
    }

    // Each FOLDER given, opened once; one that does not exist or is no folder is reported
    // at once, one given twice is indexed once.
    void QueueTopFolders() {
        int topIndex = 0;
        for (const std::string& given : options_.folders) {
            const int index = topIndex++;
            auto folder = std::make_shared<FolderDescriptor>(FolderDescriptor::Open(given));
            if (!folder->IsOpen()) {
                const int error = folder->Error();
                FolderOutcome outcome;
                outcome.order = {index};
                outcome.report.errors.push_back(
                    ShownPath(given) + ": " +
                    (error == ENOENT    ? std::string("no such folder")
                     : error == ENOTDIR ? std::string("not a folder")
                                        : "cannot read the folder: " + ErrnoText(error)));
                outcomes_.push_back(std::move(outcome));
                continue;
            }
            // A folder given twice (or under two names) is indexed once.
            if (TakeFolder(*folder, FirstReach::Top) != FirstReach::Top) continue;
            std::string path = PathOfFolder(*folder);
            if (path.empty()) path = given;
            topFolders_.push_back(folder);
            topPaths_.push_back(path);
            topGiven_.push_back(given);
            topGone_.push_back(false);
            searchIndexes_.push_back(std::make_unique<SearchIndex>());
            queue_.push_back({folder,
                              nullptr,
                              {},
                              std::move(path),
                              {index},
                              false,
                              topFolders_.size() - 1,
                              "/",
                              true});
            ++found_;
        }
        // The first folder is taken first.
        std::reverse(queue_.begin(), queue_.end());
    }

    std::string PathBelowTop(std::size_t top, const std::string& relative) const {
        return relative == "/" ? topPaths_[top] : JoinPath(topPaths_[top], relative.substr(1));
    }

    // The folder of a task at its path from its top, opened one name at a time from the
    // top's descriptor, never through a link; not open when that fails.
    std::shared_ptr<const FolderDescriptor> ReopenBelowTop(const FolderTask& task) const {
        std::shared_ptr<const FolderDescriptor> folder = topFolders_[task.top];
        std::string path = topPaths_[task.top];
        for (size_t start = 1; start < task.relative.size() && folder->IsOpen();) {
            size_t end = task.relative.find('/', start);
            if (end == std::string::npos) end = task.relative.size();
            const std::string name = task.relative.substr(start, end - start);
            path = JoinPath(path, name);
            if (seam_.beforeOpeningSubfolder) seam_.beforeOpeningSubfolder(path);
            folder = std::make_shared<const FolderDescriptor>(
                FolderDescriptor::OpenSubfolder(*folder, name));
            start = end + 1;
        }
        return folder;
    }

    // How a folder was first reached in this walk.
    enum class FirstReach { Top, Below, Again, TopAgain };

    // Takes the folder into those worked on in this walk, reached as `reach` (Top or
    // Below); says how it was reached before (Again or TopAgain) when it was, and `reach`
    // when it is new. A folder whose identity cannot be told is taken as new.
    FirstReach TakeFolder(const FolderDescriptor& folder, FirstReach reach) {
        const std::optional<FolderIdentity> identity = IdentityOf(folder);
        if (!identity) return reach;
        std::lock_guard lock(mutex_);
        const auto [found, added] =
            workedOn_.try_emplace({identity->device, identity->inode}, reach == FirstReach::Top);
        if (added) return reach;
        return found->second ? FirstReach::TopAgain : FirstReach::Again;
    }

    void ResetForAnotherWalk() {
        workedOn_.clear();
        queue_.clear();
        outcomes_.clear();
        busy_ = 0;
        finished_ = false;
        found_ = 0;
        done_ = 0;
        indexed_ = 0;
        files_ = 0;
    }

    // Works off the queue with the jobs asked for, until it is empty or a stop is asked.
    void WalkTheQueue(bool showProgress, std::chrono::steady_clock::time_point started) {
        const int jobs = JobsOfRun(options_);
        std::vector<std::thread> workers;
        if (!queue_.empty())
            for (int i = 0; i < jobs; ++i) workers.emplace_back([this] { Work(); });
        {
            std::unique_lock lock(mutex_);
            while (!finished_ && !stopped_ && !workers.empty()) {
                finishedChanged_.wait_for(lock, std::chrono::milliseconds(250));
                if (hooks_.stopRequested && !finished_) {
                    lock.unlock();
                    const bool stop = hooks_.stopRequested();
                    lock.lock();
                    if (stop) stopped_ = true;
                }
                if (showProgress && !finished_) {
                    std::fprintf(streams_.errors, "\r%d of %d folders, %lld files, %.1f s\033[K",
                                 done_, found_, files_.load(), SecondsSince(started));
                    std::fflush(streams_.errors);
                }
            }
        }
        workChanged_.notify_all();
        for (std::thread& worker : workers) worker.join();
        if (showProgress) std::fputs("\r\033[K", streams_.errors);
    }

    // Pages were saved without a flush each; one flush per file system makes them
    // durable before the command says it is done.
    void FlushWrites() {
        if (Writes())
            for (size_t top = 0; top < topFolders_.size(); ++top)
                if (!topGone_[top]) FlushFileSystemOf(*topFolders_[top]);
    }

    void Work() {
        for (;;) {
            FolderTask task;
            {
                std::unique_lock lock(mutex_);
                workChanged_.wait(lock,
                                  [this] { return !queue_.empty() || busy_ == 0 || stopped_; });
                if (queue_.empty() || stopped_) return;
                // Depth first keeps the waiting folders few.
                task = std::move(queue_.back());
                queue_.pop_back();
                ++busy_;
            }
            FolderOutcome outcome;
            outcome.order = task.order;
            try {
                outcome.report = Process(task);
            } catch (const std::exception& error) {
                // Whatever else goes wrong stays with its folder; the others go on.
                outcome.report = {};
                outcome.report.errors = {ShownPath(task.path) + ": " + error.what()};
            }
            if (outcome.report.done) {
                ++indexed_;
                files_ += outcome.report.files;
                if (announceWritten_ && Writes() && outcome.report.errors.empty())
                    outcome.written = ShownPath(JoinPath(task.path, options_.pageName));
            }
            bool last = false;
            {
                std::lock_guard lock(mutex_);
                if (outcome.report.HasReport() || !outcome.written.empty())
                    outcomes_.push_back(std::move(outcome));
                --busy_;
                ++done_;
                last = queue_.empty() && busy_ == 0;
                if (last) finished_ = true;
            }
            if (last) {
                workChanged_.notify_all();
                finishedChanged_.notify_all();
            }
        }
    }

    FolderReport Process(FolderTask& task) {
        const bool ours = InOurShard(task.relative);
        std::shared_ptr<const FolderDescriptor> folder = std::move(task.folder);
        if (task.reopen) {
            // A folder that is gone, or is a link now, has no page to keep current; its
            // parent's change says so.
            folder = ReopenBelowTop(task);
            if (!folder->IsOpen()) {
                if (options_.search) searchIndexes_[task.top]->RemoveFolderAndBelow(task.relative);
                return {};
            }
        } else if (!folder) {
            // Another shard's folder is only passed through, for its subfolders; most of
            // an archive's folders have none, and their link count says so without the
            // open and the listing, which would be most of a shard's work.
            if (!ours && HoldsNoSubfolder(*task.parent, task.name)) return {};
            if (seam_.beforeOpeningSubfolder) seam_.beforeOpeningSubfolder(task.path);
            auto opened = std::make_shared<FolderDescriptor>(
                FolderDescriptor::OpenSubfolder(*task.parent, task.name));
            task.parent.reset();
            if (!opened->IsOpen()) {
                FolderReport report;
                const int error = opened->Error();
                // A link in a folder's place (put there at any time) is not entered, so a
                // loop cannot trap the walk and no write can leave the tree. A folder of
                // another shard is that shard's to report.
                if (error == ELOOP || !ours) return report;
                // Gone, or something else in its place, since its parent was listed: the
                // tree changed under the run, which is left out as a file that vanished
                // is, not a failure.
                if (error == ENOENT || error == ENOTDIR)
                    report.warnings.push_back(ShownPath(task.path) +
                                              (error == ENOENT ? ": left out: the folder went away"
                                                               : ": left out: no longer a folder") +
                                              " while the run went on");
                else
                    report.errors.push_back(ShownPath(task.path) +
                                            ": cannot read the folder: " + ErrnoText(error));
                return report;
            }
            folder = std::move(opened);
        }
        // A folder reached again under another name (swapped with a link or moved during
        // the run, or a bind mount) is worked on once: twice at once, two writers would
        // race on its page.
        if (task.belowTop || task.reopen) {
            const FirstReach reach = TakeFolder(*folder, FirstReach::Below);
            if (reach != FirstReach::Below) {
                FolderReport report;
                if (reach == FirstReach::Again && !task.reopen && ours)
                    report.warnings.push_back(ShownPath(task.path) +
                                              ": left out: the same folder was already reached "
                                              "under another name in this run");
                return report;
            }
        }
        if (hooks_.folderOpened) hooks_.folderOpened(*folder, task.top, task.relative, task.path);
        const auto enter = [&](const std::vector<std::string>& subfolders) {
            if (task.descend) Descend(task, folder, subfolders);
        };
        if (!ours) {
            PassThroughFolder(*folder, task.path, settings_, enter);
            return {};
        }
        FolderReport report = WorkInFolder(*folder, task.path, task.relative, task.belowTop,
                                           *topFolders_[task.top], settings_, enter);
        if (report.searchLine) {
            SearchIndex& index = *searchIndexes_[task.top];
            // A folder indexed again may have lost subfolders since.
            if (task.reopen) index.KeepOnlySubfolders(task.relative, report.subfolders);
            index.SetFolder(task.relative, std::move(*report.searchLine), report.searchEntries);
            report.searchLine.reset();
        }
        report.subfolders.clear();
        return report;
    }

    // --search: writes each top folder's search page and the parts that changed, or says
    // what would be written; true when something failed.
    bool WriteSearch() {
        if (!options_.search || options_.toStdout) return false;
        bool failed = false;
        for (size_t top = 0; top < topFolders_.size(); ++top) {
            if (topGone_[top]) continue;
            if (options_.check) {
                for (const BrokenLink& link :
                     CheckSearchFiles(*topFolders_[top], topPaths_[top], options_)) {
                    std::fprintf(streams_.output, "%s: broken link: %s\n",
                                 ShownPath(link.page).c_str(), ShownPath(link.target).c_str());
                    failed = true;
                }
                continue;
            }
            const SearchFilesReport report =
                options_.dryRun ? ListSearchFiles(*topFolders_[top], topPaths_[top], options_)
                                : WriteSearchFiles(*topFolders_[top], topPaths_[top], options_,
                                                   monthNames_, *searchIndexes_[top]);
            for (const std::string& line : report.listing)
                std::fprintf(streams_.output, "%s\n", line.c_str());
            if (announceWritten_)
                for (const std::string& written : report.written)
                    std::fprintf(streams_.errors, "written: %s\n", written.c_str());
            for (const std::string& error : report.errors) {
                std::fprintf(streams_.errors, "tarnwick-index: %s\n", error.c_str());
                failed = true;
            }
        }
        if (std::fflush(streams_.output) != 0) failed = true;
        std::fflush(streams_.errors);
        return failed;
    }

    void Descend(const FolderTask& task, const std::shared_ptr<const FolderDescriptor>& folder,
                 const std::vector<std::string>& subfolders) {
        std::vector<FolderTask> children;
        children.reserve(subfolders.size());
        for (size_t i = 0; i < subfolders.size(); ++i) {
            std::vector<int> order = task.order;
            order.push_back(static_cast<int>(i));
            children.push_back({nullptr, folder, subfolders[i], JoinPath(task.path, subfolders[i]),
                                std::move(order), true, task.top,
                                RelativeOfSubfolder(task.relative, subfolders[i]), true});
        }
        {
            std::lock_guard lock(mutex_);
            found_ += static_cast<int>(children.size());
            // Reversed, so the first subfolder is taken next.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                queue_.push_back(std::move(*it));
        }
        workChanged_.notify_all();
    }

    // Prints what the folders reported, in tree order; true when anything failed.
    bool Report() {
        std::sort(outcomes_.begin(), outcomes_.end(),
                  [](const FolderOutcome& a, const FolderOutcome& b) { return a.order < b.order; });
        bool failed = false;
        for (const FolderOutcome& outcome : outcomes_) {
            const FolderReport& report = outcome.report;
            if (!outcome.written.empty())
                std::fprintf(streams_.errors, "written: %s\n", outcome.written.c_str());
            for (const std::string& line : report.listing)
                std::fprintf(streams_.output, "%s\n", line.c_str());
            for (const std::string& error : report.errors) {
                std::fprintf(streams_.errors, "tarnwick-index: %s\n", error.c_str());
                failed = true;
            }
            for (const std::string& warning : report.warnings)
                std::fprintf(streams_.errors, "tarnwick-index: warning: %s\n", warning.c_str());
            for (const BrokenLink& link : report.broken) {
                std::fprintf(streams_.output, "%s\n", BrokenLinkLine(link).c_str());
                failed = true;
            }
        }
        if (std::fflush(streams_.output) != 0) failed = true;
        std::fflush(streams_.errors);
        return failed;
    }

    const IndexOptions& options_;
    const std::string& programFolder_;
    const IndexStreams& streams_;
    const WalkSeam& seam_;
    const WalkHooks hooks_;
    const MonthNames monthNames_;
    std::optional<ProgramPictures> pictures_;
    FolderWorkSettings settings_;
    std::vector<std::shared_ptr<const FolderDescriptor>> topFolders_;
    std::vector<std::string> topPaths_;
    std::vector<std::string> topGiven_;  // as the command line gave them
    std::vector<bool> topGone_;          // moved or removed out of the tree: never written again
    std::vector<std::unique_ptr<SearchIndex>> searchIndexes_;  // by top folder
    bool announceWritten_ = false;

    std::mutex mutex_;
    std::condition_variable workChanged_;
    std::condition_variable finishedChanged_;
    std::vector<FolderTask> queue_;  // a stack: the tree is walked depth first
    std::vector<FolderOutcome> outcomes_;
    // Every folder worked on in this walk, by device and inode: whether it is a top folder.
    std::map<std::pair<dev_t, ino_t>, bool> workedOn_;
    int busy_ = 0;
    bool finished_ = false;
    bool stopped_ = false;
    int found_ = 0;
    int done_ = 0;
    std::atomic<int> indexed_{0};
    std::atomic<long long> files_{0};
};

TreeIndexer::TreeIndexer(const IndexOptions& options, const std::string& programFolder,
                         const IndexStreams& streams, const WalkSeam& seam, WalkHooks hooks)
    : walk_(std::make_unique<Walk>(options, programFolder, streams, seam, std::move(hooks))) {}

TreeIndexer::~TreeIndexer() = default;

int TreeIndexer::Run() {
    return walk_->Run();
}

bool TreeIndexer::RunAgain(std::vector<FolderAgain> folders) {
    return walk_->RunAgain(std::move(folders));
}

std::size_t TreeIndexer::TopCount() const {
    return walk_->TopCount();
}

const std::string& TreeIndexer::TopPath(std::size_t top) const {
    return walk_->TopPath(top);
}

bool TreeIndexer::TopStillThere(std::size_t top) {
    return walk_->TopStillThere(top);
}

void TreeIndexer::LetGoOfTop(std::size_t top) {
    walk_->LetGoOfTop(top);
}

int RunIndex(const IndexOptions& options, const std::string& programFolder,
             const IndexStreams& streams, const WalkSeam& seam) {
    TreeIndexer indexer(options, programFolder, streams, seam);
    return indexer.Run();
}

}  // namespace tarnwick
