#pragma once

#include <string>
#include <vector>

#include "cli/indexer.h"
#include "tests/cli/tool_run.h"

namespace tarnwick::test {

// Runs the command inside this test process (the same code as the program), so a test
// can act at the walk's seams; the pictures come from `programFolder` (by default the
// build's, beside this test program).
ToolRun RunIndexHere(const std::vector<std::string>& arguments, const WalkSeam& seam = {},
                     const std::string& programFolder = "");

}  // namespace tarnwick::test
