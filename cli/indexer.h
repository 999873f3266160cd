#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// What a watch of the tree needs of the walk.
struct WalkHooks {
    // A folder is open and about to be listed: `top` is the index of its top folder (see
    // TreeIndexer::TopPath), `relative` its path from there ("/" for the top itself).
    // Called from the walk's threads.
    std::function<void(const FolderDescriptor& folder, std::size_t top, const std::string& relative,
                       const std::string& path)>
        folderOpened;
    // Asked now and then while the walk goes on; true ends it early: the folders under
    // way are finished, no other is started.
    std::function<bool()> stopRequested;
};

// A folder to index again, named by its top folder and its path from there.
struct FolderAgain {
    std::size_t top = 0;
    std::string relative;
    bool withSubfolders = false;  // every folder below as well (one that came)
};

// The command's walk: indexes (or lists, or checks) every folder asked for, in parallel,
// with the pictures copied from programFolder. Each folder is opened once, from its
// parent's descriptor without following a link (a linked folder is listed in its
// parent's page but not entered), and all its work goes through that descriptor.
// Dry-run folders, the page of --stdout and broken links go to `output`; progress (on a
// terminal), the summary line, warnings and one line per failure go to `errors`.
class TreeIndexer {
public:
    TreeIndexer(const IndexOptions& options, const std::string& programFolder,
                const IndexStreams& streams, const WalkSeam& seam = {}, WalkHooks hooks = {});
    ~TreeIndexer();
    TreeIndexer(const TreeIndexer&) = delete;
    TreeIndexer& operator=(const TreeIndexer&) = delete;

    // The run over the FOLDERs given. Returns the exit status: 0 all done, 1 some folder
    // failed or a link is broken.
    int Run();

    // After Run: indexes the folders again, each reopened from its top folder one name at
    // a time without following a link (a folder that is gone, or a link now, is skipped:
    // no write can leave the tree; a top folder let go of is skipped whole), and prints "written:
    // PAGE" for each page written unless quiet, and a line for each failure. False when something
    // failed.
    bool RunAgain(std::vector<FolderAgain> folders);

    // The top folders that Run opened, by index.
    std::size_t TopCount() const;
    const std::string& TopPath(std::size_t top) const;

    // Whether the top folder is where it was given: its path as given, opened afresh,
    // leads to the same folder (device and inode) as at the start. When it does, the
    // fresh descriptor is the one worked through from then on; when not, the top folder
    // has left the tree and is let go of.
    bool TopStillThere(std::size_t top);
    // The top folder has left the tree: nothing in it is indexed or written again.
    void LetGoOfTop(std::size_t top);

private:
    class Walk;
    std::unique_ptr<Walk> walk_;
};

// Runs the command's walk once, as the options say (--watch is RunWatch's); returns the
// exit status: 0 all done, 1 some folder failed or a link is broken.
int RunIndex(const IndexOptions& options, const std::string& programFolder,
             const IndexStreams& streams, const WalkSeam& seam = {});

}  // namespace tarnwick
