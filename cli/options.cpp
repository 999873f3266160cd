#include "cli/options.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>

namespace tarnwick {

namespace {

constexpr int BadUsage = 2;

// Arguments are read as Latin-1, one character per byte, so every byte of a folder name
// or a pattern comes back unchanged, whatever the locale and whether or not the name is
// valid UTF-8; the options themselves are ASCII. Texts made from them go back the same way.
QString FromBytes(const char* bytes) {
    return QString::fromLatin1(bytes);
}

std::string ToBytes(const QString& text) {
    return text.toLatin1().toStdString();
}

PrintAndExit UsageError(const QString& message) {
    return {ToBytes(QStringLiteral("tarnwick-index: ") + message +
                    QStringLiteral("\nUsage: tarnwick-index [OPTIONS] [FOLDER...]\n"
                                   "Try 'tarnwick-index --help' for more information.\n")),
            true, BadUsage};
}

}  // namespace

std::variant<IndexOptions, PrintAndExit> ParseIndexOptions(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << FromBytes(argv[i]);
    if (arguments.isEmpty()) arguments << QStringLiteral("tarnwick-index");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the index page 00_index.htm of each FOLDER (default: the current\n"
        "directory) as Tarnwick's Save does, with logo.gif, folder.gif and file.gif\n"
        "beside it: the proposed title, every subfolder and file that the window lists.\n"
        "\n"
        "It replaces only files it wrote itself. An 00_index.htm without Tarnwick's\n"
        "generator line, a picture of those names that is not one of Tarnwick's, and any\n"
        "link, folder or other entry of those names are kept and reported (--force\n"
        "replaces them). A folder whose page is kept gets no page (exit 1); a kept\n"
        "picture is a warning. Nothing is ever written through a link, and a folder is\n"
        "never entered through one. Temporary files that an interrupted run left behind\n"
        "are removed.\n"
        "\n"
        "Exit status: 0 all done; 1 some folder failed or --check found a broken link;\n"
        "2 bad usage."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption recursive(
        {QStringLiteral("r"), QStringLiteral("recursive")},
        QStringLiteral("Index every folder of the tree below as well. Hidden folders are "
                       "skipped, linked folders are listed but not entered."));
    const QCommandLineOption keepOwnFiles(
        QStringLiteral("keep-own-files"),
        QStringLiteral("List 00_index.htm, logo.gif, folder.gif and file.gif in the file "
                       "table, as the window does (left out by default)."));
    const QCommandLineOption exclude(
        QStringLiteral("exclude"),
        QStringLiteral("Leave out files and folders whose name matches PATTERN (shell "
                       "wildcards; may be given more than once). Excluded folders are not "
                       "entered."),
        QStringLiteral("PATTERN"));
    const QCommandLineOption toStdout(
        QStringLiteral("stdout"),
        QStringLiteral("Write the page of the one FOLDER to standard output (the bytes "
                       "that would be saved) instead of into the folder."));
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("Print the folders that would get a page, each followed by the files of "
                       "those names that would be kept (or, with --force, replaced) although "
                       "Tarnwick did not write them; write nothing."));
    const QCommandLineOption force(
        QStringLiteral("force"),
        QStringLiteral("Replace 00_index.htm and the pictures even where Tarnwick did not "
                       "write them. A link is replaced by the new file; what it points to "
                       "stays untouched."));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Write nothing; verify every link of every page written before, "
                       "as a browser reads it: each href (each subfolder's page, each listed "
                       "file, the parent page below the top folder) and each src (the "
                       "pictures); print each broken link with its page and exit 1 if any. Index "
                       "first, then check: tarnwick-index -r DIR && "
                       "tarnwick-index --check -r DIR."));
    const QCommandLineOption jobs(
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Index N folders in parallel (default: the number of cores). The "
                       "pages and the output do not depend on N."),
        QStringLiteral("N"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("No progress and no summary line."));
    parser.addOptions({help, version, recursive, keepOwnFiles, exclude, toStdout, dryRun, force,
                       check, jobs, quiet});
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("Folders to index."),
                                 QStringLiteral("[FOLDER...]"));

    if (!parser.parse(arguments)) return UsageError(parser.errorText());
    if (parser.isSet(help)) return PrintAndExit{ToBytes(parser.helpText()), false, 0};
    if (parser.isSet(version)) return PrintAndExit{"tarnwick-index (Tarnwick) 0.5\n", false, 0};

    IndexOptions options;
    for (const QString& folder : parser.positionalArguments()) {
        if (folder.isEmpty()) return UsageError(QStringLiteral("an empty FOLDER names no folder"));
        options.folders.push_back(ToBytes(folder));
    }
    options.recursive = parser.isSet(recursive);
    options.keepOwnFiles = parser.isSet(keepOwnFiles);
    for (const QString& pattern : parser.values(exclude))
        options.excludes.push_back(ToBytes(pattern));
    options.toStdout = parser.isSet(toStdout);
    options.dryRun = parser.isSet(dryRun);
    options.check = parser.isSet(check);
    options.force = parser.isSet(force);
    options.quiet = parser.isSet(quiet);
    if (parser.isSet(jobs)) {
        // The last -j given counts, as with make.
        bool number = false;
        const QString value = parser.values(jobs).constLast();
        const int count = value.toInt(&number);
        if (!number || count < 1)
            return UsageError(
                QStringLiteral("--jobs needs a whole number of 1 or more, not '%1'").arg(value));
        options.jobs = count;
    }
    if (options.toStdout && (options.folders.size() > 1 || options.recursive))
        return UsageError(
            QStringLiteral("--stdout writes the page of one folder; give at "
                           "most one FOLDER and no -r"));
    if (options.toStdout && (options.dryRun || options.check))
        return UsageError(QStringLiteral("--stdout cannot be combined with --dry-run or --check"));
    if (options.dryRun && options.check)
        return UsageError(QStringLiteral("--dry-run and --check cannot be combined"));
    if (options.force && (options.check || options.toStdout))
        return UsageError(
            QStringLiteral("--force is for pages written into folders; it cannot be combined "
                           "with --check or --stdout"));
    if (options.folders.empty()) options.folders.push_back(".");
    return options;
}

}  // namespace tarnwick
