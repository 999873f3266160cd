#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entry_facts.h"

namespace tarnwick {

// A link of a page: the `href` of an anchor, or the `src` of a picture, which must name
// a file a browser can show.
struct PageLink {
    enum class Kind { Href, Src };
    Kind kind = Kind::Href;
    std::string target;  // the name a browser asks for, relative to the page's folder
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
    std::string page;    // the page's full path
    std::string target;  // the link as the page's folder resolves it
};

// Checks the page `pageName` of an open folder (`folderPath` names it in the report):
// every href must name an existing entry and every src a file, each broken target
// reported once. "../" + pageName is checked only below the top folder of a check,
// where a parent page is expected. A page that is missing, unreadable or no regular
// file (a link) is one broken link itself.
std::vector<BrokenLink> CheckFolderPage(const FolderDescriptor& folder,
                                        const std::string& folderPath, bool belowTop,
                                        const std::string& pageName = "00_index.htm");

}  // namespace tarnwick
