/*
 * Turns the command line into IndexOptions, or into a PrintAndExit answer: help, the version, or a
 * usage error with exit status 2. Arguments are read as Latin-1 QStrings so QCommandLineParser can
 * parse them while every byte of a name survives, and ToBytes turns them back. ParseIndexOptions
 * declares all options, parses, then checks each value (page name, title, shard, charset) and the
 * combinations of options in turn, returning the first problem it finds. JobsOfRun later derives
 * the number of threads from the options parsed.
 */
#include "cli/options.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/utf8.h"
#include "search/search_data.h"

namespace tarnwick {

namespace {

// The exit status the help text promises for bad usage; every UsageError carries it.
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

// The longest page name whose temporary file's name (".NAME.tarnwick-" and twelve
// digits) still fits the 255 bytes a file name may have.
constexpr int LongestPageName = 255 - 23;

// Why NAME cannot be each folder's page, or "" when it can.
QString PageNameProblem(const std::string& name) {
    // The checks run in order and the first problem wins; the empty check comes first so that
    // name[0] below is always a valid index.
    if (name.empty()) return QStringLiteral("--page-name needs a file name");
    if (name.find('/') != std::string::npos)
        return QStringLiteral("--page-name is a file name in each folder, not a path");
    // This also rejects "." and "..", which start with a dot.
    if (name[0] == '.')
        return QStringLiteral(
            "--page-name cannot start with \".\": the page would be hidden (\".\" and \"..\" "
            "are no file names)");
    // The cast keeps bytes of 0x80 and above (such as UTF-8 sequences) from reading as negative
    // and being taken for control characters; only 0x00 to 0x1F and DEL are refused.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return QStringLiteral("--page-name cannot hold a control character");
    // In any letter case: a volume that ignores case would give both one file.
    std::string lowered = name;
    // Only ASCII letters are lowered, whatever the locale, and other bytes stay as they are:
    // "Logo.GIF" becomes "logo.gif", which then matches that picture's copy name.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // The lowered name is compared with the copy name of each entry of PagePictures.
    if (std::any_of(PagePictures.begin(), PagePictures.end(),
                    [&](const PagePicture& picture) { return lowered == picture.copy; }))
        return QStringLiteral("--page-name cannot be %1, the name of a picture beside each page")
            .arg(QString::fromLatin1(name.c_str()));
    // The length counts bytes, not characters, as the 255-byte limit of a file name does.
    if (static_cast<int>(name.size()) > LongestPageName)
        return QStringLiteral("--page-name is too long (at most %1 bytes)").arg(LongestPageName);
    return {};
}

// Walks the text one decoded sequence at a time; a length of zero from DecodeUtf8 marks bytes that
// do not decode, and empty text counts as UTF-8 because the loop never runs.
bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = DecodeUtf8(text, at).length;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// The first argument that holds an option none of `options` is: most likely a FOLDER
// whose name starts with "-". "" when there is no such argument ("--colour" reads as a
// mistyped option, not as a folder).
QString ArgumentOfUnknownOptions(const QStringList& arguments,
                                 const QList<QCommandLineOption>& options) {
    // Single-letter names are gathered into strings so a letter of a cluster can be looked up with
    // contains; long names go into lists, and whether an option has a value name decides whether
    // it takes a value.
    QString flags;  // one-letter options that take no value
    QString takesValue;
    QStringList longNames;
    QStringList longNamesTakingValue;
    for (const QCommandLineOption& option : options)
        for (const QString& name : option.names()) {
            if (name.size() > 1)
                (option.valueName().isEmpty() ? longNames : longNamesTakingValue) << name;
            else
                (option.valueName().isEmpty() ? flags : takesValue) += name;
        }
    bool isValue = false;  // the argument is the value of the option before it
    // mid(1) skips the program name in front.
    for (const QString& argument : arguments.mid(1)) {
        // exchange clears the flag, so only the one argument right after a value-taking option is
        // skipped.
        if (std::exchange(isValue, false)) continue;
        // After "--" every argument is a FOLDER, so nothing further is looked at.
        if (argument == QStringLiteral("--")) break;
        if (argument.startsWith(QStringLiteral("--"))) {
            // "--jobs=4" and "--jobs" both yield the name "jobs"; only the form without "=" takes
            // the next argument as its value.
            const QString name = argument.mid(2).section(QLatin1Char('='), 0, 0);
            if (longNamesTakingValue.contains(name))
                isValue = !argument.contains(QLatin1Char('='));
            else if (!longNames.contains(name))
                return {};
            continue;
        }
        // A plain argument and a lone "-" are no options.
        if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2) continue;
        // Letters of a cluster are read in turn: in "-rj4", r is a flag and j takes "4" as its
        // value; in "-rj" the next argument is the value of j.
        for (qsizetype at = 1; at < argument.size(); ++at) {
            if (takesValue.contains(argument[at])) {
                isValue = at + 1 == argument.size();  // else the rest is its value
                break;
            }
            // The whole argument is returned at the first letter that names no option: "-drafts"
            // is returned at its "d".
            if (!flags.contains(argument[at])) return argument;
        }
    }
    return {};
}

// Sent to standard error (the true) with exit status 2, the message first, then the usage line and
// the hint to --help.
PrintAndExit UsageError(const QString& message) {
    return {ToBytes(QStringLiteral("tarnwick-index: ") + message +
                    QStringLiteral("\nUsage: tarnwick-index [OPTIONS] [FOLDER...]\n"
                                   "Try 'tarnwick-index --help' for more information.\n")),
            true, BadUsage};
}

}  // namespace

