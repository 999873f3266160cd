#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick::test {

using PageLines = std::vector<std::string>;

// An index page as its reader should get it, written out line by line apart from the
// generator so that a test never checks the generator against itself. Texts are given
// as the page holds them: escaped, and in the page's bytes where the page is read back
// from a saved file.

// The whole page: the fixed lines around the folder rows and the file rows.
PageLines ExpectedPage(const std::string& title, const std::string& lastUpdate,
                       const PageLines& folderRows = {}, const PageLines& fileRows = {});

// The seven lines of one folder's row; its link leads to the folder's own page.
PageLines ExpectedFolderRow(const std::string& link, const std::string& shown);
PageLines ExpectedFolderRow(const std::string& name);

// The nine lines of one file's row.
PageLines ExpectedFileRow(const std::string& link, const std::string& shown,
                          const std::string& date, const std::string& size);
PageLines ExpectedFileRow(const std::string& name, const std::string& date,
                          const std::string& size);

// The lines one after another, as the page is saved: each ends in CR LF.
std::string SavedPageText(const PageLines& lines);

// How often `part` stands in `text`; with "\r\n", the lines of a saved page.
std::size_t CountOf(const std::string& text, const std::string& part);

}  // namespace tarnwick::test
