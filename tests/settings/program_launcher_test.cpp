/*
 * Tests FindOnPath, StartDetached and opening a file in the desktop's default text editor. The
 * PATH test builds three folders that hold a non-executable file, a folder and executable scripts
 * under shared names, to check which candidate is chosen. StartDetached and the editor tests use
 * recorder scripts, whose record file shows the working folder and the arguments the started
 * program received. The editor tests point every XDG variable into a temporary folder and run each
 * opening in a separate probe executable that lies beside the test binary.
 */
#include "platform/program_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/settings/launch_support.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::TempFolder;
using Arguments = std::vector<std::string>;

class SettingsFindOnPath : public testing::Test {
protected:
    void SetUp() override {
        // first holds a plain file and a folder under the names plain and folder, and second holds
        // programs under those same names. A correct search therefore passes over first and finds
        // second.
        for (const char* name : {"first", "second", "third"}) folder.MakeFolder(name);
        folder.WriteFile("first/plain", "text");  // not executable
        folder.MakeFolder("first/folder");        // a folder, not a program
        WriteProgram("second/plain");
        WriteProgram("second/folder");
        WriteProgram("third/plain");
        WriteProgram("third/relative");
    }

    void WriteProgram(const std::string& relative) {
        folder.WriteFile(relative, "#!/bin/sh\n");
        chmod((folder / relative).c_str(), 0755);
    }

    TempFolder folder;
    test::ScopedEnvironment environment;
};

TEST_F(SettingsFindOnPath, FindsTheFirstExecutableRegularFile) {
    // The relative entry third comes before second yet is not used: plain is found in second, and
    // relative, which exists only in third, is found through the absolute last entry. The trailing
    // slash on second adds no doubled slash to the result.
    environment.Set(
        "PATH", ":third:" + folder / "first" + "::" + folder / "second/" + ":" + folder / "third");
    // The current folder becomes the temporary folder, so the relative entry third names a real
    // folder that holds plain and relative.
    test::ScopedCurrentFolder inFolder(folder.Path());
    EXPECT_EQ(FindOnPath("plain"), folder / "second/plain");
    EXPECT_EQ(FindOnPath("folder"), folder / "second/folder");
    EXPECT_EQ(FindOnPath("relative"), folder / "third/relative");
    EXPECT_EQ(FindOnPath("missing"), "");
    // A name containing a slash is not searched for on PATH, and an empty name finds nothing.
    EXPECT_EQ(FindOnPath("third/plain"), "");
    EXPECT_EQ(FindOnPath(""), "");
}

TEST(SettingsStartDetached, RunsInTheGivenFolderAndLeavesNoChild) {
    TempFolder folder;
    folder.MakeFolder("work place");
    test::WriteRecorder(folder / "bin/recorder", folder / "record");
    // The arguments hold a blank, an empty string and shell characters, and the folder name holds
    // a space. The record must show each one unchanged, so nothing splits or expands them.
    ASSERT_TRUE(
        StartDetached({folder / "bin/recorder", "a b", "", "$HOME;x"}, folder / "work place"));
    auto record = test::WaitForRecord(folder / "record");
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, (Arguments{test::RealPath(folder / "work place"), "a b", "", "$HOME;x"}));
    // The middle process is reaped at once; the program belongs to init.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means this process has no children left, so neither the middle process nor the
    // program is waiting to be reaped.
    EXPECT_EQ(errno, ECHILD);
}