std::variant<IndexOptions, PrintAndExit> ParseIndexOptions(int argc, char** argv) {
    QStringList arguments;
    // Every byte of argv goes through FromBytes, so names that are not valid UTF-8 survive the
    // parse.
    for (int i = 0; i < argc; ++i) arguments << FromBytes(argv[i]);
    // With argc of zero a program name is put in front, since the parser takes the first argument
    // as the program and ArgumentOfUnknownOptions skips it.
    if (arguments.isEmpty()) arguments << QStringLiteral("tarnwick-index");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the index page 00_index.htm of each FOLDER (default: the current\n"
        "directory) as Tarnwick's Save does, with logo.gif, folder.gif and file.gif\n"
        "beside it: the proposed title, every subfolder and file that the window lists.\n"
        "\n"
        "It replaces only files it wrote itself. An 00_index.htm without Tarnwick's\n"
        "generator line, a picture of those names that is not one of Tarnwick's, and any\n"
        "link or other entry of those names are kept and reported (--force replaces\n"
        "them); a folder of those names is never replaced, not even with --force. A\n"
        "folder whose page is kept gets no page (exit 1); a kept picture is a warning.\n"
        "Nothing is ever written through a link, and a folder is never entered through\n"
        "one. Temporary files that an interrupted run left behind are removed.\n"
        "\n"
        "A FOLDER whose name starts with \"-\" follows \"--\", after which every\n"
        "argument is a FOLDER: tarnwick-index -r -- -drafts\n"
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
        QStringLiteral("Index N folders in parallel (default: four per core, up to 16, as "
                       "indexing waits on the disk). The pages and the output do not depend on "
                       "N."),
        QStringLiteral("N"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("No progress and no summary line."));
    const QCommandLineOption pageName(
        QStringLiteral("page-name"),
        QStringLiteral("Write each folder's page as NAME instead of 00_index.htm (index.html "
                       "is what web servers serve for a folder). Every link to a page, \"Upper "
                       "Folder\" included, names NAME; --check follows it, and NAME is left out "
                       "of the file table and kept when Tarnwick did not write it, as "
                       "00_index.htm is. NAME is one file name: not hidden, not one of the "
                       "pictures' names."),
        QStringLiteral("NAME"));
    const QCommandLineOption title(
        QStringLiteral("title"),
        QStringLiteral("Title each page with TEMPLATE, HTML as the window's title is, instead of "
                       "'FILE LIST of &quot{path}/&quot'. {path} stands for the folder's "
                       "absolute path, {relative} for its path from the FOLDER given (\"/\" for "
                       "that folder itself, \"/docs/2024\" below it), {name} for its own name; "
                       "each HTML-escaped. {relative} and {name} keep local paths off published "
                       "pages."),
        QStringLiteral("TEMPLATE"));
    const QCommandLineOption shard(
        QStringLiteral("shard"),
        QStringLiteral("Index only shard K of N (K from 1 to N) of the folders: a stable split "
                       "by each folder's path from the FOLDER given, the same on every machine, "
                       "so N runs over one tree (N jobs of a job runner on a shared file "
                       "system) write together exactly the pages of one run. Each run walks "
                       "the whole tree and writes, lists or checks the pages of its own "
                       "folders."),
        QStringLiteral("K/N"));
    const QCommandLineOption watch(
        QStringLiteral("watch"),
        QStringLiteral(
            "After the first run, keep every page current until Ctrl+C or SIGTERM, which end "
            "it cleanly: a file or folder added, removed, renamed or rewritten (once its "
            "writer closes it) gets its folder's page written again within about a second, "
            "and its parent's when a folder comes or goes; nothing else is read again. Each "
            "folder watched takes one of the system's inotify watches "
            "(fs.inotify.max_user_watches, shared by all programs of the user). Should a very "
            "large tree reach that limit, a message says so and the command goes on: the "
            "folders beyond it have their pages written but not kept current. Raise the "
            "limit (sysctl fs.inotify.max_user_watches=N) and start again to watch them "
            "all."));
    const QCommandLineOption charset(
        QStringLiteral("charset"),
        QStringLiteral("Write the pages in CHARSET: shift-jis (the default, the window's "
                       "pages: characters Shift-JIS cannot hold are written as character "
                       "references) or utf-8 (every character as it is; line 3 declares "
                       "charset=utf-8, and --stdout gives text that grep and other tools "
                       "read). A name that is not UTF-8 still links by its bytes. --check "
                       "reads each page in the character set it declares."),
        QStringLiteral("CHARSET"));
    const QCommandLineOption search(
        QStringLiteral("search"),
        QStringLiteral("With -r: write a search page beside the top FOLDER's page "
                       "(00_index.search.htm; with --page-name NAME.EXT, NAME.search.EXT) and "
                       "its index in parts (00_index.search.N.js, UTF-8), and add to every page "
                       "a search box that opens it. It finds files by words of their names "
                       "(letter case, width and composition ignored; * and ? as wildcards; a "
                       "word starting with / looks at the folder), works from file:// and any "
                       "web server, and is kept by the pages' rules: only Tarnwick's own files "
                       "are replaced, an unchanged part stays as it is, --watch rewrites only "
                       "the parts of changed folders, and each run of --shard K/N writes the "
                       "parts of its own folders (00_index.search.KofN.P.js) and the same "
                       "search page."));
    const QCommandLineOption sortable(
        QStringLiteral("sortable"),
        QStringLiteral("Add to every page a line of script that orders the file table by name, "
                       "date or size and the folder table by name, ascending or descending, "
                       "when a column's heading is clicked. Without a script the page reads "
                       "as before."));
    // The same list registers the options with the parser and tells ArgumentOfUnknownOptions which
    // names exist, so an option added here is known to both.
    const QList<QCommandLineOption> allOptions = {
        help, version, recursive, keepOwnFiles, exclude, toStdout, dryRun,  force,  check,
        jobs, quiet,   pageName,  title,        shard,   watch,    charset, search, sortable};
    parser.addOptions(allOptions);
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("Folders to index."),
                                 QStringLiteral("[FOLDER...]"));

    // Parsing fails on an unknown option or on a value-taking option given without a value.
    if (!parser.parse(arguments)) {
        // "-drafts" is read as the options d, r, a, f, t, s: a folder of such a name is
        // what the user most likely meant, and is shown after "--".
        if (!parser.unknownOptionNames().isEmpty()) {
            // When no argument can be singled out, the hint shows the word FOLDER instead.
            QString folder = ArgumentOfUnknownOptions(arguments, allOptions);
            if (folder.isEmpty()) folder = QStringLiteral("FOLDER");
            return UsageError(parser.errorText() +
                              QStringLiteral("\n\"--\" ends the options; a FOLDER whose name "
                                             "starts with \"-\" follows it: tarnwick-index "
                                             "[OPTIONS] -- %1")
                                  .arg(folder));
        }
        return UsageError(parser.errorText());
    }
    // Help and version are answered on standard output with status 0 before any value is checked,
    // so "--help --jobs x" still prints the help.
    if (parser.isSet(help)) return PrintAndExit{ToBytes(parser.helpText()), false, 0};
    if (parser.isSet(version)) return PrintAndExit{"tarnwick-index (Tarnwick) 0.5\n", false, 0};

    IndexOptions options;
    for (const QString& folder : parser.positionalArguments()) {
        // An empty argument ("") would otherwise stand for no folder at all.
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
        // toInt fails on text such as "4x" or a number beyond int, and 0 or a negative count is
        // refused as well.
        const int count = value.toInt(&number);
        if (!number || count < 1)
            return UsageError(
                QStringLiteral("--jobs needs a whole number of 1 or more, not '%1'").arg(value));
        options.jobs = count;
    }
    if (parser.isSet(pageName)) {
        // As with -j, only the last --page-name given counts; it is then checked by
        // PageNameProblem.
        options.pageName = ToBytes(parser.values(pageName).constLast());
        if (const QString problem = PageNameProblem(options.pageName); !problem.isEmpty())
            return UsageError(problem);
    }
    if (parser.isSet(title)) {
        options.titleTemplate = ToBytes(parser.values(title).constLast());
        // Either a carriage return or a line feed is refused, so the title stays one line of the
        // page.
        if (options.titleTemplate.find_first_of("\r\n") != std::string::npos)
            return UsageError(
                QStringLiteral("--title is one line of HTML; it cannot hold a line break"));
        // UnknownTitlePlaceholder gives back the first placeholder that is not {path}, {relative}
        // or {name}, which the message quotes.
        if (const auto unknown = UnknownTitlePlaceholder(options.titleTemplate))
            return UsageError(QStringLiteral("--title knows {path}, {relative} and {name}, not %1")
                                  .arg(FromBytes(unknown->c_str())));
    }
    if (parser.isSet(shard)) {
        const QString value = parser.values(shard).constLast();
        const QStringList parts = value.split(QLatin1Char('/'));
        bool indexIsNumber = false;
        bool countIsNumber = false;
        // isDigit alone accepts digits of other scripts; the check below 0x80 keeps to 0 to 9, and
        // signs and blanks such as "+1" or " 1" are refused too.
        const auto isDigits = [](const QString& text) {
            return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
                return c.isDigit() && c.unicode() < 0x80;
            });
        };
        // "2/5" passes this step; "1/2/3" or "a/5" leaves both flags false, which the check below
        // reports.
        if (parts.size() == 2 && isDigits(parts[0]) && isDigits(parts[1])) {
            options.shard.index = parts[0].toInt(&indexIsNumber);
            options.shard.count = parts[1].toInt(&countIsNumber);
        }
        // toInt can still fail on a number too large for int; "0/3" and "4/3" fail the range
        // check.
        if (!indexIsNumber || !countIsNumber || options.shard.count < 1 ||
            options.shard.index < 1 || options.shard.index > options.shard.count)
            return UsageError(QStringLiteral("--shard needs K/N with whole numbers 1 <= K <= N, "
                                             "not '%1'")
                                  .arg(value));
    }
    options.watch = parser.isSet(watch);
    options.search = parser.isSet(search);
    options.sortable = parser.isSet(sortable);
    if (parser.isSet(charset)) {
        const QString value = parser.values(charset).constLast();
        // Names are matched in any letter case: "UTF-8" and "Shift_JIS" are accepted as well.
        const QString name = value.toLower();
        if (name == QStringLiteral("utf-8") || name == QStringLiteral("utf8")) {
            options.encoding = PageEncoding::Utf8;
        } else if (name == QStringLiteral("shift-jis") || name == QStringLiteral("shift_jis") ||
                   name == QStringLiteral("sjis") || name == QStringLiteral("x-sjis") ||
                   name == QStringLiteral("cp932")) {
            options.encoding = PageEncoding::ShiftJis;
        } else {
            return UsageError(
                QStringLiteral("--charset knows shift-jis and utf-8, not '%1'").arg(value));
        }
    }
    // A UTF-8 page holds UTF-8 only; the names in it are made so, the title must be.
    if (options.encoding == PageEncoding::Utf8 && !IsUtf8(options.titleTemplate))
        return UsageError(QStringLiteral("--title is not UTF-8, which a page in utf-8 must be"));
    // The folder list is counted before "." is added as the default, so --stdout with no FOLDER
    // passes.
    if (options.toStdout && (options.folders.size() > 1 || options.recursive))
        return UsageError(
            QStringLiteral("--stdout writes the page of one folder; give at "
                           "most one FOLDER and no -r"));
    if (options.toStdout && (options.dryRun || options.check))
        return UsageError(QStringLiteral("--stdout cannot be combined with --dry-run or --check"));
    // Only the first failing combination is reported, in the order of these checks.
    if (options.dryRun && options.check)
        return UsageError(QStringLiteral("--dry-run and --check cannot be combined"));
    if (options.force && (options.check || options.toStdout))
        return UsageError(
            QStringLiteral("--force is for pages written into folders; it cannot be combined "
                           "with --check or --stdout"));
    // --shard 1/1 splits nothing and passes with --stdout.
    if (options.toStdout && options.shard.count > 1)
        return UsageError(
            QStringLiteral("--stdout writes the page of one folder; it cannot "
                           "be combined with --shard"));
    if (options.watch && (options.toStdout || options.dryRun || options.check))
        return UsageError(
            QStringLiteral("--watch keeps written pages current; it cannot be "
                           "combined with --stdout, --dry-run or --check"));
    if (options.watch && options.shard.count > 1)
        return UsageError(
            QStringLiteral("--watch cannot be combined with --shard: a watch sees "
                           "only the changes made on its own machine"));
    // The search page is written beside the top folder's page of a whole tree, which only -r
    // walks.
    if (options.search && !options.recursive)
        return UsageError(QStringLiteral("--search indexes a whole tree: give -r as well"));
    if (options.search) {
        // The search files' names follow the page's; they must be files of their own.
        const SearchNames names(options.pageName);
        // The part name built from the highest part number and the shard count stands for the
        // longest name a part can have, so one length check covers every part.
        const std::string longestPart =
            names.PartName(SearchIndex::MostParts - 1, options.shard.count, options.shard.count);
        // Both names must pass the page name rules (hidden, picture names, length), must differ
        // from the page name, and the page name itself must not read as a search file.
        for (const std::string& name : {names.page, longestPart})
            if (const QString problem = PageNameProblem(name); !problem.isEmpty() ||
                                                               name == options.pageName ||
                                                               names.IsSearchFile(options.pageName))
                return UsageError(
                    QStringLiteral("--page-name %1 leaves no name for the search page or its "
                                   "parts (%2)")
                        .arg(FromBytes(options.pageName.c_str()), FromBytes(name.c_str())));
    }
    // The current directory is the default only once no FOLDER is given, after every check above.
    if (options.folders.empty()) options.folders.push_back(".");
    return options;
}

// An explicit count is used up to 256; otherwise four threads per core up to 16, never fewer than
// the cores.
int JobsOfRun(const IndexOptions& options) {
    // More threads than this only wait on each other and the disk.
    constexpr int MostJobs = 256;
    if (options.jobs > 0) return std::min(options.jobs, MostJobs);
    // hardware_concurrency may give 0 when it cannot tell; the max makes that one core.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // 2 cores give max(2, min(8, 16)) = 8, 8 cores give 16, and 32 cores give max(32, 16) = 32.
    return std::max(cores, std::min(4 * cores, 16));
}

}  // namespace tarnwick
