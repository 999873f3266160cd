#pragma once

#include <string>

#include "platform/program_launcher.h"

namespace tarnwick {

// Opens a file with the desktop's handler for its type, as a double click in the file
// manager would (through xdg-open). Where the Qt platform offers no desktop services
// (offscreen, minimal), xdg-open found on PATH is started directly.
class DesktopOpener : public FileOpener {
public:
    void OpenFile(const std::string& absolutePath) override;
};

}  // namespace tarnwick
