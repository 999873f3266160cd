#include "cli/indexer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/entry_facts.h"
#include "platform/system_clock.h"

namespace tarnwick {

namespace {

// More threads than this only wait on each other and the disk.
constexpr int MostJobs = 256;

// A folder to work on; `order` places it in the tree (the top folder's index, then the
// indices of the sorted subfolder names on the way down), so everything reported comes
// out in one fixed order whatever the number of jobs. A top folder comes open; a
// subfolder is opened from its parent's descriptor when its turn comes, so the folders
// waiting hold no descriptor of their own.
struct FolderTask {
    std::shared_ptr<const FolderDescriptor> folder;  // a top folder
    std::shared_ptr<const FolderDescriptor> parent;  // a subfolder's parent
    std::string name;                                // a subfolder's name in its parent
    std::string path;
    std::vector<int> order;
    bool belowTop = false;
};

// What a folder has to report; kept only when there is something, so a large tree
// costs no memory per folder.
struct FolderOutcome {
    std::vector<int> order;
    FolderReport report;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Indexer {
public:
    Indexer(const IndexOptions& options, const std::string& programFolder,
            const IndexStreams& streams, const WalkSeam& seam)
        : options_(options),
          programFolder_(programFolder),
          streams_(streams),
          seam_(seam),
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

        const int jobs = std::min(options_.jobs > 0 ? options_.jobs : DefaultJobs(), MostJobs);
        std::vector<std::thread> workers;
        if (!queue_.empty())
            for (int i = 0; i < jobs; ++i) workers.emplace_back([this] { Work(); });
        const bool showProgress =
            streams_.errorsIsTerminal && !options_.quiet && !options_.toStdout;
        {
            std::unique_lock lock(mutex_);
            while (!finished_ && !workers.empty()) {
                finishedChanged_.wait_for(lock, std::chrono::milliseconds(250));
                if (showProgress && !finished_) {
                    std::fprintf(streams_.errors, "\r%d of %d folders, %lld files, %.1f s\033[K",
                                 done_, found_, files_.load(), SecondsSince(started));
                    std::fflush(streams_.errors);
                }
            }
        }
        for (std::thread& worker : workers) worker.join();
        if (showProgress) std::fputs("\r\033[K", streams_.errors);
        // Pages were saved without a flush each; one flush per file system makes them
        // durable before the command says it is done.
        if (!options_.dryRun && !options_.check && !options_.toStdout)
            for (const auto& folder : topFolders_) FlushFileSystemOf(*folder);

        const bool failed = Report();
        if (!options_.quiet)
            std::fprintf(streams_.errors, "%d folders, %lld files, %.1f s\n", indexed_.load(),
                         files_.load(), SecondsSince(started));
        return failed ? 1 : 0;
    }

private:
    static int DefaultJobs() {
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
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
            if (std::any_of(topFolders_.begin(), topFolders_.end(),
                            [&](const auto& queued) { return SameFolder(*queued, *folder); }))
                continue;
            std::string path = PathOfFolder(*folder);
            if (path.empty()) path = given;
            topFolders_.push_back(folder);
            queue_.push_back({folder, nullptr, {}, std::move(path), {index}, false});
            ++found_;
        }
        // The first folder is taken first.
        std::reverse(queue_.begin(), queue_.end());
    }

    void Work() {
        for (;;) {
            FolderTask task;
            {
                std::unique_lock lock(mutex_);
                workChanged_.wait(lock, [this] { return !queue_.empty() || busy_ == 0; });
                if (queue_.empty()) return;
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
            }
            bool last = false;
            {
                std::lock_guard lock(mutex_);
                if (outcome.report.HasReport()) outcomes_.push_back(std::move(outcome));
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
        std::shared_ptr<const FolderDescriptor> folder = std::move(task.folder);
        if (!folder) {
            if (seam_.beforeOpeningSubfolder) seam_.beforeOpeningSubfolder(task.path);
            auto opened = std::make_shared<FolderDescriptor>(
                FolderDescriptor::OpenSubfolder(*task.parent, task.name));
            task.parent.reset();
            if (!opened->IsOpen()) {
                FolderReport report;
                // A link in a folder's place (put there at any time) is not entered, so a
                // loop cannot trap the walk and no write can leave the tree.
                if (opened->Error() != ELOOP)
                    report.errors.push_back(ShownPath(task.path) + ": cannot read the folder: " +
                                            ErrnoText(opened->Error()));
                return report;
            }
            folder = std::move(opened);
        }
        return WorkInFolder(
            *folder, task.path, task.belowTop, settings_,
            [&](const std::vector<std::string>& subfolders) { Descend(task, folder, subfolders); });
    }

    void Descend(const FolderTask& task, const std::shared_ptr<const FolderDescriptor>& folder,
                 const std::vector<std::string>& subfolders) {
        std::vector<FolderTask> children;
        children.reserve(subfolders.size());
        for (size_t i = 0; i < subfolders.size(); ++i) {
            std::vector<int> order = task.order;
            order.push_back(static_cast<int>(i));
            children.push_back({nullptr, folder, subfolders[i], JoinPath(task.path, subfolders[i]),
                                std::move(order), true});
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
            for (const std::string& line : report.listing)
                std::fprintf(streams_.output, "%s\n", line.c_str());
            for (const std::string& error : report.errors) {
                std::fprintf(streams_.errors, "tarnwick-index: %s\n", error.c_str());
                failed = true;
            }
            for (const std::string& warning : report.warnings)
                std::fprintf(streams_.errors, "tarnwick-index: warning: %s\n", warning.c_str());
            for (const BrokenLink& link : report.broken) {
                std::fprintf(streams_.output, "%s: broken link: %s\n", ShownPath(link.page).c_str(),
                             ShownPath(link.target).c_str());
                failed = true;
            }
        }
        if (std::fflush(streams_.output) != 0) failed = true;
        return failed;
    }

    const IndexOptions& options_;
    const std::string& programFolder_;
    const IndexStreams& streams_;
    const WalkSeam& seam_;
    const MonthNames monthNames_;
    std::optional<ProgramPictures> pictures_;
    FolderWorkSettings settings_;
    std::vector<std::shared_ptr<const FolderDescriptor>> topFolders_;

    std::mutex mutex_;
    std::condition_variable workChanged_;
    std::condition_variable finishedChanged_;
    std::vector<FolderTask> queue_;  // a stack: the tree is walked depth first
    std::vector<FolderOutcome> outcomes_;
    int busy_ = 0;
    bool finished_ = false;
    int found_ = 0;
    int done_ = 0;
    std::atomic<int> indexed_{0};
    std::atomic<long long> files_{0};
};

}  // namespace

int RunIndex(const IndexOptions& options, const std::string& programFolder,
             const IndexStreams& streams, const WalkSeam& seam) {
    Indexer indexer(options, programFolder, streams, seam);
    return indexer.Run();
}

}  // namespace tarnwick
