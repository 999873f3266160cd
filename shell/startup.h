#pragma once

namespace tarnwick {

// The program's one start-up sequence on an existing QApplication: titles the
// application "Tarnwick", builds the main window (Form1), shows it centred and runs the
// message loop until it is closed. A failure that escapes start-up is shown in the
// error box. Returns the process's exit code, which is 0 in every case.
int RunTarnwick();

}  // namespace tarnwick
