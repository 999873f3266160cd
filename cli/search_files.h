#pragma once

// The search page of a tree and its parts, written into the top folder after the walk
// under the rules of the pages: only where Tarnwick wrote them before (or nothing
// stood), never through a link, each part replaced whole, an unchanged part left as it is.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/link_check.h"
#include "cli/options.h"
#include "platform/clock.h"
#include "platform/open_folder.h"
#include "search/search_data.h"

namespace tarnwick {

struct SearchFilesReport {
    std::vector<std::string> listing;  // --dry-run
    std::vector<std::string> written;  // the files written
    std::vector<std::string> removed;  // parts that no search page reads any more
    std::vector<std::string> errors;
};

// Writes the search page and the parts that changed since the last call of the index of
// the open top folder at `topPath`.
SearchFilesReport WriteSearchFiles(const FolderDescriptor& top, const std::string& topPath,
                                   const IndexOptions& options, const MonthNames& monthNames,
                                   SearchIndex& index);

// What --dry-run says of them: the search page and its parts, each with what would be
// kept (or replaced) although Tarnwick did not write it.
SearchFilesReport ListSearchFiles(const FolderDescriptor& top, const std::string& topPath,
                                  const IndexOptions& options);

// What --check says of them: the search page's own links, and the link of every file and
// folder in the parts that the search page reads, each resolved beneath the top folder.
// A search page or part that is missing, or not Tarnwick's, is itself a broken link.
std::vector<BrokenLink> CheckSearchFiles(const FolderDescriptor& top, const std::string& topPath,
                                         const IndexOptions& options);

}  // namespace tarnwick
