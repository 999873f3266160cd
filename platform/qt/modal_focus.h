#pragma once

class QApplication;

namespace tarnwick {

// When a modal window of the program closes (a dialog, the about box, the error box),
// the window below it becomes the active one again, with its keyboard focus where it
// was. Some window managers (openbox among them) give the focus to no window when a
// dialog and the one below it close in quick succession, as the preview and the title
// dialog do after Save; the main window would then take no key until clicked.
void ReturnFocusWhenModalsClose(QApplication& application);

}  // namespace tarnwick
