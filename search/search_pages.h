#pragma once

// What the pages carry for a visitor's browser: the script that orders a page's tables,
// the search box of each page, and the search page itself. The scripts are the files
// under resources/web, built into the program.

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "search/search_data.h"

namespace tarnwick {

// The line added to every page by --sortable: the ordering script, inline (it works from
// file:// and needs no file beside the page), ASCII only so that it reads the same in
// either character set, given the month names of the page's dates.
std::string SortScriptLine(const MonthNames& monthNames);

// The line added to every page by --search: a search box that opens the search page of
// the top folder, from the page of the folder at `relative` ("/" the top itself).
std::string SearchFormLine(std::string_view relative, const SearchNames& names);

// The search page (UTF-8, whatever the pages' character set), for pages named `pageName`
// written by a run in `shardCount` shards, showing dates with the given month names.
std::string SearchPageText(const std::string& pageName, const SearchNames& names, int shardCount,
                           const MonthNames& monthNames);

}  // namespace tarnwick
