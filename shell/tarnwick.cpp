// Tarnwick: writes an HTML index page for a folder. Starts in the folder given on the
// command line, or in the current directory.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "shell/command_line.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    // Read before any display is opened, so --help and --version work without one.
    const auto parsed = tarnwick::ParseTarnwickArguments(argc, argv);
    if (const auto* answer = std::get_if<tarnwick::CommandLineAnswer>(&parsed)) {
        std::fputs(answer->text.c_str(), answer->toStandardError ? stderr : stdout);
        return answer->exitStatus;
    }
    // Without a display Qt would abort the process with a core dump and a hint to
    // reinstall; the user is told what is missing instead.
    if (const std::string missing = tarnwick::MissingDisplayMessage(
            std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
        !missing.empty()) {
        std::fputs(missing.c_str(), stderr);
        return 1;
    }
    // The command line is ours alone: Qt sees only the program's name, so a folder
    // name can never be taken for one of Qt's own options.
    char programName[] = "tarnwick";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : programName, nullptr};
    QApplication application(qtArgc, qtArgv);
    return tarnwick::RunTarnwick(std::get<tarnwick::StartFolder>(parsed).folder);
}
