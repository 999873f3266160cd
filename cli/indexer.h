#pragma once

#include <cstdio>
#include <string>

#include "cli/options.h"

namespace tarnwick {

// Where the command's output goes (the page for --stdout, the folder list of --dry-run,
// broken links) and where its progress, summary and error lines go.
struct IndexStreams {
    std::FILE* output = stdout;
    std::FILE* errors = stderr;
    bool errorsIsTerminal = false;  // progress is shown only on a terminal
};

// Runs the command: indexes (or lists, or checks) every folder asked for, in parallel,
// with the pictures copied from programFolder. Returns the exit status: 0 all done,
// 1 some folder failed or a link is broken.
int RunIndex(const IndexOptions& options, const std::string& programFolder,
             const IndexStreams& streams);

}  // namespace tarnwick
