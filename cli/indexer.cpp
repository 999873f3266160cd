#include "cli/indexer.h"

#include <fnmatch.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "browse/listing_names.h"
#include "cli/link_check.h"
#include "page/index_page.h"
#include "page/page_title.h"
#include "page/save_page.h"
#include "platform/directory.h"
#include "platform/entry_facts.h"
#include "platform/exceptions.h"
#include "platform/file_facts_posix.h"
#include "platform/page_encoder.h"
#include "platform/system_clock.h"

namespace tarnwick {

namespace {

// The files the command itself puts into every folder.
constexpr const char* OwnFiles[] = {"00_index.htm", "logo.gif", "folder.gif", "file.gif"};

class VectorNameList : public NameList {
public:
    explicit VectorNameList(const std::vector<std::string>& names) : names_(names) {}
    int Count() const override { return static_cast<int>(names_.size()); }
    std::string At(int index) const override { return names_[static_cast<size_t>(index)]; }

private:
    const std::vector<std::string>& names_;
};

// The page as the preview would hold it and Save would write it: every line + CR LF.
class PageTextSink : public LineSink {
public:
    void Append(std::string_view line) override {
        text.append(line);
        text.append("\r\n");
    }
    std::string text;
};

// A folder to work on; `order` places it in the tree (indices of the sorted subfolder
// names on the way down), so everything reported comes out in one fixed order whatever
// the number of jobs.
struct FolderTask {
    std::string path;
    std::vector<int> order;
    bool belowTop = false;
};

struct FolderOutcome {
    std::vector<int> order;
    std::string path;
    bool listed = false;  // would get (or got) a page
    std::vector<std::string> errors;
    std::vector<BrokenLink> broken;
};

bool IsExcluded(const std::string& name, const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns)
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0) return true;
    return false;
}

