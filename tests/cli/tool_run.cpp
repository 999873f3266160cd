/*
 * Runs the built tarnwick-index as a child process for the tests, either to completion (RunTool)
 * or as a long-lived run (RunningTool) whose standard error is read through a pipe as it comes. In
 * both, standard output goes to an unlinked temporary file that is read back at the end. The child
 * reads from /dev/null and runs in the given folder, optionally as user 65534, under a file size
 * limit, or behind a wrapper command. In RunningTool, WaitFor fills err_, Wait drains it and reaps
 * the child, and status_ stays -1 until then, which is what Signal and the destructor check. The
 * remaining helpers hand trees to 65534, snapshot them, and read the summary line.
 */
#include "tests/cli/tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/paths.h"
#include "tests/support/temp_folder.h"

namespace tarnwick::test {

namespace fs = std::filesystem;

namespace {

// A file for a child's output, removed from the folder at once (the descriptor stays).
int AnonymousFile() {
    char name[] = "/tmp/tarnwick-cli-output-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkstemp");
    ::unlink(name);
    return fd;
}

std::string ReadBack(int fd) {
    std::string bytes;
    char buffer[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return bytes;
}

// A copy of the program with its pictures beside it, in a folder any user may enter:
// the unprivileged child may not reach the build wherever it lies.
const std::string& ProgramAnyoneMayRun() {
    // Both statics are built once per test process, and the folder lasts until the process exits.
    static const TempFolder folder;
    static const std::string program = [] {
        const std::string built = FolderOfPath(ExecutableFullName());
        for (const char* name :
             {"tarnwick-index", "logo_org.gif", "fold_org.gif", "file_org.gif"}) {
            // The name is appended directly, so FolderOfPath's result must end in a separator. The
            // mode becomes 0777 minus 020 and 002, that is 0755.
            fs::copy_file(built + name, folder / name, fs::copy_options::overwrite_existing);
            fs::permissions(folder / name,
                            fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
        }
        return folder / "tarnwick-index";
    }();
    return program;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& workingFolder, As as,
                std::int64_t fileSizeLimit) {
    // Only runs as Nobody use the copy; the caller's runs execute the build in place.
    const std::string program = as == As::Nobody
                                    ? ProgramAnyoneMayRun()
                                    : FolderOfPath(ExecutableFullName()) + "tarnwick-index";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const int out = AnonymousFile();
    const int err = AnonymousFile();
    const pid_t child = ::fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
    // A failed setup step ends the child with its own code (127 redirection or exec, 126 dropping
    // root, 125 chdir, 124 limits), which shows up as run.status.
    if (child == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        // setgroups and setgid must come before setuid, since they are refused once root is given
        // up. A caller that is not root skips this and runs as itself.
        if (as == As::Nobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(126);
        if (::chdir(workingFolder.c_str()) != 0) ::_exit(125);
        // Setting both soft and hard limits makes a write past the limit raise SIGXFSZ, which is
        // status 153 on Linux (128+25). Core files are disabled so the killed run leaves none in
        // the working folder.
        if (fileSizeLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                               static_cast<rlim_t>(fileSizeLimit)};
            const rlimit noCore{0, 0};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::setrlimit(RLIMIT_CORE, &noCore) != 0)
                ::_exit(124);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // Every run of a test ends within seconds; one that has not ended long after is hung,
    // and is ended so the test fails on its status and says so, instead of waiting for
    // the suite's own limit.
    constexpr auto patience = std::chrono::seconds(120);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    bool ended = true;
    // Polling with WNOHANG every 2 ms, rather than blocking, lets the deadline be checked.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            // Retrying on EINTR makes sure the killed child is reaped. Its status then reads 128+9
            // = 137.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            ended = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ToolRun run;
    // For example, exit(3) gives 3 and SIGKILL gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadBack(out);
    run.err = ReadBack(err);
    if (!ended)
        run.err += "\n(tarnwick-index had not ended after " + std::to_string(patience.count()) +
                   " s and was killed)\n";
    return run;
}

RunningTool::RunningTool(const std::vector<std::string>& arguments,
                         const std::string& workingFolder,
                         const std::vector<std::string>& wrapper) {
    const std::string program = FolderOfPath(ExecutableFullName()) + "tarnwick-index";
    std::vector<std::string> command = wrapper;
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipe[2];
    // With O_CLOEXEC, no pipe end outlives exec except the one dup2 puts on fd 2, because dup2
    // clears the flag on its copy.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    outFile_ = AnonymousFile();
    child_ = ::fork();
    if (child_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child_ == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        // Standard error goes to the pipe so it can be read during the run. Standard output goes
        // to a file so a full pipe can never block the child.
        if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(outFile_, 1) < 0 || ::dup2(pipe[1], 2) < 0)
            ::_exit(127);
        if (::chdir(workingFolder.c_str()) != 0) ::_exit(125);
        // A search on PATH for the wrapper, the command by its full path.
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    errPipe_ = pipe[0];
}

RunningTool::~RunningTool() {
    // The kill happens only while the child is unreaped. Wait then reaps it, so no zombie is left.
    if (status_ < 0 && child_ > 0) {
        ::kill(child_, SIGKILL);
        Wait(std::chrono::seconds(60));
    }
    if (errPipe_ >= 0) ::close(errPipe_);
    if (outFile_ >= 0) ::close(outFile_);
}

bool RunningTool::ReadSome(int timeoutMs) {
    pollfd waited{errPipe_, POLLIN, 0};
    // A timeout or a poll error both count as "still running", so WaitFor keeps looping until its
    // deadline.
    if (::poll(&waited, 1, timeoutMs) <= 0) return true;
    char buffer[4096];
    const ssize_t got = ::read(errPipe_, buffer, sizeof buffer);
    if (got > 0) err_.append(buffer, static_cast<size_t>(got));
    // A read error also returns true.
    return got != 0;  // false at the end of the stream: the run has ended
}

bool RunningTool::WaitFor(const std::function<bool(const std::string& err)>& ready,
                          std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The predicate is checked before any read, so a condition already met returns at once.
    while (!ready(err_)) {
        if (std::chrono::steady_clock::now() >= deadline || errPipe_ < 0) return false;
        if (!ReadSome(100)) {
            ::close(errPipe_);
            errPipe_ = -1;
            return ready(err_);
        }
    }
    return true;
}

void RunningTool::Signal(int signal) const {
    // After reaping, the pid may belong to another process, so signals are sent only while status_
    // is still -1.
    if (status_ < 0) ::kill(child_, signal);
}

ToolRun RunningTool::Wait(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A predicate that never holds drains standard error to its end (or the limit), so err_ is
    // complete before the status is taken.
    WaitFor([](const std::string&) { return false; }, limit);
    int status = 0;
    while (status_ < 0) {
        const pid_t done = ::waitpid(child_, &status, WNOHANG);
        if (done == child_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (done < 0 && errno != EINTR) {
            break;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, &status, 0);
            // The value 128+SIGKILL is set directly because the status from the blocking waitpid
            // is not decoded.
            status_ = 128 + SIGKILL;
        } else {
            ::usleep(10000);
        }
    }
    ToolRun run;
    run.status = status_;
    run.err = err_;
    // ReadBack closes what it gets, so a duplicate is passed and outFile_ stays open for the
    // destructor. Since ReadBack seeks to 0 first, the output can be read again.
    run.out = ReadBack(::dup(outFile_));
    return run;
}

void GiveToNobody(const std::string& folder) {
    // Only root may change owners; any other caller leaves the tree as it is.
    if (::geteuid() != 0) return;
    // lchown changes links themselves rather than their targets, and the iterator does not descend
    // through directory links by default.
    if (::lchown(folder.c_str(), 65534, 65534) != 0)
        throw std::system_error(errno, std::generic_category(), "lchown " + folder);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (::lchown(entry.path().c_str(), 65534, 65534) != 0)
            throw std::system_error(errno, std::generic_category(), "lchown");
}

std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        // is_regular_file follows links, so links are excluded first.
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        files.emplace_back(fs::relative(entry.path(), folder).string(),
                           ReadWholeFile(entry.path().string()));
    }
    // Sorting by relative path makes two snapshots comparable regardless of directory order.
    std::sort(files.begin(), files.end());
    return files;
}

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ADDRESS_SANITIZER 1
#endif
#endif
// These words prefix a RunningTool command: "prlimit --as=N" followed by the command. The bytes
// parameter is ignored in the sanitizer build.
std::vector<std::string> AddressSpaceCap([[maybe_unused]] unsigned long bytes) {
#ifdef TARNWICK_ADDRESS_SANITIZER
    return {};
#else
    return {"prlimit", "--as=" + std::to_string(bytes)};
#endif
}

std::string PageOfAnEarlierRun() {
    return "<html>\r\n<head>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-sjis\">\r\n"
           "<meta name=\"GENERATOR\" content=\"Tarnwick version 0.5\">\r\n"
           "<title>an earlier page</title>\r\n</head>\r\n<body>\r\n</body>\r\n</html>\r\n";
}

namespace {

// "3 folders, 1 file, 0.1 s", the run's last line.
const std::regex& Summary() {
    // The pattern is anchored to a whole line, and group 1 captures the folder count. For example,
    // "1 folder, 2 files, 0.03 s" gives 1.
    static const std::regex summary(R"(^([0-9]+) folders?, [0-9]+ files?, [0-9.]+ s$)");
    return summary;
}

}  // namespace

int SummaryFolders(const std::string& err) {
    std::smatch match;
    int folders = -1;
    // When several lines match, the last one wins. A final line without a newline is still
    // covered, because substr with npos takes the rest.
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end - at);
        if (std::regex_search(line, match, Summary())) folders = std::stoi(match[1]);
        at = end == std::string::npos ? err.size() : end + 1;
    }
    return folders;
}

std::vector<std::string> ErrorLines(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end - at);
        if (!std::regex_search(line, Summary())) lines.push_back(line);
        at = end == std::string::npos ? err.size() : end + 1;
    }
    return lines;
}

std::string WithoutSeconds(const std::string& err) {
    static const std::regex seconds(R"((folders?, [0-9]+ files?, )[0-9.]+ s)");
    // The match is not anchored, so every occurrence is replaced. For example, "3 folders, 1 file,
    // 0.1 s" becomes "3 folders, 1 file, T s".
    return std::regex_replace(err, seconds, "$1T s");
}

}  // namespace tarnwick::test
