/*
 * Turns the window program's argv into either a folder to start in or a ready answer (help,
 * version or usage error). It also decides, from the Qt platform and display variables alone,
 * whether a window can come up. ParseTarnwickArguments walks the arguments once and collects every
 * non-option word. It returns at the first option that settles the run. UsageError gives every
 * error the same prefix, usage line and status. Neither function needs a QApplication, so both can
 * run before one exists.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tarnwick {

namespace {

// The status for every usage error, kept apart from the 0 that --help and --version give.
constexpr int BadUsage = 2;

constexpr const char* HelpText =
    "Usage: tarnwick [options] [FOLDER]\n"
    "Shows FOLDER (default: the current directory) in Tarnwick's window: its subfolders\n"
    "and files as two editable name lists, from which LIST作成, GO! and Save make the\n"
    "index page 00_index.htm, with logo.gif, folder.gif and file.gif beside it.\n"
    "A FOLDER that cannot be entered is reported, and the window starts in the current\n"
    "directory. tarnwick-index writes the same pages from the command line.\n"
    "\n"
    "Options:\n"
    "  -h, --help  Show this help and exit.\n"
    "  --version   Show the version and exit.\n"
    "\n"
    "Arguments:\n"
    "  FOLDER      The folder to start in.\n";

// Wraps the message in the program-name prefix, the usage line and a pointer to --help, marked for
// standard error; "give at most one FOLDER" thus becomes three lines.
CommandLineAnswer UsageError(const std::string& message) {
    return {"tarnwick: " + message +
                "\nUsage: tarnwick [options] [FOLDER]\n"
                "Try 'tarnwick --help' for more information.\n",
            true, BadUsage};
}

// An unset variable and an empty one count alike, so QT_QPA_PLATFORM="" falls back to xcb and
// DISPLAY="" counts as no display.
bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

std::string MissingDisplayMessage(const char* platform, const char* display,
                                  const char* waylandDisplay) {
    // "wayland;xcb" lists platforms to try in turn; any other in the list needs no display.
    std::string_view platforms = IsSet(platform) ? platform : "xcb";
    // Each pass takes the text up to the next ';'; "wayland;offscreen" passes "wayland", then
    // returns "" at "offscreen". The prefix tests also accept names like "wayland-egl". The min
    // keeps the last name, with no ';' after it, from overrunning.
    while (!platforms.empty()) {
        const std::string_view name = platforms.substr(0, platforms.find(';'));
        if (name.substr(0, 3) != "xcb" && name.substr(0, 7) != "wayland") return "";
        platforms.remove_prefix(std::min(platforms.size(), name.size() + 1));
    }
    // Reached only when every listed platform needs a display; either variable being set is
    // enough.
    if (IsSet(display) || IsSet(waylandDisplay)) return "";
    return "tarnwick: cannot start: the window needs an X11 or Wayland display, and neither "
           "DISPLAY nor WAYLAND_DISPLAY is set (start it from a desktop session).\n";
}

std::variant<StartFolder, CommandLineAnswer> ParseTarnwickArguments(int argc,
                                                                    const char* const* argv) {
    std::vector<std::string> folders;
    bool optionsEnded = false;
    // The first --help, --version or unknown option ends the loop, so "tarnwick --help --bogus"
    // prints the help and ignores the rest.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // "-" alone names a folder, as with most commands.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            // After "--" even "-x" lands here as a folder.
            folders.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            return CommandLineAnswer{HelpText, false, 0};
        } else if (argument == "--version") {
            return CommandLineAnswer{"tarnwick (Tarnwick) " TARNWICK_VERSION "\n", false, 0};
        } else {
            return UsageError("unknown option '" + std::string(argument) + "'");
        }
    }
    // Counted only after all arguments are read, so "tarnwick a b" is an error whatever order the
    // words come in.
    if (folders.size() > 1) return UsageError("give at most one FOLDER");
    if (folders.empty()) return StartFolder{};
    // An explicit "" is refused because an empty StartFolder already means the current directory.
    if (folders.front().empty()) return UsageError("an empty FOLDER names no folder");
    return StartFolder{folders.front()};
}

}  // namespace tarnwick
