// tarnwick-index: writes Tarnwick's index page for folders or whole trees from the
// command line, with the page logic, list rules and saving of the windows.
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <variant>

#include "cli/indexer.h"
#include "cli/options.h"
#include "cli/tree_watch.h"
#include "platform/open_folder.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-index"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.5"));

    const auto parsed = tarnwick::ParseIndexOptions(argc, argv);
    if (const auto* answer = std::get_if<tarnwick::PrintAndExit>(&parsed)) {
        std::fputs(answer->text.c_str(), answer->toStandardError ? stderr : stdout);
        return answer->exitStatus;
    }
    tarnwick::IndexStreams streams;
    streams.errorsIsTerminal = tarnwick::StandardErrorIsTerminal();
    const auto& options = std::get<tarnwick::IndexOptions>(parsed);
    const std::string programFolder = tarnwick::FolderOfPath(tarnwick::ExecutableFullName());
    // The watch drives the walk; the walk knows nothing of it.
    return options.watch ? tarnwick::RunWatch(options, programFolder, streams)
                         : tarnwick::RunIndex(options, programFolder, streams);
}
