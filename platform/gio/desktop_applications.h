#pragma once

#include <string>

namespace tarnwick {

// Opens a file in the desktop's default text editor: the application that the desktop
// registers for text/plain (the user's and the system's mimeapps.list, the installed
// desktop entries), started as the desktop starts it (in a terminal when it asks for
// one, through D-Bus when it is activated that way), with the file as its argument and
// never through a shell. True when an editor was started; false when the desktop has
// none or it could not be started.
bool OpenInDesktopTextEditor(const std::string& absolutePath);

}  // namespace tarnwick
