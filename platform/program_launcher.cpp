#include "platform/program_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/profile_file.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace tarnwick {

namespace {

void ReportAndExit(int reportFd, int error) {
    ssize_t ignored = write(reportFd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Runs in the grandchild, between fork and exec: only async-signal-safe calls here.
[[noreturn]] void BecomeProgram(char* const* argv, const char* folder, int reportFd) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &standard, nullptr);
    sigaction(SIGCHLD, &standard, nullptr);

    int nothing = open("/dev/null", O_RDONLY);
    if (nothing > 0) {
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }
    // Descriptors of ours that lack close-on-exec must not stay open in the program.
    close_range(3U, ~0U, CLOSE_RANGE_CLOEXEC);

    if (folder != nullptr && chdir(folder) != 0) ReportAndExit(reportFd, errno);
    execv(argv[0], argv);
    ReportAndExit(reportFd, errno);
    _exit(127);
}

std::vector<std::string> SplitList(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) {
            part.remove_prefix(1);
        }
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
        if (!part.empty()) parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

std::string EnvironmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// The XDG base folders: the user's own first, then the system's; relative entries are
// not valid there and are left out.
std::vector<std::string> BaseFolders(const char* homeVariable, const std::string& homeDefault,
                                     const char* listVariable, const std::string& listDefault) {
    std::vector<std::string> folders;
    std::string home = EnvironmentOr(homeVariable, "");
    if (home.empty() || home.front() != '/') home = homeDefault;
    folders.push_back(home);
    for (std::string& folder : SplitList(EnvironmentOr(listVariable, listDefault), ':')) {
        if (folder.front() == '/') folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<std::string> ConfigFolders() {
    return BaseFolders("XDG_CONFIG_HOME", HomeFolder() + "/.config", "XDG_CONFIG_DIRS", "/etc/xdg");
}

std::vector<std::string> DataFolders() {
    return BaseFolders("XDG_DATA_HOME", HomeFolder() + "/.local/share", "XDG_DATA_DIRS",
                       "/usr/local/share:/usr/share");
}

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The entries of one group of a desktop-style key file (keys compare exactly, "#" starts
// a comment). Empty when the file or the group is missing.
KeyValues ReadKeyFileGroup(const std::string& path, std::string_view group) {
    KeyValues entries;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return entries;
    std::string content;
    struct stat facts {};
    if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode)) {
        char buffer[8192];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) content.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);

    bool inGroup = false;
    for (std::string& line : SplitList(content, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[" + std::string(group) + "]";
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        std::size_t valueStart = line.find_first_not_of(" \t", equals + 1);
        entries.emplace_back(key, valueStart == std::string::npos ? "" : line.substr(valueStart));
    }
    return entries;
}

std::optional<std::string> Lookup(const KeyValues& entries, std::string_view key) {
    for (const auto& [name, value] : entries) {
        if (name == key) return value;
    }
    return std::nullopt;
}

// The general escapes of a desktop entry's string value; the Exec value's own quoting
// escapes are left for the splitting.
std::string UnescapeString(std::string_view value) {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        char next = value[i + 1];
        switch (next) {
            case 's':
                result += ' ';
                break;
            case 'n':
                result += '\n';
                break;
            case 't':
                result += '\t';
                break;
            case 'r':
                result += '\r';
                break;
            case '\\':
                result += '\\';
                break;
            default:
                result += '\\';
                result += next;
                break;
        }
        ++i;
    }
    return result;
}

// A program named in a desktop entry: a path as it is, a bare name from PATH.
std::string ResolveProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
    return FindOnPath(name);
}

std::optional<std::string> FindDesktopFile(const std::string& id,
                                           const std::vector<std::string>& dataFolders) {
    // An id "vendor-app.desktop" may stand for applications/vendor/app.desktop.
    std::vector<std::string> relatives{id};
    for (std::size_t dash = id.find('-'); dash != std::string::npos;
         dash = id.find('-', dash + 1)) {
        std::string nested = id;
        nested[dash] = '/';
        relatives.push_back(nested);
    }
    for (const std::string& folder : dataFolders) {
        for (const std::string& relative : relatives) {
            std::string path = folder + "/applications/" + relative;
            struct stat facts {};
            if (stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) return path;
        }
    }
    return std::nullopt;
}

std::vector<std::string> CommandOfDesktopEntry(const std::string& path, const std::string& file) {
    KeyValues entry = ReadKeyFileGroup(path, "Desktop Entry");
    if (Lookup(entry, "Type").value_or("Application") != "Application") return {};
    if (Lookup(entry, "Hidden").value_or("false") == "true") return {};
    // Without a terminal around it a terminal editor would sit with no input.
    if (Lookup(entry, "Terminal").value_or("false") == "true") return {};
    if (auto tryExec = Lookup(entry, "TryExec")) {
        if (ResolveProgram(UnescapeString(*tryExec)).empty()) return {};
    }
    std::vector<std::string> command = ExecLineArguments(Lookup(entry, "Exec").value_or(""), file);
    if (command.empty()) return {};
    command[0] = ResolveProgram(command[0]);
    if (command[0].empty()) return {};
    return command;
}

