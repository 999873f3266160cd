#include "platform/program_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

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

}  // namespace tarnwick
