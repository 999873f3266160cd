#pragma once

#include <string>
#include <variant>

namespace tarnwick {

// What the window program's command line asks for: the folder to start in ("" for the
// current directory) ...
struct StartFolder {
    std::string folder;  // the argument's bytes as given
};

// ... or an answer printed at once, without a window.
struct CommandLineAnswer {
    std::string text;
    bool toStandardError = false;
    int exitStatus = 0;
};

// Reads `tarnwick [--help | --version] [--] [FOLDER]` (argv[0] first). --help and
// --version give their text for standard output and status 0; anything else that is
// not one FOLDER gives a short message with the usage line for standard error and
// status 2. Needs no display, so it runs before the application is made.
std::variant<StartFolder, CommandLineAnswer> ParseTarnwickArguments(int argc,
                                                                    const char* const* argv);

// The one sentence that says why the window cannot come up, or "" when it can: Qt's
// platform (QT_QPA_PLATFORM; nullptr or "" for the default) draws on an X11 or Wayland
// display, and neither DISPLAY nor WAYLAND_DISPLAY names one. Other platforms
// (offscreen, vnc, ...) need none.
std::string MissingDisplayMessage(const char* platform, const char* display,
                                  const char* waylandDisplay);

}  // namespace tarnwick
