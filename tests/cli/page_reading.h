#pragma once

#include <string>
#include <vector>

namespace tarnwick::test {

// A saved page read as a strict reader would: every tag closed in order, attribute
// values quoted (bare only for plain digits), no raw "<", ">" or stray "&" in text or
// values, every line ended by CR LF.
struct PageReading {
    std::vector<std::string> problems;  // empty for a well-formed page
    // The target of every <a href>, decoded as a browser resolves it against the page's
    // folder: Shift-JIS read (UTF-8 where line 3 declares it), character references
    // undone, percent escapes undone.
    std::vector<std::string> links;
};

PageReading ReadSavedPage(const std::string& bytes);

// The links of a page that are relative (no scheme), without "../00_index.htm".
std::vector<std::string> LinksDown(const PageReading& page);

}  // namespace tarnwick::test
