// The window program's command line: the folder it starts in, --help and --version, and
// bad usage; read by the parser, by the real program, and by the start-up run in a
// process of its own.
#include "shell/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "shell/Unit1.h"
#include "shell/startup.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using test::EndChild;
using test::ErrorBoxWatch;
using test::InChildProcess;
using test::RunChildTest;
using test::StartIn;
using test::WorkingFolder;

// One row of the parser table; starts picks which fields are checked: only folder when the
// arguments should start the window, otherwise toStandardError, exitStatus and line.
struct ParseCase {
    const char* name;
    std::vector<const char*> arguments;  // after the program's name
    // A start: the folder; an answer: where it goes, its status and a line it holds.
    bool starts = false;
    std::string folder;
    bool toStandardError = false;
    int exitStatus = 0;
    std::string line;
};
// A failure names the case, not the bytes of its parameter.
void PrintTo(const ParseCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ShellCommandLine : public testing::TestWithParam<ParseCase> {};

TEST_P(ShellCommandLine, ReadsTheFolderOrAnswers) {
    // The parser takes argc and argv as main receives them, so the program's name goes first and
    // each table row lists only what follows; {"--", "-x"} becomes an argc of 3.
    std::vector<const char*> argv{"tarnwick"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    // The result holds either a StartFolder or a CommandLineAnswer, and the case's starts flag
    // says which one it must be.
    const auto parsed = ParseTarnwickArguments(static_cast<int>(argv.size()), argv.data());
    if (GetParam().starts) {
        ASSERT_TRUE(std::holds_alternative<StartFolder>(parsed));
        EXPECT_EQ(std::get<StartFolder>(parsed).folder, GetParam().folder);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<CommandLineAnswer>(parsed));
    const CommandLineAnswer& answer = std::get<CommandLineAnswer>(parsed);
    EXPECT_EQ(answer.toStandardError, GetParam().toStandardError);
    EXPECT_EQ(answer.exitStatus, GetParam().exitStatus);
    // The newline is added so the expected text must end a line of the answer; a prefix of a
    // longer line does not match.
    EXPECT_NE(answer.text.find(GetParam().line + "\n"), std::string::npos) << answer.text;
}

const std::string kUsage = "Usage: tarnwick [options] [FOLDER]";

// Each case's name becomes the test's name, so names must stay unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellCommandLine,
    testing::Values(
        ParseCase{"NothingStartsInTheCurrentDirectory", {}, true, "", false, 0, ""},
        ParseCase{"OneFolder", {"/srv/photos 2024"}, true, "/srv/photos 2024", false, 0, ""},
        ParseCase{"RelativeFolder", {"sub"}, true, "sub", false, 0, ""},
        ParseCase{"DashAloneIsAFolder", {"-"}, true, "-", false, 0, ""},
        ParseCase{"AfterTwoDashesADashIsAFolder", {"--", "-x"}, true, "-x", false, 0, ""},
        ParseCase{"Help", {"--help"}, false, "", false, 0, kUsage},
        ParseCase{"ShortHelp",
                  {"/srv", "-h"},
                  false,
                  "",
                  false,
                  0,
                  "  --version   Show the version and exit."},
        ParseCase{"Version", {"--version"}, false, "", false, 0, "tarnwick (Tarnwick) 0.5"},
        ParseCase{"UnknownOption",
                  {"--verbose", "/srv"},
                  false,
                  "",
                  true,
                  2,
                  "tarnwick: unknown option '--verbose'"},
        ParseCase{
            "TwoFolders", {"a", "b"}, false, "", true, 2, "tarnwick: give at most one FOLDER"},
        ParseCase{"EmptyFolder", {""}, false, "", true, 2, kUsage}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Compared whole, trailing newline included, both by the real program's standard error and by
// MissingDisplayMessage.
const std::string kNoDisplay =
    "tarnwick: cannot start: the window needs an X11 or Wayland display, and neither DISPLAY "
    "nor WAYLAND_DISPLAY is set (start it from a desktop session).\n";

std::string ProgramBesideTests() {
    return FolderOfPath(ExecutableFullName()) + "tarnwick";
}

// The real program, with no display of any kind in its environment.
TEST(ShellCommandLineProgram, AnswersWithoutADisplay) {
    // QT_QPA_PLATFORM is removed too, so the program cannot pick a platform that needs no display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // errStart is a prefix of standard error; only for exit status 1 must it be the whole of it.
    struct Run {
        QStringList arguments;
        int exitStatus;
        std::string out;
        std::string errStart;
    };
    for (const Run& run :
         {Run{{"--version"}, 0, "tarnwick (Tarnwick) 0.5\n", ""}, Run{{"--help"}, 0, "", ""},
          Run{{"--no-such-option"}, 2, "", "tarnwick: unknown option '--no-such-option'\n"},
          // The window itself says in one sentence what is missing, instead of Qt's abort.
          Run{{"/tmp"}, 1, "", kNoDisplay}}) {
        SCOPED_TRACE(run.arguments.join(' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QString::fromStdString(ProgramBesideTests()), run.arguments);
        // A program that hangs fails the assertion after 60 seconds and stops the loop.
        ASSERT_TRUE(program.waitForFinished(60000));
        // NormalExit means the program returned a status; an abort inside Qt would count as a
        // crash instead.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), run.exitStatus);
        const std::string out = program.readAllStandardOutput().toStdString();
        const std::string err = program.readAllStandardError().toStdString();
        // Help is checked only for its first line, so its other lines can change without touching
        // this test.
        if (run.arguments.first() == "--help") {
            EXPECT_EQ(out.rfind(kUsage + "\n", 0), 0u) << out;
        } else {
            EXPECT_EQ(out, run.out);
        }
        // With an empty errStart, rfind with position 0 returns 0 for any output, so --version and
        // --help pass only if their standard error is empty or, for --help, anything at all.
        if (run.exitStatus == 1) {
            EXPECT_EQ(err, run.errStart);
        } else {
            EXPECT_EQ(err.rfind(run.errStart, 0), 0u) << err;
        }
    }
}

// A null pointer stands for a variable that is not set; an empty string for one that is set to
// nothing.
struct DisplayCase {
    const char* platform;
    const char* display;
    const char* waylandDisplay;
    bool missing;
};

TEST(ShellDisplay, TheWindowNeedsOneOnlyOnPlatformsThatDrawOnOne) {
    // An empty DISPLAY counts as unset, as in "xcb:nomitshm"; a platform list counts as missing
    // only when none of its entries can draw without a display, as "wayland;xcb" does and
    // "wayland;offscreen" does not.
    const DisplayCase cases[] = {
        {nullptr, nullptr, nullptr, true},       {"", "", "", true},
        {"xcb", nullptr, nullptr, true},         {"wayland", nullptr, nullptr, true},
        {"wayland;xcb", nullptr, nullptr, true}, {"xcb:nomitshm", "", nullptr, true},
        {nullptr, ":0", nullptr, false},         {nullptr, nullptr, "wayland-0", false},
        {"xcb", ":1", nullptr, false},           {"offscreen", nullptr, nullptr, false},
        {"minimal", nullptr, nullptr, false},    {"wayland;offscreen", nullptr, nullptr, false},
        {"vnc", nullptr, nullptr, false},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "(unset)") + " " +
                     (c.display ? c.display : "(unset)") + " " +
                     (c.waylandDisplay ? c.waylandDisplay : "(unset)"));
        // The message is the whole kNoDisplay text or an empty string, nothing in between.
        EXPECT_EQ(MissingDisplayMessage(c.platform, c.display, c.waylandDisplay),
                  c.missing ? kNoDisplay : "");
    }
}

// The real program started on a folder, as a file manager's "Open with" starts it: it
// enters the folder and stays up.
TEST(ShellCommandLineProgram, StartsInTheFolderGiven) {
    test::TempFolder root;
    root.MakeFolder("Open with/Photos 写真");
    root.MakeFolder("config");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window come up with no display, and the settings go to a
    // folder the test owns.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(root / "config"));
    QProcess program;
    program.setProcessEnvironment(environment);
    // Starting in root makes a later change of working folder visible as a difference from root.
    program.setWorkingDirectory(QString::fromStdString(root.Path()));
    // The folder name holds a space and non-ASCII characters and goes to the program as one
    // argument.
    program.start(QString::fromStdString(ProgramBesideTests()),
                  {QString::fromStdString(root / "Open with/Photos 写真")});
    ASSERT_TRUE(program.waitForStarted(60000));
    // On Linux this link under /proc always points at the process's current working folder.
    const std::string cwd = "/proc/" + std::to_string(program.processId()) + "/cwd";
    // The link holds a resolved path, so the expected one is made canonical in case the temporary
    // folder lies behind a symbolic link.
    const std::string wanted = std::filesystem::canonical(root / "Open with/Photos 写真");
    const bool entered = QTest::qWaitFor(
        [&] {
            // The error_code overload yields an empty path instead of throwing while the link
            // cannot be read, so polling goes on.
            std::error_code error;
            return std::filesystem::read_symlink(cwd, error).string() == wanted;
        },
        30000);
    EXPECT_TRUE(entered);
    // Still running after it has entered the folder: the start did not end the program.
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(60000));
}

// Closes the main window once it is up, noting what it showed then.
class WindowAtFirstShowing {
public:
    // errors is captured by reference, so it must live until the timer stops; in the tests it is
    // declared before this object.
    explicit WindowAtFirstShowing(const ErrorBoxWatch& errors) {
        // The timer fires only while an event loop runs, so the check happens inside RunTarnwick's
        // loop.
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, &errors] {
            // Shown and on the screen, so the message loop runs and closing ends it.
            if (Form1 == nullptr || !Form1->isVisible() || Form1->windowHandle() == nullptr ||
                !Form1->windowHandle()->isExposed())
                return;
            // Stopping first takes the snapshot exactly once, at the first showing.
            timer_.stop();
            // Boxes shown before the window came up; later boxes are not counted.
            errorsBefore = errors.Texts();
            caption = Form1->windowTitle().toStdString();
            fileNames = Form1->Memo2->toPlainText().toStdString();
            folder = WorkingFolder();
            // Closing the window ends the message loop, so RunTarnwick returns.
            Form1->close();
        });
        timer_.start();
    }

    std::vector<std::string> errorsBefore;
    std::string caption;
    std::string fileNames;
    std::string folder;

private:
    QTimer timer_;
};

