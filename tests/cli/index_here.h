#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/indexer.h"
#include "tests/cli/tool_run.h"

namespace tarnwick::test {

// Runs the command inside this test process (the same code as the program), so a test
// can act at the walk's seams; the pictures come from `programFolder` (by default the
// build's, beside this test program).
ToolRun RunIndexHere(const std::vector<std::string>& arguments, const WalkSeam& seam = {},
                     const std::string& programFolder = "");

// A --watch run of the command in a thread of this test process, acting at the walk's
// seams, whose messages can be read while it runs.
class WatchHere {
public:
    // `arguments` follow "--watch".
    explicit WatchHere(const std::vector<std::string>& arguments, const WalkSeam& seam = {});
    WatchHere(const WatchHere&) = delete;
    WatchHere& operator=(const WatchHere&) = delete;
    ~WatchHere();

    // Every message written so far.
    std::string Errors() const;
    // Whether `part` shows in the messages written after their first `from` bytes within
    // a minute.
    bool WaitFor(const std::string& part, std::size_t from = 0) const;
    // Ends the watch as SIGTERM ends it, and gives its exit status.
    int Stop();

private:
    std::FILE* output_ = nullptr;
    std::FILE* errors_ = nullptr;
    std::atomic<int> status_{-1};
    std::thread watch_;
};

}  // namespace tarnwick::test