std::vector<std::string> DesktopNames() {
    std::vector<std::string> names;
    for (std::string& name : SplitList(EnvironmentOr("XDG_CURRENT_DESKTOP", ""), ':')) {
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

bool StartDetached(const std::vector<std::string>& arguments, const std::string& workingFolder) {
    if (arguments.empty() || arguments[0].empty()) return false;
    // Everything the child needs is made before the fork: after it, in a process that
    // may have other threads, only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // The middle process ends at once, so the program is handed to init and this
        // process has nothing left to reap later.
        setsid();
        pid_t program = fork();
        if (program < 0) ReportAndExit(report[1], errno);
        if (program > 0) _exit(0);
        BecomeProgram(argv.data(), folder, report[1]);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The report pipe closes on a successful exec and carries errno on a failed one.
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    return got == 0;
}

bool IsExecutableFile(const std::string& path) {
    struct stat facts {};
    return !path.empty() && stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string FindOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return "";
    std::string path = EnvironmentOr("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const std::string& folder : SplitList(path, ':')) {
        if (folder.front() != '/') continue;
        std::string candidate = folder.back() == '/' ? folder + name : folder + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return "";
}

std::vector<std::string> ExecLineArguments(const std::string& execValue, const std::string& file) {
    std::string text = UnescapeString(execValue);
    std::vector<std::string> arguments;
    std::string current;
    bool present = false;  // the argument exists, even if empty ("")
    bool quoted = false;
    bool fileUsed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < text.size() &&
                       std::string_view("\"`$\\").find(text[i + 1]) != std::string_view::npos) {
                current += text[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (present) arguments.push_back(current);
            current.clear();
            present = false;
        } else if (c == '"') {
            quoted = true;
            present = true;
        } else if (c == '\\' && i + 1 < text.size()) {
            current += text[++i];
            present = true;
        } else if (c == '%' && i + 1 < text.size()) {
            char code = text[++i];
            if (code == '%') {
                current += '%';
                present = true;
            } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
                current += file;
                present = true;
                fileUsed = true;
            }
        } else {
            current += c;
            present = true;
        }
    }
    if (quoted) return {};
    if (present) arguments.push_back(current);
    if (arguments.empty()) return {};
    if (!fileUsed) arguments.push_back(file);
    return arguments;
}

std::vector<std::string> DefaultTextEditorCommand(const std::string& file) {
    const std::string mimeType = "text/plain";
    std::vector<std::string> configFolders = ConfigFolders();
    std::vector<std::string> dataFolders = DataFolders();
    std::vector<std::string> desktops = DesktopNames();

    // The association files, the most important first.
    std::vector<std::string> lists;
    auto addLists = [&](const std::string& folder) {
        for (const std::string& desktop : desktops)
            lists.push_back(folder + desktop + "-mimeapps.list");
        lists.push_back(folder + "mimeapps.list");
    };
    for (const std::string& folder : configFolders) addLists(folder + "/");
    for (const std::string& folder : dataFolders) {
        addLists(folder + "/applications/");
        lists.push_back(folder + "/applications/defaults.list");
    }

    std::vector<std::string> candidates;
    std::vector<std::string> removed;
    for (const std::string& list : lists) {
        auto ids = Lookup(ReadKeyFileGroup(list, "Default Applications"), mimeType);
        if (ids) {
            for (std::string& id : SplitList(*ids, ';')) candidates.push_back(std::move(id));
        }
    }
    for (const std::string& list : lists) {
        for (std::string& id : SplitList(
                 Lookup(ReadKeyFileGroup(list, "Removed Associations"), mimeType).value_or(""),
                 ';')) {
            removed.push_back(std::move(id));
        }
    }
    auto addUnlessRemoved = [&](const std::string& ids) {
        for (std::string& id : SplitList(ids, ';')) {
            if (std::find(removed.begin(), removed.end(), id) == removed.end()) {
                candidates.push_back(std::move(id));
            }
        }
    };
    for (const std::string& list : lists) {
        addUnlessRemoved(
            Lookup(ReadKeyFileGroup(list, "Added Associations"), mimeType).value_or(""));
    }
    for (const std::string& folder : dataFolders) {
        addUnlessRemoved(
            Lookup(ReadKeyFileGroup(folder + "/applications/mimeinfo.cache", "MIME Cache"),
                   mimeType)
                .value_or(""));
    }

    for (const std::string& id : candidates) {
        auto path = FindDesktopFile(id, dataFolders);
        if (!path) continue;
        std::vector<std::string> command = CommandOfDesktopEntry(*path, file);
        if (!command.empty()) return command;
    }
    return {};
}

}  // namespace tarnwick
