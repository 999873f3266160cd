#include "cli/options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

namespace tarnwick {

namespace {

constexpr int BadUsage = 2;

PrintAndExit UsageError(const QCommandLineParser& parser, const QString& message) {
    return {
        (QStringLiteral("tarnwick-index: ") + message + QStringLiteral("\n\n") + parser.helpText())
            .toStdString(),
        true, BadUsage};
}

}  // namespace

std::variant<IndexOptions, PrintAndExit> ParseIndexOptions(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the index page 00_index.htm of each FOLDER (default: the current "
        "directory), as Tarnwick's Save does, with logo.gif, folder.gif and file.gif "
        "beside it."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption recursive(
        {QStringLiteral("r"), QStringLiteral("recursive")},
        QStringLiteral("Index every folder of the tree below as well (hidden and linked "
                       "folders are not descended into)."));
    const QCommandLineOption keepOwnFiles(
        QStringLiteral("keep-own-files"),
        QStringLiteral("List 00_index.htm, logo.gif, folder.gif and file.gif in the file "
                       "table, as the window does."));
    const QCommandLineOption exclude(
        QStringLiteral("exclude"),
        QStringLiteral("Leave out files and folders whose name matches PATTERN (shell "
                       "wildcards; repeatable); excluded folders are not descended into."),
        QStringLiteral("PATTERN"));
    const QCommandLineOption toStdout(
        QStringLiteral("stdout"),
        QStringLiteral("Write the page of the one FOLDER to standard output instead."));
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("Print the folders that would get a page; write nothing."));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Verify every link of every page (after writing, or alone on a tree "
                       "indexed before); print each broken link; exit 1 if any."));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  QStringLiteral("Index N folders in parallel (default: the "
                                                 "number of cores)."),
                                  QStringLiteral("N"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("No progress and no summary line."));
    parser.addOptions(
        {help, version, recursive, keepOwnFiles, exclude, toStdout, dryRun, check, jobs, quiet});
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("Folders to index."),
                                 QStringLiteral("[FOLDER...]"));

    if (!parser.parse(arguments)) return UsageError(parser, parser.errorText());
    if (parser.isSet(help)) return PrintAndExit{parser.helpText().toStdString(), false, 0};
    if (parser.isSet(version)) return PrintAndExit{"tarnwick-index (Tarnwick) 0.5\n", false, 0};

    IndexOptions options;
    // A folder's name is taken from argv itself, byte for byte: decoding to QString would
    // lose bytes that are not valid in the locale's encoding.
    int nextArgument = 1;
    for (const QString& folder : parser.positionalArguments()) {
        while (nextArgument < argc && arguments[nextArgument] != folder) ++nextArgument;
        options.folders.push_back(nextArgument < argc ? std::string(argv[nextArgument++])
                                                      : folder.toLocal8Bit().toStdString());
    }
    options.recursive = parser.isSet(recursive);
    options.keepOwnFiles = parser.isSet(keepOwnFiles);
    for (const QString& pattern : parser.values(exclude))
        options.excludes.push_back(pattern.toLocal8Bit().toStdString());
    options.toStdout = parser.isSet(toStdout);
    options.dryRun = parser.isSet(dryRun);
    options.check = parser.isSet(check);
    options.quiet = parser.isSet(quiet);
    if (parser.isSet(jobs)) {
        bool number = false;
        const int value = parser.value(jobs).toInt(&number);
        if (!number || value < 1)
            return UsageError(parser, QStringLiteral("--jobs needs a whole number of 1 or more, "
                                                     "not \"%1\"")
                                          .arg(parser.value(jobs)));
        options.jobs = value;
    }
    if (options.toStdout && (options.folders.size() > 1 || options.recursive))
        return UsageError(parser, QStringLiteral("--stdout writes the page of one folder; "
                                                 "give at most one FOLDER and no -r"));
    if (options.toStdout && (options.dryRun || options.check))
        return UsageError(parser,
                          QStringLiteral("--stdout cannot be combined with --dry-run or --check"));
    if (options.folders.empty()) options.folders.push_back(".");
    return options;
}

}  // namespace tarnwick