TEST(SettingsStartDetached, ProgramThatCannotRunIsReported) {
    TempFolder folder;
    folder.WriteFile("not a program", "text");
    test::WriteRecorder(folder / "recorder", folder / "record");
    // Failure cases: a missing file, a file without execute permission, a missing working folder
    // and an empty argument list. The recorder exists, so the third failure comes from the folder
    // alone.
    EXPECT_FALSE(StartDetached({folder / "missing"}));
    EXPECT_FALSE(StartDetached({folder / "not a program"}));
    EXPECT_FALSE(StartDetached({folder / "recorder"}, folder / "no such folder"));
    EXPECT_FALSE(StartDetached({}));
    // Failed starts also leave no child behind.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// A desktop of our own: XDG folders in a temporary folder, so the machine's own
// associations play no part, and stand-in programs on PATH. GLib reads the desktop's
// folders once per process, so each opening runs in a fresh probe process that inherits
// this environment.
class SettingsDesktopTextEditor : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"config", "config-dirs", "data/applications",
                                 "data-dirs/applications", "bin", "work"}) {
            folder.MakeFolder(name);
        }
        environment.Set("XDG_CONFIG_HOME", folder / "config");
        environment.Set("XDG_CONFIG_DIRS", folder / "config-dirs");
        environment.Set("XDG_DATA_HOME", folder / "data");
        environment.Set("XDG_DATA_DIRS", folder / "data-dirs");
        // These two variables are removed so the opening depends only on the folders set here.
        environment.Unset("XDG_CURRENT_DESKTOP");
        environment.Unset("DBUS_SESSION_BUS_ADDRESS");
        // PATH holds only bin, so no editor installed on the machine can be found. textedit there
        // is a recorder.
        environment.Set("PATH", folder / "bin");
        test::WriteRecorder(folder / "bin/textedit", record);
        // inWork is optional so the folder change happens here, after work exists. It is declared
        // after folder, so it is destroyed first and leaves work before the folder is removed.
        inWork.emplace(folder / "work");
    }

    // Writes a desktop entry into the user's data applications folder. extra adds lines such as
    // TryExec or Terminal, and exec defaults to a textedit command with the %f file placeholder.
    void WriteEntry(const std::string& name, const std::string& extra = "",
                    const std::string& exec = "textedit --new %f") {
        folder.WriteFile(
            "data/applications/" + name,
            "[Desktop Entry]\nType=Application\nName=Edit\nExec=" + exec + "\n" + extra);
    }
    // ids is a semicolon-separated list of entry names for text/plain, written into the user's
    // mimeapps.list.
    void SetDefault(const std::string& ids) {
        folder.WriteFile("config/mimeapps.list",
                         "[Default Applications]\ntext/plain=" + ids + "\n");
    }

    // Opens the file from a probe process; true when it said an editor was started.
    bool Open(const std::string& file) {
        const std::string probe = FolderOfPath(ExecutableFullName()) + "desktop_text_editor_probe";
        const pid_t child = fork();
        if (child == 0) {
            execl(probe.c_str(), probe.c_str(), file.c_str(), static_cast<char*>(nullptr));
            // 127 is the exit status when execl fails, and Open reports it as false.
            _exit(127);
        }
        int status = -1;
        // A probe that did not exit normally, for example one killed by a signal, also gives
        // false.
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    TempFolder folder;
    test::ScopedEnvironment environment;
    std::optional<test::ScopedCurrentFolder> inWork;
    std::string record = folder / "record";
};

TEST_F(SettingsDesktopTextEditor, NoneWhenNothingIsRegistered) {
    WriteEntry("textedit.desktop");
    // An entry exists but no default is set, so no editor is chosen and the recorder never writes
    // the record.
    EXPECT_FALSE(Open("/p/00_index.htm"));
    EXPECT_FALSE(std::filesystem::exists(record));
}

// The file reaches the editor as one argument, whatever it holds: no shell reads it.
TEST_F(SettingsDesktopTextEditor, TheUsersDefaultEditorGetsTheFile) {
    WriteEntry("textedit.desktop");
    WriteEntry("other.desktop", "", "textedit --other %f");
    // missing.desktop has no entry and is passed over. textedit.desktop comes before
    // other.desktop, so the record holds --new and not --other.
    SetDefault("missing.desktop;textedit.desktop;other.desktop");
    const std::string file = "/p/My Pages/it's \"$HOME\";`x` 日本.htm";
    ASSERT_TRUE(Open(file));
    EXPECT_EQ(test::WaitForRecord(record),
              (Arguments{test::RealPath(folder / "work"), "--new", file}));
}

TEST_F(SettingsDesktopTextEditor, EntriesThatCannotStartArePassedOver) {
    // tried fails its TryExec and gone's command is not on PATH, so usable is the first entry that
    // can start.
    WriteEntry("tried.desktop", "TryExec=no-such-editor\n", "textedit --tried %f");
    WriteEntry("gone.desktop", "", "no-such-editor %f");
    WriteEntry("usable.desktop", "", "textedit --usable %f");
    SetDefault("tried.desktop;gone.desktop;usable.desktop");
    ASSERT_TRUE(Open("/p/x.htm"));
    EXPECT_EQ(test::WaitForRecord(record),
              (Arguments{test::RealPath(folder / "work"), "--usable", "/p/x.htm"}));
}

// An editor that needs a terminal runs in one, as the desktop would start it.
TEST_F(SettingsDesktopTextEditor, ATerminalEditorRunsInATerminal) {
    WriteEntry("vi.desktop", "Terminal=true\n", "vi %f");
    test::WriteRecorder(folder / "bin/vi", folder / "vi-record");
    // xterm is a recorder that writes the shared record, while vi writes its own. Only the
    // terminal's record is checked.
    test::WriteRecorder(folder / "bin/xterm", record);
    SetDefault("vi.desktop");
    ASSERT_TRUE(Open("/p/x.htm"));
    const std::optional<Arguments> terminal = test::WaitForRecord(record);
    ASSERT_TRUE(terminal);
    ASSERT_GE(terminal->size(), 3u);
    // Only the last two terminal arguments are checked, the editor and the file. The terminal
    // options before them may be anything.
    EXPECT_EQ(Arguments(terminal->end() - 2, terminal->end()), (Arguments{"vi", "/p/x.htm"}));
}

}  // namespace
}  // namespace tarnwick
