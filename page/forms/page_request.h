#pragma once

#include <string>

#include "page/index_page.h"
#include "platform/clock.h"

namespace tarnwick {

// The system locale's abbreviated month names, read once for the whole run (the first
// call reads them; the program's start-up may make that call).
const MonthNames& ProgramMonthNames();

// What the title and preview dialogs need of the main window to make a page: its page
// title (written by the title dialog at every keystroke), the folder shown in its
// folder list, and its two name lists. The main window builds one for each LIST作成
// and keeps the lists alive while the dialogs run.
struct PageRequest {
    std::string& listTitle;
    std::string currentFolder;
    const NameList& folderNames;
    const NameList& fileNames;
    const MonthNames& monthNames = ProgramMonthNames();
};

}  // namespace tarnwick
