#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick::test {

// What one run of tarnwick-index gave.
struct ToolRun {
    int status = -1;  // the exit status, or 128 + the signal
    std::string out;
    std::string err;
};

enum class As { Caller, Nobody };

// Runs the built tarnwick-index (beside this test program) with the arguments, in the
// working folder, its output captured. As::Nobody gives up root first (user and group
// 65534), so permission bits bind. A file size limit (bytes, -1 for none) kills the run
// with SIGXFSZ at the first write past it, as a run killed in the middle of a save.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& workingFolder,
                As as = As::Caller, std::int64_t fileSizeLimit = -1);

// A run of the built tarnwick-index that goes on while the test acts (--watch), its
// standard error read as it comes. `wrapper`, when given, is a program and its first
// arguments that start the command (which follows as further arguments), as
// {"unshare", ...} does. Killed, if still running, when the object goes.
class RunningTool {
public:
    RunningTool(const std::vector<std::string>& arguments, const std::string& workingFolder,
                const std::vector<std::string>& wrapper = {});
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    // Reads standard error until what came holds for `ready`, or the run ends, or
    // `limit` has passed; whether it held.
    bool WaitFor(const std::function<bool(const std::string& err)>& ready,
                 std::chrono::seconds limit = std::chrono::seconds(60));
    // Standard error as far as it came.
    const std::string& Err() const { return err_; }
    void Signal(int signal) const;
    // Waits for the end (at most `limit`, then kills it): status, output and error.
    ToolRun Wait(std::chrono::seconds limit = std::chrono::seconds(60));

private:
    bool ReadSome(int timeoutMs);

    pid_t child_ = -1;
    int errPipe_ = -1;
    int outFile_ = -1;
    std::string err_;
    int status_ = -1;
};

// A wrapper for RunningTool that runs the command under a limit of its address space
// (bytes). The checked build's address sanitizer maps terabytes of shadow memory at
// start, which no such limit lets through: there the command runs without one, and the
// normal build holds the limit.
std::vector<std::string> AddressSpaceCap(unsigned long bytes);

// The bytes of a page that an earlier run wrote (it carries the generator line), which
// the command may replace.
std::string PageOfAnEarlierRun();

// Hands the tree below a folder (the folder included, links not followed) to "nobody".
void GiveToNobody(const std::string& folder);

// Every file below a folder (links not followed) with its bytes, by relative path.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder);

// The number of folders that the summary line of standard error counts, or -1.
int SummaryFolders(const std::string& err);

// The lines of standard error without the summary line.
std::vector<std::string> ErrorLines(const std::string& err);

// The standard error of a run with the summary's seconds blanked out.
std::string WithoutSeconds(const std::string& err);

}  // namespace tarnwick::test
