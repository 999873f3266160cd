#pragma once

#include <string>

namespace tarnwick {

// The program's one start-up sequence on an existing QApplication: titles the
// application "Tarnwick", makes `startFolder` (when given) the current directory, builds
// the main window (Form1), shows it centred and runs the message loop until it is
// closed. A start folder that cannot be entered is reported in the error box and the
// window starts where the process is; any other failure that escapes start-up is shown
// the same way. Returns the process's exit code, which is 0 in every case.
int RunTarnwick(const std::string& startFolder = {});

}  // namespace tarnwick
