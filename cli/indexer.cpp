#include "cli/indexer.h"

#include <fnmatch.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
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

// More threads than this only wait on each other and the disk.
constexpr int MostJobs = 256;

// The file names of a page; remembers the last one asked for, which names the file
// whose date lookup failed when the page stops.
class FileNameList : public NameList {
public:
    explicit FileNameList(const std::vector<std::string>& names) : names_(names) {}
    int Count() const override { return static_cast<int>(names_.size()); }
    std::string At(int index) const override {
        last_ = index;
        return names_[static_cast<size_t>(index)];
    }
    const std::string& Last() const { return names_.at(static_cast<size_t>(last_)); }

private:
    const std::vector<std::string>& names_;
    mutable int last_ = 0;
};

// The page as the preview would hold it and Save would write it: every line + CR LF.
class PageTextSink : public LineSink {
public:
    explicit PageTextSink(size_t expectedBytes) { text.reserve(expectedBytes); }
    void Append(std::string_view line) override {
        text.append(line);
        text.append("\r\n");
    }
    std::string text;
};

// A folder to work on; `order` places it in the tree (the top folder's index, then the
// indices of the sorted subfolder names on the way down), so everything reported comes
// out in one fixed order whatever the number of jobs.
struct FolderTask {
    std::string path;
    std::vector<int> order;
    bool belowTop = false;
};

// What a folder has to report; kept only when there is something, so a large tree
// costs no memory per folder.
struct FolderOutcome {
    std::vector<int> order;
    std::string path;
    bool listed = false;  // printed by --dry-run
    std::vector<std::string> errors;
    std::vector<BrokenLink> broken;
    bool HasReport() const { return listed || !errors.empty() || !broken.empty(); }
};

bool IsExcluded(const std::string& name, const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0;
    });
}

bool IsOwnFile(const std::string& name) {
    return std::any_of(std::begin(OwnFiles), std::end(OwnFiles),
                       [&](const char* own) { return name == own; });
}

