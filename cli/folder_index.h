#pragma once

// The command's work in one folder, done entirely through the folder's open descriptor:
// the walk hands each folder here once it has opened it, and takes the subfolders to
// enter from here.

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/link_check.h"
#include "cli/options.h"
#include "page/save_page.h"
#include "platform/clock.h"
#include "platform/open_folder.h"

namespace tarnwick {

// A path as printed on one line: control characters (a newline in a name) are shown as
// escapes ("\n", "\x1b"), every other byte as it is.
std::string ShownPath(std::string_view path);

// `name` inside the folder at `folderPath`.
std::string JoinPath(const std::string& folderPath, const std::string& name);

// The bytes of the program's pictures, read once for a run: what each copy beside a page
// holds, and how a copy of ours is told from a file of the same name that is not.
struct ProgramPictures {
    std::array<std::string, PagePictures.size()> bytes;  // in the order of PagePictures
    // Whether `content` is one of the pictures (a copy that an earlier run left).
    bool IsOneOf(std::string_view content) const;
};

// Reads the pictures from the program's folder; nothing, and the reason in `problem`
// (naming the file), when one cannot be read.
std::optional<ProgramPictures> ReadProgramPictures(const std::string& programFolder,
                                                   std::string& problem);

// What every folder of a run shares.
struct FolderWorkSettings {
    const IndexOptions& options;
    const ProgramPictures* pictures = nullptr;  // for writing and --dry-run
    const MonthNames& monthNames;
    std::FILE* pageOutput = stdout;  // where --stdout writes the page
    // Called once the folder is listed and before its page is made (a test's seam).
    std::function<void(const std::string& path)> afterListing;
};

// What one folder has to report, in the order it is printed.
struct FolderReport {
    bool done = false;  // indexed, listed or checked: counts in the summary
    long long files = 0;
    std::vector<std::string> listing;  // --dry-run: the folder, and what would be kept or replaced
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<BrokenLink> broken;
    // --search: the folder's line of the index, its number of files, and its subfolders
    // (so that the index forgets those that went).
    std::optional<std::string> searchLine;
    std::size_t searchEntries = 0;
    std::vector<std::string> subfolders;
    bool HasReport() const {
        return !listing.empty() || !errors.empty() || !warnings.empty() || !broken.empty();
    }
};

// Works in one open folder named `path` (`relative` from the open top folder `top` of
// the run, "/" for the top itself; --check resolves the page's links beneath `top`):
// lists it through its descriptor, removes what interrupted runs left there (when
// writing), hands the subfolders to enter to `enterSubfolders` (before the page is made,
// so they can start at once), then writes, lists or checks the folder's page as the
// options say. Files that vanish between listing and lookup are left out of the page.
// Throws only what nothing else catches.
FolderReport WorkInFolder(
    const FolderDescriptor& folder, const std::string& path, const std::string& relative,
    bool belowTop, const FolderDescriptor& top, const FolderWorkSettings& settings,
    const std::function<void(const std::vector<std::string>&)>& enterSubfolders);

// Only lists an open folder and hands its subfolders to enter to `enterSubfolders`: a
// folder of another shard, which the walk passes through to reach its own folders.
FolderReport PassThroughFolder(
    const FolderDescriptor& folder, const std::string& path, const FolderWorkSettings& settings,
    const std::function<void(const std::vector<std::string>&)>& enterSubfolders);

// The path from the top of the subfolder `name` of the folder at `relative`.
std::string RelativeOfSubfolder(const std::string& relative, const std::string& name);

// Which of `count` shards (1 to count) the folder at `relative` belongs to: a hash of
// its path's bytes, so the split stays the same wherever the tree is mounted.
int ShardOfFolder(std::string_view relative, int count);

}  // namespace tarnwick
