/*
 * Builds the exact lines that a generated index page is expected to hold, so tests can compare a
 * saved page against them. ExpectedPage puts a fixed header carrying the title and update text
 * first, then the folder rows, the lines between the tables, the file rows and the footer, in that
 * order. The row builders give seven lines for each folder and nine for each file. The shorter
 * overloads use one name as both the link and the shown text. SavedPageText joins lines as a saved
 * file holds them, and CountOf counts how often a part occurs in a text.
 */
#include "tests/support/expected_page.h"

namespace tarnwick::test {

namespace {

// Between the folder table and the file table.
const PageLines kBetweenTables = {
    "</table>",
    "</blockquote>",
    "<p>",
    "<blockquote>",
    "<table border=\"0\" width=\"45%\">",
    "  <tr>",
    "    <td width=\"20%\"><font size=\"2\"><strong>File Name</strong></font></td>",
    "    <td width=\"15%\"><font size=\"2\"><strong>Date</strong></font></td>",
    "    <td width=\"10%\"><font size=\"2\"><strong>File Size</strong></font></td>",
    "  </tr>",
};

// Follows the file rows and closes the file table, then the page.
const PageLines kFooter = {
    "</table>",
    "</blockquote>",
    "<p>",
    "<hr>",
    "<p>",
    "<font size=\"2\"><i>This Page is made by Tarnwick Version 0.5<br>",
    "Support:<a href=\"https://tarnwick.example.org/\">",
    "Pellory! HOME PAGE</a>",
    "</i></font>",
    "</body>",
    "</html>",
};

}  // namespace

// The title goes in twice, in the title tag and the centred heading, and lastUpdate is put in as
// given.
PageLines ExpectedPage(const std::string& title, const std::string& lastUpdate,
                       const PageLines& folderRows, const PageLines& fileRows) {
    PageLines page = {
        "<html>",
        "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-sjis\">",
        "<meta name=\"GENERATOR\" content=\"Tarnwick version 0.5\">",
        "<title>" + title + "</title>",
        "</head>",
        "",
        "<body bgcolor=\"#FFFFFF\">",
        "<center><img src=\"logo.gif\" alt=\"logo\" hspace=10></center>",
        "<center><h3>" + title + "</h3></center><p>",
        "<center><font size=\"2\"><i>Last Update " + lastUpdate + "</i></font></center>",
        "<hr>",
        "",
        "<blockquote>",
        "  <a href=\"../00_index.htm\"><font size=\"3\">Upper Folder</font></a>",
        "</blockquote>",
        "<blockquote>",
        "<table border=\"0\" width=\"35%\">",
        "  <tr>",
        "    <td width=\"20%\"><font size=\"2\"><strong>Folder</strong></font></td>",
        "    <td width=\"15%\"><font size=\"2\"><strong>Type</strong></font></td>",
        "  </tr>",
    };
    // With no folder rows, the folder table's heading row is followed directly by the "</table>"
    // that kBetweenTables opens with.
    for (const PageLines* part : {&folderRows, &kBetweenTables, &fileRows, &kFooter})
        page.insert(page.end(), part->begin(), part->end());
    return page;
}

// The link gets "/00_index.htm" appended, so link "sub" gives the href "sub/00_index.htm".
PageLines ExpectedFolderRow(const std::string& link, const std::string& shown) {
    return {
        "  <tr>",
        "    <td><img src=\"folder.gif\" alt=\"folder\">",
        "      <a href=\"" + link + "/00_index.htm\"><font size=\"2\">" + shown + "</font></a>",
        "    </td>",
        "    <td><font size=\"2\">Directry</font>",
        "    </td>",
        "  </tr>",
    };
}

PageLines ExpectedFolderRow(const std::string& name) {
    return ExpectedFolderRow(name, name);
}

PageLines ExpectedFileRow(const std::string& link, const std::string& shown,
                          const std::string& date, const std::string& size) {
    return {
        "  <tr>",
        "    <td><img src=\"file.gif\" alt=\"file\">",
        "      <a href=\"" + link + "\"><font size=\"2\">" + shown + "</font></a>",
        "    </td>",
        "    <td><font size=\"2\">" + date + "</font>",
        "    </td>",
        "    <td><font size=\"2\">" + size + "</font>",
        "    </td>",
        "  </tr>",
    };
}

PageLines ExpectedFileRow(const std::string& name, const std::string& date,
                          const std::string& size) {
    return ExpectedFileRow(name, name, date, size);
}

std::string SavedPageText(const PageLines& lines) {
    std::string text;
    // Every line, the last included, ends in CR LF; an empty list gives an empty text.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Each search restarts one past the previous match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace tarnwick::test
