#include "page/index_page.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "page/html_escape.h"
#include "platform/exceptions.h"

namespace tarnwick {

const char* const SupportPageAddress = "https://tarnwick.example.org/";

namespace {

void AppendNumber(std::string& out, std::int64_t value, int minimumDigits = 1) {
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    // Work on the negative side so the smallest value needs no special case.
    std::int64_t rest = negative ? value : -value;
    do {
        digits[count++] = static_cast<char>('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count < minimumDigits) digits[count++] = '0';
    if (negative) out += '-';
    while (count > 0) out += digits[--count];
}

// "mmm/d/yyyy": the month's abbreviated name, the day without a leading zero, the year
// in at least four digits (a year past 9999 in all of its own); the slashes are literal.
void AppendDate(std::string& out, const LocalDateTime& date, const MonthNames& monthNames) {
    out += monthNames.at(date.month - 1);
    out += '/';
    AppendNumber(out, date.day);
    out += '/';
    AppendNumber(out, date.year, 4);
}

// Builds each line in one buffer that keeps its capacity, so a page of many rows costs
// no allocation per line.
class PageWriter {
public:
    PageWriter(LineSink& sink, const PagePlatform& platform, const PageForm& form)
        : sink_(sink), platform_(platform), pageName_(form.pageName), folderPage_("/") {
        line_.reserve(256);
        // The page name goes into every folder row's link, escaped as any name is.
        AppendEscapedHref(folderPage_, form.pageName);
    }

    void Fixed(std::string_view line) { sink_.Append(line); }

    void Framed(std::string_view before, std::string_view value, std::string_view after) {
        line_.assign(before);
        line_ += value;
        line_ += after;
        Send();
    }

    void LastUpdate() {
        line_.assign("<center><font size=\"2\"><i>Last Update ");
        AppendDate(line_, platform_.clock.Now(), platform_.monthNames);
        line_ += "</i></font></center>";
        Send();
    }

    // The row's link: the name (and what follows it in the target) as the href, the
    // name as the link text.
    void LinkLine(const std::string& name, const char* targetAfterName) {
        line_.assign("      <a href=\"");
        AppendEscapedHref(line_, name);
        line_ += targetAfterName;
        line_ += "\"><font size=\"2\">";
        AppendEscapedHtml(line_, name);
        line_ += "</font></a>";
        Send();
    }

    void FolderRow(const std::string& name) {
        Fixed("  <tr>");
        Fixed("    <td><img src=\"folder.gif\" alt=\"folder\">");
        // Where a folder stands in the place of the subfolder's page, no page can ever be
        // written there, and a server would answer the link with that folder's own page:
        // the row links the subfolder itself.
        const bool pageIsAFolder =
            !name.empty() && platform_.fileFacts.IsFolderItself(name + "/" + pageName_);
        LinkLine(name, pageIsAFolder ? "/" : folderPage_.c_str());
        Fixed("    </td>");
        Fixed("    <td><font size=\"2\">Directry</font>");
        Fixed("    </td>");
        Fixed("  </tr>");
    }

    void FileRow(const std::string& name) {
        Fixed("  <tr>");
        Fixed("    <td><img src=\"file.gif\" alt=\"file\">");
        LinkLine(name, "");
        Fixed("    </td>");

        const std::optional<LocalDateTime> date = platform_.fileFacts.LastWrite(name);
        if (!date) throw EConvertError(DateConversionMessage);
        line_.assign("    <td><font size=\"2\">");
        AppendDate(line_, *date, platform_.monthNames);
        line_ += "</font>";
        Send();
        Fixed("    </td>");

        // Whole 1024-byte blocks plus one, on 64 bits so files of 2 GiB and more show
        // their true size; a name that is no regular file (-1) shows 1.
        const std::int64_t length = platform_.fileFacts.Length(name);
        line_.assign("    <td><font size=\"2\">");
        AppendNumber(line_, length / 1024 + 1);
        line_ += "KB</font>";
        Send();
        Fixed("    </td>");
        Fixed("  </tr>");
    }

    const std::string& FolderPage() const { return folderPage_; }

private:
    void Send() { sink_.Append(line_); }

    LineSink& sink_;
    const PagePlatform& platform_;
    const std::string pageName_;
    std::string folderPage_;  // what follows a folder's name in its link: "/" + page name
    std::string line_;
};

}  // namespace

void BuildIndexPage(std::string_view title, const NameList& folderNames, const NameList& fileNames,
                    LineSink& sink, const PagePlatform& platform, const PageForm& form) {
    PageWriter page(sink, platform, form);
    page.Fixed("<html>");
    page.Fixed("<head>");
    page.Framed("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=", form.charset,
                "\">");
    page.Fixed("<meta name=\"GENERATOR\" content=\"Tarnwick version 0.5\">");
    // The title is the user's own HTML source and goes in as written.
    page.Framed("<title>", title, "</title>");
    page.Fixed("</head>");
    page.Fixed("");
    page.Fixed("<body bgcolor=\"#FFFFFF\">");
    page.Fixed("<center><img src=\"logo.gif\" alt=\"logo\" hspace=10></center>");
    page.Framed("<center><h3>", title, "</h3></center><p>");
    page.LastUpdate();
    if (!form.afterUpdate.empty()) page.Fixed(form.afterUpdate);
    page.Fixed("<hr>");
    page.Fixed("");
    page.Fixed("<blockquote>");
    // A folder named like the page stands where its parent's page would be, so the
    // parent has none, and "Upper Folder" would land on this very page: it links the
    // folder above itself.
    const bool upperPageIsAFolder =
        platform.fileFacts.IsFolderItself("../" + std::string(form.pageName));
    page.Framed("  <a href=\"..", upperPageIsAFolder ? "/" : page.FolderPage(),
                "\"><font size=\"3\">Upper Folder</font></a>");
    page.Fixed("</blockquote>");
    page.Fixed("<blockquote>");
    page.Fixed("<table border=\"0\" width=\"35%\">");
    page.Fixed("  <tr>");
    page.Fixed("    <td width=\"20%\"><font size=\"2\"><strong>Folder</strong></font></td>");
    page.Fixed("    <td width=\"15%\"><font size=\"2\"><strong>Type</strong></font></td>");
    page.Fixed("  </tr>");
    // The count is asked again before every row, as of a list that could change.
    for (int index = 0; index < folderNames.Count(); ++index) page.FolderRow(folderNames.At(index));
    page.Fixed("</table>");
    page.Fixed("</blockquote>");
    page.Fixed("<p>");
    page.Fixed("<blockquote>");
    page.Fixed("<table border=\"0\" width=\"45%\">");
    page.Fixed("  <tr>");
    page.Fixed("    <td width=\"20%\"><font size=\"2\"><strong>File Name</strong></font></td>");
    page.Fixed("    <td width=\"15%\"><font size=\"2\"><strong>Date</strong></font></td>");
    page.Fixed("    <td width=\"10%\"><font size=\"2\"><strong>File Size</strong></font></td>");
    page.Fixed("  </tr>");
    for (int index = 0, count = 0; index < (count = fileNames.Count()); ++index) {
        // A large folder's files are told to the facts before the first row, so they can
        // be looked up all at once.
        if (index == 0 && count >= FileFacts::NamesWorthExpecting &&
            platform.fileFacts.LooksUpAhead()) {
            std::vector<std::string> expected;
            expected.reserve(static_cast<std::size_t>(count));
            for (int next = 0; next < count; ++next) expected.push_back(fileNames.At(next));
            platform.fileFacts.Expect(std::move(expected));
        }
        page.FileRow(fileNames.At(index));
    }
    page.Fixed("</table>");
    page.Fixed("</blockquote>");
    page.Fixed("<p>");
    page.Fixed("<hr>");
    page.Fixed("<p>");
    page.Fixed("<font size=\"2\"><i>This Page is made by Tarnwick Version 0.5<br>");
    page.Framed("Support:<a href=\"", SupportPageAddress, "\">");
    page.Fixed("Pellory! HOME PAGE</a>");
    page.Fixed("</i></font>");
    if (!form.beforeBodyEnd.empty()) page.Fixed(form.beforeBodyEnd);
    page.Fixed("</body>");
    page.Fixed("</html>");
}

}  // namespace tarnwick
