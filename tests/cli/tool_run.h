#pragma once

#include <cstdint>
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

// The bytes of a page that an earlier run wrote (it carries the generator line), which
// the command may replace.
std::string PageOfAnEarlierRun();

// Hands the tree below a folder (the folder included, links not followed) to "nobody".
void GiveToNobody(const std::string& folder);

// Every file below a folder (links not followed) with its bytes, by relative path.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder);

// The lines of standard error without the summary line.
std::vector<std::string> ErrorLines(const std::string& err);

// The standard error of a run with the summary's seconds blanked out.
std::string WithoutSeconds(const std::string& err);

}  // namespace tarnwick::test
