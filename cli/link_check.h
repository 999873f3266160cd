#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/open_folder.h"

namespace tarnwick {

// A link of a page: the `href` of an anchor, or the `src` of a picture, which must name
// a file a browser can show.
struct PageLink {
    enum class Kind { Href, Src };
    Kind kind = Kind::Href;
    std::string target;    // the name a browser asks for, relative to the page's folder
    bool tooLong = false;  // cut short, longer than any name: it names nothing
};

// How a browser turns an attribute value (character references already undone) into
// the name it asks for relative to the page's folder: blanks and control characters at
// the ends stripped, tabs and line breaks inside dropped, "\" read as "/", a fragment or
// query cut off, then percent escapes undone to bytes. Nothing for a link with a scheme
// ("http:", "mailto:") or one that names the page itself.
std::optional<std::string> BrowserTarget(std::string_view attributeValue);

// Every relative link of a page's saved bytes: the page read as UTF-8 when its head
// declares "charset=utf-8", as Shift-JIS otherwise, each tag's
// `href` and `src` attributes (quoted or not, any letter case) taken as a browser takes
// them, in page order.
std::vector<PageLink> LinksOfPage(std::string_view pageBytes);

// The targets of LinksOfPage, hrefs and srcs alike.
std::vector<std::string> RelativeLinksOfPage(std::string_view pageBytes);

struct BrokenLink {
    enum class Problem {
        Missing,        // the link names no entry
        NotAFile,       // a picture's link names something else than a file
        FolderForPage,  // the link names a page, and a folder stands there
        NoPage,         // the page itself is missing
        PageUnread,     // the page cannot be read as one (a link stands there, ...)
        LeavesTree,     // the link, or a link on its way, leads out of the checked tree
        Oversized,      // the page is larger than any page of its folder could be
    };
    std::string page;    // the page's full path
    std::string target;  // the link as the page's folder resolves it
    Problem problem = Problem::Missing;
    bool picture = false;       // the link is a picture's src
    int error = 0;              // why a page is unread (an errno value)
    std::uint64_t size = 0;     // an oversized page's size
    std::uint64_t largest = 0;  // and the most a page of its folder could be
};

// The line --check prints for a broken link: which page links where, and what is wrong
// with the target, names shown as the other messages show them.
std::string BrokenLinkLine(const BrokenLink& link);

// Where a checked page lies: the top folder of the check, and the page's folder from there
// ("/" for the top itself).
struct CheckedTree {
    const FolderDescriptor* top = nullptr;  // none: the page's folder is the top
    std::string relative = "/";
    // The most bytes a page of the folder could have, had the program written it: a
    // larger page is reported, and read no further.
    std::uint64_t largestPage = std::numeric_limits<std::uint64_t>::max();
};

// What a page's link names in a published tree: the link's "." and ".." steps taken by
// name as a browser takes them, from the folder at `relative` below the top folder, then
// every symbolic link on the way followed only while it stays beneath the top, as a web
// server whose root is the top folder serves it. Leaves for a link that steps above the
// top folder, names an absolute path, or passes a symbolic link that leads out.
BeneathKind LinkedKind(const FolderDescriptor& top, const std::string& relative,
                       const std::string& target);
// The same through `kinds`, for many links of one top folder.
BeneathKind LinkedKind(KindsBeneath& kinds, const std::string& relative, const std::string& target);

// Checks the page `pageName` of an open folder (`folderPath` names it in the report):
// every href must name an existing entry and every src a file, each resolved beneath the
// top folder of `tree` (LinkedKind) and each broken target reported once. An href that names a page
// (its last part is pageName) must not land on a folder of that name: a server would serve that
// folder's own page instead. "../" + pageName is checked only below the top folder of a check,
// where a parent page is expected. A page that is missing, unreadable or no regular file (a link)
// is one broken link itself. The page is read a piece at a time, in memory of a fixed size
// whatever its length.
std::vector<BrokenLink> CheckFolderPage(const FolderDescriptor& folder,
                                        const std::string& folderPath, bool belowTop,
                                        const std::string& pageName = "00_index.htm",
                                        const CheckedTree& tree = {});

}  // namespace tarnwick
