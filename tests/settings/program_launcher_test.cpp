#include "platform/program_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/settings/launch_support.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::TempFolder;
using Arguments = std::vector<std::string>;

struct ExecCase {
    const char* name;
    std::string exec;
    Arguments expected;
};
// A failure names the case, not the bytes of its parameter.
void PrintTo(const ExecCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SettingsExecLine : public testing::TestWithParam<ExecCase> {};

TEST_P(SettingsExecLine, SplitsAndPlacesTheFile) {
    EXPECT_EQ(ExecLineArguments(GetParam().exec, "/p/00_index.htm"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsExecLine,
    testing::Values(
        ExecCase{"FileList", "gedit %U", {"gedit", "/p/00_index.htm"}},
        ExecCase{"SingleFile", "  kate   -b   %f  ", {"kate", "-b", "/p/00_index.htm"}},
        ExecCase{"QuotedProgram",
                 "\"/opt/My Editor/ed\" --new %F",
                 {"/opt/My Editor/ed", "--new", "/p/00_index.htm"}},
        ExecCase{"OtherCodesDropped",
                 "ed %i --x %c %k %d %D %n %N %v %m %u",
                 {"ed", "--x", "/p/00_index.htm"}},
        ExecCase{"NoPlaceForTheFile", "mousepad", {"mousepad", "/p/00_index.htm"}},
        ExecCase{"Percent", "ed --zoom=50%% %f", {"ed", "--zoom=50%", "/p/00_index.htm"}},
        ExecCase{"CodeInsideArgument", "ed --open=%f", {"ed", "--open=/p/00_index.htm"}},
        ExecCase{"EmptyQuotedArgument", "ed \"\" %f", {"ed", "", "/p/00_index.htm"}},
        // In the file: "a\\\\b" and "q\\"t"; the string escapes first, then the quoting.
        ExecCase{"Escapes", R"(ed "a\\\\b" "q\\"t" %f)", {"ed", "a\\b", "q\"t", "/p/00_index.htm"}},
        ExecCase{
            "ShellCharactersStayText", "ed ;rm -rf %f", {"ed", ";rm", "-rf", "/p/00_index.htm"}},
        ExecCase{"UnterminatedQuote", "\"ed %f", {}}, ExecCase{"Empty", "", {}},
        ExecCase{"OnlyCodes", "%i %c", {}}),
    [](const testing::TestParamInfo<ExecCase>& info) { return info.param.name; });

class SettingsFindOnPath : public testing::Test {
protected:
    void SetUp() override {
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
    environment.Set(
        "PATH", ":third:" + folder / "first" + "::" + folder / "second/" + ":" + folder / "third");
    test::ScopedCurrentFolder inFolder(folder.Path());
    EXPECT_EQ(FindOnPath("plain"), folder / "second/plain");
    EXPECT_EQ(FindOnPath("folder"), folder / "second/folder");
    EXPECT_EQ(FindOnPath("relative"), folder / "third/relative");
    EXPECT_EQ(FindOnPath("missing"), "");
    EXPECT_EQ(FindOnPath("third/plain"), "");
    EXPECT_EQ(FindOnPath(""), "");
}

TEST(SettingsStartDetached, RunsInTheGivenFolderAndLeavesNoChild) {
    TempFolder folder;
    folder.MakeFolder("work place");
    test::WriteRecorder(folder / "bin/recorder", folder / "record");
    ASSERT_TRUE(
        StartDetached({folder / "bin/recorder", "a b", "", "$HOME;x"}, folder / "work place"));
    auto record = test::WaitForRecord(folder / "record");
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, (Arguments{test::RealPath(folder / "work place"), "a b", "", "$HOME;x"}));
    // The middle process is reaped at once; the program belongs to init.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(SettingsStartDetached, ProgramThatCannotRunIsReported) {
    TempFolder folder;
    folder.WriteFile("not a program", "text");
    test::WriteRecorder(folder / "recorder", folder / "record");
    EXPECT_FALSE(StartDetached({folder / "missing"}));
    EXPECT_FALSE(StartDetached({folder / "not a program"}));
    EXPECT_FALSE(StartDetached({folder / "recorder"}, folder / "no such folder"));
    EXPECT_FALSE(StartDetached({}));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// A desktop of our own: XDG folders in a temporary folder, so the machine's own
// associations play no part.
class SettingsDefaultTextEditor : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"config", "config-dirs", "data/applications", "data-dirs/applications", "bin"}) {
            folder.MakeFolder(name);
        }
        environment.Set("XDG_CONFIG_HOME", folder / "config");
        environment.Set("XDG_CONFIG_DIRS", folder / "config-dirs");
        environment.Set("XDG_DATA_HOME", folder / "data");
        environment.Set("XDG_DATA_DIRS", folder / "data-dirs");
        environment.Unset("XDG_CURRENT_DESKTOP");
        environment.Set("PATH", folder / "bin");
        folder.WriteFile("bin/textedit", "#!/bin/sh\n");
        chmod((folder / "bin/textedit").c_str(), 0755);
    }

    void WriteEntry(const std::string& relative, const std::string& extra = "",
                    const std::string& exec = "textedit --new %U") {
        folder.WriteFile(
            relative, "[Desktop Entry]\nType=Application\nName=Edit\nExec=" + exec + "\n" + extra);
    }

    TempFolder folder;
    test::ScopedEnvironment environment;
};

