// The command line of tarnwick-index, as a script or a user may write it: the input is
// the arguments, separated by NUL (an argument holds none), followed by "-q", "--" and
// one last folder taken from the input's last argument. The parse either asks for a run, in
// which the folders and patterns are arguments as given, byte for byte, the last
// folder last; or answers at once: help and version on standard output with status 0,
// bad usage on standard error with status 2 and the usage line.
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "fuzz/support/fuzz_check.h"
#include "platform/utf8.h"

namespace {

using tarnwick::fuzz::Require;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsOneOf(const std::string& value, const std::vector<std::string>& arguments,
             std::string_view prefix) {
    for (const std::string& argument : arguments) {
        if (argument == value) return true;
        if (!prefix.empty() && std::string_view(argument).substr(0, prefix.size()) == prefix &&
            std::string_view(argument).substr(prefix.size()) == value)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The command parses with a core application present, as main sets it up.
    static int argc = 1;
    static char name[] = "tarnwick-index";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments = {"tarnwick-index"};
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::string_view rest = input;;) {
        const std::size_t nul = rest.find('\0');
        arguments.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    const std::string lastFolder = arguments.back();
    // "-q" before "--": an option left waiting for its value takes "-q" as it, as getopt
    // would; otherwise it only quiets the run. Either way "--" then ends the options.
    arguments.back() = "-q";
    arguments.push_back("--");
    arguments.push_back(lastFolder);

    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto parsed =
        tarnwick::ParseIndexOptions(static_cast<int>(arguments.size()), argv.data());

    if (const auto* answer = std::get_if<tarnwick::PrintAndExit>(&parsed)) {
        if (answer->exitStatus == 0) {
            Require(!answer->toStandardError && !answer->text.empty(),
                    "help or version went elsewhere than standard output", "", answer->text);
        } else {
            Require(answer->exitStatus == 2 && answer->toStandardError,
                    "bad usage gave another status or stream", "", answer->text);
            Require(
                answer->text.rfind("tarnwick-index: ", 0) == 0 &&
                    EndsWith(answer->text, "Try 'tarnwick-index --help' for more information.\n"),
                "bad usage without its message and usage line", "", answer->text);
        }
        return 0;
    }
    const auto& options = std::get<tarnwick::IndexOptions>(parsed);
    Require(!lastFolder.empty(), "an empty folder was taken");
    Require(!options.folders.empty() && options.folders.back() == lastFolder,
            "the last folder did not come through byte for byte", lastFolder,
            options.folders.empty() ? "" : options.folders.back());
    for (const std::string& folder : options.folders)
        Require(IsOneOf(folder, arguments, ""), "a folder that no argument gave", "", folder);
    for (const std::string& pattern : options.excludes)
        Require(IsOneOf(pattern, arguments, "--exclude="), "a pattern that no argument gave", "",
                pattern);
    Require(options.jobs >= 0, "a negative number of jobs");

    // The page name is one safe file name of an argument: never a path, a hidden name,
    // "." or "..", a picture's name, a control character, or too long for its temporary
    // file's name.
    const std::string& page = options.pageName;
    Require(page == "00_index.htm" || IsOneOf(page, arguments, "--page-name="),
            "a page name that no argument gave", "", page);
    Require(!page.empty() && page.size() <= 232 && page.find('/') == std::string::npos &&
                page[0] != '.',
            "an unsafe page name was taken", "", page);
    for (const char c : page)
        Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                "a page name with a control character was taken", "", page);
    std::string lowered = page;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* picture : {"logo.gif", "folder.gif", "file.gif"})
        Require(lowered != picture, "a picture's name was taken as the page name", "", page);
    // The title template is one line naming only the known fields.
    Require(options.titleTemplate.find_first_of("\r\n") == std::string::npos,
            "a title template of more than one line", "", options.titleTemplate);
    Require(!tarnwick::UnknownTitlePlaceholder(options.titleTemplate),
            "a title template with an unknown field", "", options.titleTemplate);
    // A page in UTF-8 holds UTF-8 only: its title template must be.
    if (options.encoding == tarnwick::PageEncoding::Utf8)
        for (std::size_t at = 0; at < options.titleTemplate.size();) {
            const std::size_t length = tarnwick::DecodeUtf8(options.titleTemplate, at).length;
            Require(length != 0, "a title that is not UTF-8 taken for a page in UTF-8", "",
                    options.titleTemplate);
            if (length == 0) break;
            at += length;
        }
    Require(options.shard.count >= 1 && options.shard.index >= 1 &&
                options.shard.index <= options.shard.count,
            "a shard that is none of its count");
    Require(!options.watch || (!options.toStdout && !options.dryRun && !options.check &&
                               options.shard.count == 1),
            "--watch taken with an option that writes no page or shares the tree");
    return 0;
}
