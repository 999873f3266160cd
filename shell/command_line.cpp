#include "shell/command_line.h"

#include <string_view>
#include <vector>

namespace tarnwick {

namespace {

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

CommandLineAnswer UsageError(const std::string& message) {
    return {"tarnwick: " + message +
                "\nUsage: tarnwick [options] [FOLDER]\n"
                "Try 'tarnwick --help' for more information.\n",
            true, BadUsage};
}

}  // namespace

std::variant<StartFolder, CommandLineAnswer> ParseTarnwickArguments(int argc,
                                                                    const char* const* argv) {
    std::vector<std::string> folders;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // "-" alone names a folder, as with most commands.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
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
    if (folders.size() > 1) return UsageError("give at most one FOLDER");
    if (folders.empty()) return StartFolder{};
    if (folders.front().empty()) return UsageError("an empty FOLDER names no folder");
    return StartFolder{folders.front()};
}

}  // namespace tarnwick
