/*
 * Runs the indexing command inside the test process rather than as a separate program, so a test
 * can hand a WalkSeam to the walk. Arguments are parsed as the program's argv would be, with a
 * program name put in front. Output and messages go to anonymous temporary files, which are read
 * back once the run ends. WatchHere runs the --watch form on its own thread and lets the test poll
 * its messages by file position while it runs. It ends the watch by sending SIGTERM to that thread
 * and joins it to collect the status.
 */
#include "tests/cli/index_here.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <variant>

#include "cli/options.h"
#include "cli/tree_watch.h"
#include "platform/paths.h"

namespace tarnwick::test {

namespace {

IndexOptions ParsedOptions(const std::vector<std::string>& arguments) {
    // The parser expects argv[0] to be a program name, so one is put in front and the test's
    // arguments start at argv[1].
    std::vector<std::string> argumentVector = {"tarnwick-index"};
    argumentVector.insert(argumentVector.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The char pointers point into argumentVector's strings, which must outlive the parse; data()
    // on a non-const string gives the writable char* that argv needs.
    for (std::string& argument : argumentVector) argv.push_back(argument.data());
    const auto parsed = ParseIndexOptions(static_cast<int>(argv.size()), argv.data());
    // Any other alternative of the parse result becomes an exception, so a test cannot quietly run
    // with arguments the command refused.
    if (!std::holds_alternative<IndexOptions>(parsed))
        throw std::invalid_argument("bad arguments for the command");
    return std::get<IndexOptions>(parsed);
}

std::string ReadBack(std::FILE* file) {
    std::string bytes;
    // The command wrote through this same FILE and left its position at the end, so it is rewound
    // first; the file is closed afterwards, so each FILE can be read back only once.
    std::rewind(file);
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

}  // namespace

ToolRun RunIndexHere(const std::vector<std::string>& arguments, const WalkSeam& seam,
                     const std::string& programFolder) {
    const IndexOptions options = ParsedOptions(arguments);
    std::FILE* output = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    if (output == nullptr || errors == nullptr) throw std::runtime_error("no temporary file");
    ToolRun run;
    const std::string folder =
        programFolder.empty() ? FolderOfPath(ExecutableFullName()) : programFolder;
    const IndexStreams streams{output, errors, false};
    run.status = options.watch ? RunWatch(options, folder, streams, seam)
                               : RunIndex(options, folder, streams, seam);
    run.out = ReadBack(output);
    run.err = ReadBack(errors);
    return run;
}

WatchHere::WatchHere(const std::vector<std::string>& arguments, const WalkSeam& seam) {
    std::vector<std::string> watchArguments = {"--watch"};
    watchArguments.insert(watchArguments.end(), arguments.begin(), arguments.end());
    const IndexOptions options = ParsedOptions(watchArguments);
    output_ = std::tmpfile();
    errors_ = std::tmpfile();
    if (output_ == nullptr || errors_ == nullptr) throw std::runtime_error("no temporary file");
    // The thread captures options and seam by copy, because the constructor's locals and the
    // caller's seam may be gone while the watch still runs; status_ is written here and read by
    // Stop after the join.
    watch_ = std::thread([this, options, seam] {
        status_ = RunWatch(options, FolderOfPath(ExecutableFullName()),
                           IndexStreams{output_, errors_, false}, seam);
    });
}

WatchHere::~WatchHere() {
    // Stop is called only while the thread is joinable, so a test that already called Stop is not
    // joined twice; the files are closed only after the thread has ended.
    if (watch_.joinable()) Stop();
    std::fclose(output_);
    std::fclose(errors_);
}

std::string WatchHere::Errors() const {
    // Read by position, so the watch's own writes at the end are not disturbed.
    std::string text;
    char buffer[4096];
    // Each read starts one buffer further on; after a short read, the next pread starts past the
    // end, returns 0 and ends the loop.
    for (off_t at = 0;; at += static_cast<off_t>(sizeof buffer)) {
        const ssize_t got = ::pread(::fileno(errors_), buffer, sizeof buffer, at);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

bool WatchHere::WaitFor(const std::string& part, std::size_t from) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const std::string text = Errors();
        // Only text after the first `from` bytes counts, so a test can pass an earlier
        // Errors().size() to wait for a new message rather than match an old one; the loop polls
        // every 10 ms until 60 s pass.
        if (text.size() > from && text.find(part, from) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int WatchHere::Stop() {
    ::pthread_kill(watch_.native_handle(), SIGTERM);
    watch_.join();
    return status_;
}

}  // namespace tarnwick::test
