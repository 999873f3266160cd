#pragma once

#include <string>

#include "cli/indexer.h"
#include "cli/options.h"

namespace tarnwick {

// --watch: indexes as the options say, then keeps every page current until Ctrl+C,
// SIGTERM or SIGHUP. Every folder is watched as the walk opens it; a change of an entry
// gets its folder's page written again, a folder that comes is indexed with everything
// below it (and watched), one that goes is no longer watched, and the parent's page is
// written again either way. Changes that settle within a short while are taken
// together. Changes of hidden names (the command's temporary files among them), of the
// page and the pictures, and of excluded names change no page and wake nothing.
// Returns 0 when ended by a signal; 1 when no watch could be made or nothing is left to
// watch.
int RunWatch(const IndexOptions& options, const std::string& programFolder,
             const IndexStreams& streams, const WalkSeam& seam = {});

}  // namespace tarnwick
