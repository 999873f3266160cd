#pragma once

#include <string>
#include <variant>
#include <vector>

#include "page/page_title.h"
#include "page/save_page.h"
#include "platform/page_encoder.h"

namespace tarnwick {

// One of several runs that share a tree's folders between them: shard `index` of
// `count`, counted from 1. One shard of one is the whole tree.
struct Shard {
    int index = 1;
    int count = 1;
};

struct IndexOptions {
    std::vector<std::string> folders;  // as given; the current directory when none
    bool recursive = false;
    bool keepOwnFiles = false;
    std::vector<std::string> excludes;  // shell wildcards on names
    bool toStdout = false;
    bool dryRun = false;
    bool check = false;
    bool force = false;  // replace the page and pictures even where they are not ours
    int jobs = 0;        // 0: the default, four per core up to 16
    bool quiet = false;
    std::string pageName = PageFileName;                            // each folder's page
    std::string titleTemplate = std::string(DefaultTitleTemplate);  // see TitleFromTemplate
    Shard shard;
    bool watch = false;                              // keep the pages current after the first run
    PageEncoding encoding = PageEncoding::ShiftJis;  // the pages' character set
    bool search = false;    // a search page for the tree, and a search box on each page
    bool sortable = false;  // a script on each page that orders its tables
};

// What the command line asks for: a run, or an answer printed at once.
struct PrintAndExit {
    std::string text;
    bool toStandardError = false;
    int exitStatus = 0;
};

// Parses the arguments (argv[0] first); folder names and patterns are kept byte for
// byte. Bad usage gives a short message with the usage line for standard error and exit
// status 2; --help and --version give their text for standard output and status 0.
std::variant<IndexOptions, PrintAndExit> ParseIndexOptions(int argc, char** argv);

// The threads a run works with at most: --jobs, or four per core up to 16 (more than the
// cores, since each waits on the disk in turn), never more than 256.
int JobsOfRun(const IndexOptions& options);

}  // namespace tarnwick
