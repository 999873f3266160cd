#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "cli/folder_index.h"
#include "cli/options.h"

namespace tarnwick {

// Where the command's output goes (the page for --stdout, the folder list of --dry-run,
// broken links) and where its progress, summary and error lines go.
struct IndexStreams {
    std::FILE* output = stdout;
    std::FILE* errors = stderr;
    bool errorsIsTerminal = false;  // progress is shown only on a terminal
};

// The points of the walk where another user who may write the tree would act to turn
// the command against its user; a test acts there, at the worst moment, to show that
// nothing comes of it. Each gets the path of the folder concerned.
struct WalkSeam {
    // A subfolder is about to be opened (from its parent's descriptor).
    std::function<void(const std::string& path)> beforeOpeningSubfolder;
    // A folder is open and listed; its page is about to be made and written.
    std::function<void(const std::string& path)> afterListing;
};

// Runs the command: indexes (or lists, or checks) every folder asked for, in parallel,
// with the pictures copied from programFolder. Each folder is opened once, from its
// parent's descriptor without following a link (a linked folder is listed in its
// parent's page but not entered), and all its work goes through that descriptor.
// Dry-run folders, the page of --stdout and broken links go to `output`; progress (on a
// terminal), the summary line, warnings and one line per failure go to `errors`.
// Returns the exit status: 0 all done, 1 some folder failed or a link is broken.
int RunIndex(const IndexOptions& options, const std::string& programFolder,
             const IndexStreams& streams, const WalkSeam& seam = {});

}  // namespace tarnwick
