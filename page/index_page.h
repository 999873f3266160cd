#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_facts.h"

namespace tarnwick {

// The support home page linked from every page's footer.
extern const char* const SupportPageAddress;

// A list of names read by count and zero-based index (a name list of the main window).
class NameList {
public:
    virtual ~NameList() = default;
    virtual int Count() const = 0;
    virtual std::string At(int index) const = 0;
};

// Where the page's lines go, one at a time, in order, without line ends.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void Append(std::string_view line) = 0;
};

// What the generator needs of the platform.
struct PagePlatform {
    FileFacts& fileFacts;
    const Clock& clock;
    const MonthNames& monthNames;
};

// What a page says of the pages around it and of itself: the file name every folder's
// page has (each folder row and "Upper Folder" link to it) and the character set that
// line 3 declares. The defaults are the window's page.
struct PageForm {
    std::string_view pageName = "00_index.htm";
    std::string_view charset = "x-sjis";
    // Lines the command adds when asked, each left out when empty: one after the "Last
    // Update" line (the search box) and one before the body's end (the ordering script).
    std::string_view afterUpdate;
    std::string_view beforeBodyEnd;
};

// Makes the index page of one folder: the title, one folder row per subfolder name and
// one file row per file name, each file's date and size looked up through fileFacts.
// A name without a date throws EConvertError after its row's fourth line has reached
// the sink; every line made before stays there.
void BuildIndexPage(std::string_view title, const NameList& folderNames, const NameList& fileNames,
                    LineSink& sink, const PagePlatform& platform, const PageForm& form = {});

}  // namespace tarnwick
