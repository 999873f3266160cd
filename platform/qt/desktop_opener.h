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

// The file URL of an absolute path, built from its bytes: every byte but the letters,
// digits, "-", ".", "_", "~" and the "/" between names is percent-encoded, so a name that
// is not valid UTF-8 still names its own file ("/a\xff" gives "file:///a%FF").
std::string LocalFileUrl(const std::string& absolutePath);

}  // namespace tarnwick
