#pragma once

#include <string>

#include "platform/program_launcher.h"

namespace tarnwick {

// The page that the preview saves into the selected folder.
inline constexpr char kIndexPageName[] = "00_index.htm";
// The help page beside the executable.
inline constexpr char kHelpPageName[] = "tarnwick.htm";

// The browser command: "00_index.htm" of the current directory, as a full name, to the
// desktop's handler. Nothing is checked beforehand and nothing is reported.
void OpenPageInBrowser(FileOpener& opener);

// The edit command: the editor of the setting (read afresh) started with the one
// argument "00_index.htm", working in the current directory. A name without "/" is
// looked up on PATH as it is, then lower-cased without ".exe" ("Notepad.exe" finds
// "notepad"); a name with "/" is used when it is an executable file. When nothing by
// that name exists, the page opens in the desktop's default text editor; when there is
// none, nothing happens. True when a program was started (the window does not look).
bool OpenPageInEditor();
bool OpenPageInEditor(const std::string& settingsFile);

// The program that an editor name stands for, or "" when none exists here.
std::string EditorProgram(const std::string& editorName);

// The help command: "tarnwick.htm" in the executable's folder to the desktop's handler,
// whatever folder is selected.
void OpenHelpPage(FileOpener& opener);

}  // namespace tarnwick