bool HasLineBreak(const ListedNames& names) {
    const auto breaks = [](const std::string& name) {
        return name.find('\n') != std::string::npos;
    };
    return std::any_of(names.subfolders.begin(), names.subfolders.end(), breaks) ||
           std::any_of(names.files.begin(), names.files.end(), breaks);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
            for (const std::string& folder : topFolders_) FlushFileSystemOf(folder);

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

    // Each FOLDER given, resolved; one that does not exist or is no folder is reported
    // at once, one given twice is indexed once.
    void QueueTopFolders() {
        std::set<std::string> seen;
        int topIndex = 0;
        for (const std::string& folder : options_.folders) {
            const int index = topIndex++;
            const std::string real = RealFolderPath(folder);
            const int error = real.empty() ? errno : FolderReadError(real) == ENOTDIR ? ENOTDIR : 0;
            if (error != 0) {
                FolderOutcome outcome;
                outcome.order = {index};
                outcome.errors.push_back(ShownPath(folder) + ": " +
                                         (error == ENOENT ? std::string("no such folder")
                                          : error == ENOTDIR
                                              ? std::string("not a folder")
                                              : "cannot be reached: " + ErrnoText(error)));
                outcomes_.push_back(std::move(outcome));
                continue;
            }
            if (!seen.insert(real).second) continue;
            queue_.push_back({real, {index}, false});
            topFolders_.push_back(real);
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
            try {
                outcome = Process(task);
            } catch (const std::exception& error) {
                // Whatever else goes wrong stays with its folder; the others go on.
                outcome.order = task.order;
                outcome.errors = {ShownPath(task.path) + ": " + error.what()};
            }
            bool last = false;
            {
                std::lock_guard lock(mutex_);
                if (outcome.HasReport()) outcomes_.push_back(std::move(outcome));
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

    FolderOutcome Process(const FolderTask& task) {
        FolderOutcome outcome;
        outcome.order = task.order;
        outcome.path = task.path;
        if (const int error = FolderReadError(task.path); error != 0) {
            outcome.errors.push_back(ShownPath(task.path) +
                                     ": cannot read the folder: " + ErrnoText(error));
            return outcome;
        }
        ListedNames names = NamesOfListing(SystemDirectory().List(task.path));
        std::erase_if(names.subfolders,
                      [&](const std::string& name) { return IsExcluded(name, options_.excludes); });
        std::erase_if(names.files, [&](const std::string& name) {
            return (!options_.keepOwnFiles && IsOwnFile(name)) ||
                   IsExcluded(name, options_.excludes);
        });
        if (options_.recursive) Descend(task, names.subfolders);

        if (options_.dryRun) {
            outcome.listed = true;
        } else if (options_.check) {
            outcome.broken = CheckFolderPage(task.path, task.belowTop);
        } else if (!WritePage(task.path, names, outcome)) {
            return outcome;
        }
        ++indexed_;
        files_ += static_cast<long long>(names.files.size());
        return outcome;
    }

    // Makes the page and saves it (or writes it to the output); false, with the reason
    // in the outcome, when that fails.
    bool WritePage(const std::string& folder, const ListedNames& names, FolderOutcome& outcome) {
        const FileNameList fileNames(names.files);
        try {
            FolderFileFacts facts(folder);
            const SystemClock clock;
            // About 400 bytes a file row, 250 a folder row.
            PageTextSink sink(4096 + names.files.size() * 400 + names.subfolders.size() * 250);
            BuildIndexPage(DefaultPageTitle(folder), VectorNames(names.subfolders), fileNames, sink,
                           {facts, clock, monthNames_});
            // A name holding a line break breaks its line; Save makes every line break of
            // the preview CR LF, and so does the command.
            if (HasLineBreak(names)) sink.text = WithCrLf(sink.text);
            if (options_.toStdout) {
                const std::string bytes = EncodePageText(sink.text);
                if (std::fwrite(bytes.data(), 1, bytes.size(), streams_.output) != bytes.size() ||
                    std::fflush(streams_.output) != 0)
                    throw Exception("cannot write to standard output");
            } else {
                // Thousands of pages are not flushed one by one; each still replaces the
                // old one by rename, so a reader never sees half a page.
                SavePage(folder, sink.text, programFolder_, Flush::Later);
            }
            return true;
        } catch (const EConvertError& error) {
            outcome.errors.push_back(
                ShownPath(folder) + ": \"" + ShownPath(fileNames.Last()) +
                "\" has no date: " + error.Message() +
                " (it was removed or cannot be reached, or it is dated before 1980 or after "
                "2107)");
        } catch (const EFCreateError& error) {
            outcome.errors.push_back(ShownPath(folder) +
                                     ": cannot write the page: " + error.Message() +
                                     " (the page or the folder may not be written)");
        } catch (const EInOutError& error) {
            outcome.errors.push_back(ShownPath(folder) +
                                     ": cannot read the folder: " + error.Message());
        } catch (const Exception& error) {
            outcome.errors.push_back(ShownPath(folder) +
                                     ": cannot write the page: " + error.Message());
        } catch (const std::bad_alloc&) {
            outcome.errors.push_back(ShownPath(folder) + ": not enough memory for the page");
        }
        return false;
    }

    class VectorNames : public NameList {
    public:
        explicit VectorNames(const std::vector<std::string>& names) : names_(names) {}
        int Count() const override { return static_cast<int>(names_.size()); }
        std::string At(int index) const override { return names_[static_cast<size_t>(index)]; }

    private:
        const std::vector<std::string>& names_;
    };

    void Descend(const FolderTask& task, const std::vector<std::string>& subfolders) {
        std::vector<FolderTask> children;
        children.reserve(subfolders.size());
        for (size_t i = 0; i < subfolders.size(); ++i) {
            std::string child = JoinPath(task.path, subfolders[i]);
            // A linked folder is listed but not entered, so a loop cannot trap the walk.
            if (IsSymbolicLink(child)) continue;
            std::vector<int> order = task.order;
            order.push_back(static_cast<int>(i));
            children.push_back({std::move(child), std::move(order), true});
        }
        if (children.empty()) return;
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
            if (outcome.listed)
                std::fprintf(streams_.output, "%s\n", ShownPath(outcome.path).c_str());
            for (const std::string& error : outcome.errors) {
                std::fprintf(streams_.errors, "tarnwick-index: %s\n", error.c_str());
                failed = true;
            }
            for (const BrokenLink& link : outcome.broken) {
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
    const MonthNames monthNames_;
    std::vector<std::string> topFolders_;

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

std::string ShownPath(std::string_view path) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        }
    }
    return shown;
}

int RunIndex(const IndexOptions& options, const std::string& programFolder,
             const IndexStreams& streams) {
    Indexer indexer(options, programFolder, streams);
    return indexer.Run();
}

}  // namespace tarnwick
