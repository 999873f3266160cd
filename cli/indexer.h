#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace tarnwick {

// Where the command's output goes (the page for --stdout, the folder list of --dry-run,
// broken links) and where its progress, summary and error lines go.
struct IndexStreams {
    std::FILE* output = stdout;
    std::FILE* errors = stderr;
    bool errorsIsTerminal = false;  // progress is shown only on a terminal
};

// A path as printed on one line: control characters (a newline in a name) are shown as
// escapes ("\n", "\x1b"), every other byte as it is.
std::string ShownPath(std::string_view path);

// Runs the command: indexes (or lists, or checks) every folder asked for, in parallel,
// with the pictures copied from programFolder. Dry-run folders, the page of --stdout
// and broken links go to `output`; progress (on a terminal), the summary line and one
// line per failed folder go to `errors`. Returns the exit status: 0 all done, 1 some
// folder failed or a link is broken.
int RunIndex(const IndexOptions& options, const std::string& programFolder,
             const IndexStreams& streams);

}  // namespace tarnwick