TEST(ShellCommandLineStart, ARelativeFolderIsEnteredBeforeTheWindowReadsIt) {
    // RunTarnwick runs the whole program and changes the working folder, so the check runs in a
    // process of its own and reports through its exit code.
    const test::ChildResult result = RunChildTest("ShellCommandLineChild.StartInARelativeFolder");
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 0);
}

TEST(ShellCommandLineChild, StartInARelativeFolder) {
    // In the ordinary test run this only skips; it does its work when started as the child.
    if (!InChildProcess()) GTEST_SKIP() << "runs in its own process";
    test::TempFolder root;
    root.MakeFolder("start/Open me");
    root.WriteFile("start/Open me/inside.txt", "x");
    StartIn start(root / "start");
    ErrorBoxWatch errors;
    WindowAtFirstShowing window(errors);
    // "Open me" is relative to the start folder, so the window shows inside.txt only if the folder
    // is entered before it reads its contents.
    const int code = RunTarnwick("Open me");
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{});
    EXPECT_EQ(window.folder, root / "start/Open me");
    // The caption is "TARNWICK ～" followed by the full path of the folder.
    EXPECT_EQ(window.caption, "TARNWICK ～" + root / "start/Open me");
    EXPECT_EQ(window.fileNames, "inside.txt\n");
    EndChild(code);
}

