#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Every relative link (href without a scheme) of a page's saved bytes, as the name a
// browser asks for relative to the page's folder: the page read as Shift-JIS, character
// references and the four entities undone, a fragment or query cut off, then percent
// escapes undone.
std::vector<std::string> RelativeLinksOfPage(std::string_view pageBytes);

struct BrokenLink {
    std::string page;    // the page's full path
    std::string target;  // the link as the page's folder resolves it
};

// Checks the page "00_index.htm" of a folder: every relative link must name an existing
// entry. "../00_index.htm" is checked only below the top folder of a check, where a
// parent page is expected. A missing or unreadable page is one broken link itself.
std::vector<BrokenLink> CheckFolderPage(const std::string& folder, bool belowTop);

}  // namespace tarnwick