bool IsOwnFile(const std::string& name) {
    return std::any_of(std::begin(OwnFiles), std::end(OwnFiles),
                       [&](const char* own) { return name == own; });
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

class Indexer {
public:
    Indexer(const IndexOptions& options, const std::string& programFolder,
            const IndexStreams& streams)
        : options_(options),
          programFolder_(programFolder),
          streams_(streams),
          monthNames_(SystemMonthNames()) {}

    int Run() {
        const auto started = std::chrono::steady_clock::now();
        int topIndex = 0;
        for (const std::string& folder : options_.folders) {
            const std::string real = RealFolderPath(folder);
            if (real.empty() || FolderReadError(real) == ENOTDIR) {
                const int error = real.empty() ? errno : ENOTDIR;
                FolderOutcome outcome;
                outcome.order = {topIndex++};
                outcome.path = folder;
                outcome.errors.push_back(folder + ": " +
                                         (error == ENOENT    ? std::string("no such folder")
                                          : error == ENOTDIR ? std::string("not a folder")
                                                             : ErrnoText(error)));
                outcomes_.push_back(std::move(outcome));
                continue;
            }
            queue_.push_back({real, {topIndex++}, false});
            ++found_;
        }

        const int jobs = options_.jobs > 0
                             ? options_.jobs
                             : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        std::vector<std::thread> workers;
        for (int i = 0; i < jobs; ++i) workers.emplace_back([this] { Work(); });
        const bool showProgress =
            streams_.errorsIsTerminal && !options_.quiet && !options_.toStdout;
        {
            std::unique_lock lock(mutex_);
            while (!finished_) {
                changed_.wait_for(lock, std::chrono::milliseconds(200));
                if (showProgress && !finished_) {
                    std::fprintf(streams_.errors, "\r%d of %d folders, %lld files, %.1f s",
                                 done_.load(), found_.load(), files_.load(), SecondsSince(started));
                    std::fflush(streams_.errors);
                }
            }
        }
        for (std::thread& worker : workers) worker.join();
        if (showProgress) std::fputs("\r\033[K", streams_.errors);

        std::sort(outcomes_.begin(), outcomes_.end(),
                  [](const FolderOutcome& a, const FolderOutcome& b) { return a.order < b.order; });
        bool failed = false;
        for (const FolderOutcome& outcome : outcomes_) {
            if (options_.dryRun && outcome.listed)
                std::fprintf(streams_.output, "%s\n", outcome.path.c_str());
            for (const std::string& error : outcome.errors) {
                std::fprintf(streams_.errors, "tarnwick-index: %s\n", error.c_str());
                failed = true;
            }
            for (const BrokenLink& link : outcome.broken) {
                std::fprintf(streams_.output, "%s: broken link: %s\n", link.page.c_str(),
                             link.target.c_str());
                failed = true;
            }
        }
        if (!options_.quiet && !options_.toStdout)
            std::fprintf(streams_.errors, "%d folders, %lld files, %.1f s\n", done_.load(),
                         files_.load(), SecondsSince(started));
        std::fflush(streams_.output);
        return failed ? 1 : 0;
    }

private:
    static double SecondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void Work() {
        for (;;) {
            FolderTask task;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty() || busy_ == 0; });
                if (queue_.empty()) return;
                // Depth first keeps the waiting folders few.
                task = std::move(queue_.back());
                queue_.pop_back();
                ++busy_;
            }
            FolderOutcome outcome = Process(task);
            {
                std::lock_guard lock(mutex_);
                outcomes_.push_back(std::move(outcome));
                --busy_;
                ++done_;
                if (queue_.empty() && busy_ == 0) finished_ = true;
            }
            changed_.notify_all();
        }
    }

    FolderOutcome Process(const FolderTask& task) {
        FolderOutcome outcome;
        outcome.order = task.order;
        outcome.path = task.path;
        if (const int error = FolderReadError(task.path); error != 0) {
            outcome.errors.push_back(task.path + ": cannot be read: " + ErrnoText(error));
            return outcome;
        }
        ListedNames names = NamesOfListing(SystemDirectory().List(task.path));
        std::erase_if(names.subfolders,
                      [&](const std::string& name) { return IsExcluded(name, options_.excludes); });
        std::erase_if(names.files, [&](const std::string& name) {
            return IsExcluded(name, options_.excludes) ||
                   (!options_.keepOwnFiles && IsOwnFile(name));
        });
        if (options_.recursive) Descend(task, names.subfolders);

        outcome.listed = true;
        if (options_.dryRun) return outcome;
        if (options_.check) {
            outcome.broken = CheckFolderPage(task.path, task.belowTop);
            return outcome;
        }
        try {
            FolderFileFacts facts(task.path);
            SystemClock clock;
            PageTextSink sink;
            const VectorNameList folderNames(names.subfolders);
            const VectorNameList fileNames(names.files);
            BuildIndexPage(DefaultPageTitle(task.path), folderNames, fileNames, sink,
                           {facts, clock, monthNames_});
            if (options_.toStdout) {
                const std::string bytes = EncodePageText(sink.text);
                std::fwrite(bytes.data(), 1, bytes.size(), streams_.output);
            } else {
                SavePage(task.path, sink.text, programFolder_);
            }
            files_ += static_cast<long long>(names.files.size());
        } catch (const EConvertError& error) {
            outcome.errors.push_back(task.path + ": " + error.Message() +
                                     " (a listed file changed while the page was made)");
        } catch (const Exception& error) {
            outcome.errors.push_back(task.path + ": " + error.Message());
        }
        return outcome;
    }

    void Descend(const FolderTask& task, const std::vector<std::string>& subfolders) {
        std::vector<FolderTask> children;
        for (size_t i = 0; i < subfolders.size(); ++i) {
            std::string child = JoinPath(task.path, subfolders[i]);
            // A linked folder is listed but not entered, so a loop cannot trap the walk.
            if (IsSymbolicLink(child)) continue;
            std::vector<int> order = task.order;
            order.push_back(static_cast<int>(i));
            children.push_back({std::move(child), std::move(order), true});
        }
        std::lock_guard lock(mutex_);
        found_ += static_cast<int>(children.size());
        // Reversed, so the first subfolder is taken next.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            queue_.push_back(std::move(*it));
        changed_.notify_all();
    }

    const IndexOptions& options_;
    const std::string& programFolder_;
    const IndexStreams& streams_;
    const MonthNames monthNames_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FolderTask> queue_;
    std::vector<FolderOutcome> outcomes_;
    int busy_ = 0;
    bool finished_ = false;
    std::atomic<int> found_{0};
    std::atomic<int> done_{0};
    std::atomic<long long> files_{0};
};

}  // namespace

int RunIndex(const IndexOptions& options, const std::string& programFolder,
             const IndexStreams& streams) {
    Indexer indexer(options, programFolder, streams);
    return indexer.Run();
}

}  // namespace tarnwick