TEST_F(SettingsDefaultTextEditor, NoneWhenNothingIsRegistered) {
    WriteEntry("data/applications/textedit.desktop");
    EXPECT_EQ(DefaultTextEditorCommand("/p/00_index.htm"), Arguments{});
}

TEST_F(SettingsDefaultTextEditor, DefaultApplicationOfTheUser) {
    WriteEntry("data/applications/textedit.desktop");
    folder.WriteFile("config/mimeapps.list",
                     "[Default Applications]\ntext/html=other.desktop\n"
                     "text/plain=missing.desktop;textedit.desktop;\n");
    EXPECT_EQ(DefaultTextEditorCommand("/p/00_index.htm"),
              (Arguments{folder / "bin/textedit", "--new", "/p/00_index.htm"}));
}

TEST_F(SettingsDefaultTextEditor, UsableEntryIsFoundWhereverItIsRegistered) {
    struct Case {
        const char* listFile;
        const char* list;
    };
    for (const Case& registered : {Case{"config-dirs/mimeapps.list",
                                        "[Default Applications]\ntext/plain=textedit.desktop\n"},
                                   Case{"data-dirs/applications/mimeapps.list",
                                        "[Added Associations]\ntext/plain=textedit.desktop;\n"},
                                   Case{"data-dirs/applications/mimeinfo.cache",
                                        "[MIME Cache]\ntext/plain=textedit.desktop;\n"}}) {
        SCOPED_TRACE(registered.listFile);
        WriteEntry("data-dirs/applications/textedit.desktop");
        folder.WriteFile(registered.listFile, registered.list);
        EXPECT_EQ(DefaultTextEditorCommand("/p/x.htm"),
                  (Arguments{folder / "bin/textedit", "--new", "/p/x.htm"}));
        std::filesystem::remove(folder / registered.listFile);
    }
}

TEST_F(SettingsDefaultTextEditor, UnusableEntriesArePassedOver) {
    WriteEntry("data/applications/hidden.desktop", "Hidden=true\n");
    WriteEntry("data/applications/terminal.desktop", "Terminal=true\n");
    WriteEntry("data/applications/gone.desktop", "", "no-such-editor %f");
    WriteEntry("data/applications/tried.desktop", "TryExec=no-such-editor\n");
    WriteEntry("data/applications/removed.desktop");
    folder.MakeFolder("data/applications/vendor");
    WriteEntry("data/applications/vendor/nested.desktop", "", "textedit --nested %f");
    folder.WriteFile("config/mimeapps.list",
                     "[Default Applications]\n"
                     "text/plain=hidden.desktop;terminal.desktop;gone.desktop;tried.desktop\n"
                     "[Removed Associations]\ntext/plain=removed.desktop\n"
                     "[Added Associations]\ntext/plain=removed.desktop;vendor-nested.desktop\n");
    EXPECT_EQ(DefaultTextEditorCommand("/p/x.htm"),
              (Arguments{folder / "bin/textedit", "--nested", "/p/x.htm"}));
}

TEST_F(SettingsDefaultTextEditor, DesktopSpecificListComesFirst) {
    WriteEntry("data/applications/plain.desktop", "", "textedit --plain %f");
    WriteEntry("data/applications/own.desktop", "", "textedit --own %f");
    environment.Set("XDG_CURRENT_DESKTOP", "X-Test:GNOME");
    folder.WriteFile("config/mimeapps.list", "[Default Applications]\ntext/plain=plain.desktop\n");
    folder.WriteFile("config/gnome-mimeapps.list",
                     "[Default Applications]\ntext/plain=own.desktop\n");
    EXPECT_EQ(DefaultTextEditorCommand("/p/x.htm"),
              (Arguments{folder / "bin/textedit", "--own", "/p/x.htm"}));
}

}  // namespace
}  // namespace tarnwick