// A folder that cannot be entered is reported first; then the window comes up in the
// folder the program was started in.
TEST(ShellCommandLineStart, AFolderThatCannotBeEnteredIsReportedThenTheWindowComesUp) {
    // Each child runs in a process of its own and reports through its exit code.
    for (const char* child : {"StartInAMissingFolder", "StartInAFile"}) {
        SCOPED_TRACE(child);
        const test::ChildResult result =
            RunChildTest(std::string("ShellCommandLineChild.") + child);
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.exitCode, 0);
    }
}

// Besides the box, one English line on standard error names the folder, the reason and
// where the window opened instead.
void StartWhereItCannotGo(const std::string& folder, const std::string& message,
                          const std::string& reason) {
    test::TempFolder root;
    root.MakeFolder("start");
    root.WriteFile("start/here.txt", "x");
    root.WriteFile("a file", "x");
    StartIn start(root / "start");
    ErrorBoxWatch errors;
    WindowAtFirstShowing window(errors);
    // Flushing first keeps output buffered earlier out of the captured file.
    std::fflush(stderr);
    // The original standard error is kept so it can be restored after the run.
    const int savedError = ::dup(STDERR_FILENO);
    const std::string errorFile = root / "stderr";
    const int errorOut = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(errorOut, STDERR_FILENO);
    ::close(errorOut);
    const int code = RunTarnwick(root / folder);
    // Flushing again puts the program's buffered lines into the file before standard error is
    // restored.
    std::fflush(stderr);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    // Its first line; Qt's offscreen platform may add notes of its own after it.
    const std::string error = test::ReadWholeFile(errorFile);
    // Up to and including the first newline; with no newline find returns npos, npos + 1 wraps to
    // 0 and the comparison gets an empty string, which fails.
    EXPECT_EQ(error.substr(0, error.find('\n') + 1),
              "tarnwick: cannot open the folder " + root / folder + " (" + reason +
                  "); the window opens in " + root / "start" + "\n");
    // Exactly one box, and it came up before the window was shown.
    EXPECT_EQ(window.errorsBefore, std::vector<std::string>{message});
    EXPECT_EQ(errors.Caption(), "Tarnwick");
    EXPECT_EQ(window.folder, root / "start");
    EXPECT_EQ(window.caption, "TARNWICK ～" + root / "start");
    EXPECT_EQ(window.fileNames, "here.txt\n");
    EndChild(code);
}

TEST(ShellCommandLineChild, StartInAMissingFolder) {
    if (!InChildProcess()) GTEST_SKIP() << "runs in its own process";
    // A missing folder gives the system's "No such file or directory" reason.
    StartWhereItCannotGo("gone", "ﾌｧｲﾙが見つかりません.", "No such file or directory");
}

TEST(ShellCommandLineChild, StartInAFile) {
    if (!InChildProcess()) GTEST_SKIP() << "runs in its own process";
    // A plain file in place of a folder gives "Not a directory".
    StartWhereItCannotGo("a file", "不正なﾌｧｲﾙ名です.", "Not a directory");
}

}  // namespace
}  // namespace tarnwick
