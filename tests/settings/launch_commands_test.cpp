/*
 * Exercises the launch commands: starting the configured editor on the page, falling back to the
 * desktop's registered text editor, and handing the page or the help page to a FileOpener. The
 * fixture builds a private PATH and XDG folders inside a temporary folder, with the page folder
 * current. Recorder programs written there note what they were given in a record file, which
 * WaitForRecord returns as lines. The expectations read its first line as the folder the program
 * ran in and the rest as its arguments.
 */
#include "settings/launch_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/editor_setting.h"
#include "tests/settings/launch_support.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::TempFolder;
using Lines = std::vector<std::string>;

// Every launch happens in a world of the test's own: PATH holds only stand-in
// programs, the XDG folders are empty until a test registers a desktop editor, and the
// page folder (with a blank in its name) is current.
class SettingsEditCommand : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"bin", "config", "data/applications", "none", "pages/My Pages"}) {
            folder.MakeFolder(name);
        }
        environment.Set("PATH", folder / "bin");
        environment.Set("XDG_CONFIG_HOME", folder / "config");
        // Pointing the system-wide XDG lists at an empty folder keeps the machine's own desktop
        // entries and associations out of the lookup.
        environment.Set("XDG_CONFIG_DIRS", folder / "none");
        environment.Set("XDG_DATA_HOME", folder / "data");
        environment.Set("XDG_DATA_DIRS", folder / "none");
        environment.Unset("XDG_CURRENT_DESKTOP");
        // Emplaced only once the folder exists; declared after folder, it is destroyed first, so
        // the old current folder returns before the temporary tree goes.
        inPageFolder.emplace(folder / "pages/My Pages");
        pageFolder = test::RealPath(folder / "pages/My Pages");
    }

    // Runs the edit command and gives what the started program recorded in `record`.
    std::optional<Lines> Edit(const std::string& record) {
        // Both files left by an earlier launch are removed so the wait sees only this launch's
        // output.
        std::filesystem::remove(record);
        std::filesystem::remove(record + ".done");
        // No editor started gives nullopt, which no record, even an empty one, can be mistaken
        // for.
        if (!OpenPageInEditor(settingsFile)) return std::nullopt;
        return test::WaitForRecord(record);
    }

    void Set(const std::string& editor) { ASSERT_TRUE(WriteEditorSetting(settingsFile, editor)); }

    void RegisterDesktopEditor() {
        test::WriteRecorder(folder / "desktop/text editor", folder / "desktop-record");
        // The Exec path is quoted because it holds a blank; the expected record shows the program
        // gets its option and then the page's full path.
        folder.WriteFile("data/applications/text.desktop",
                         "[Desktop Entry]\nType=Application\nName=Text\nExec=\"" +
                             folder / "desktop/text editor" + "\" --new-window %U\n");
        folder.WriteFile("config/mimeapps.list",
                         "[Default Applications]\ntext/plain=text.desktop\n");
    }

    TempFolder folder;
    test::ScopedEnvironment environment;
    std::optional<test::ScopedCurrentFolder> inPageFolder;
    std::string pageFolder;
    std::string settingsFile = folder / "config/tarnwick/tarnwick.ini";
    std::string record = folder / "record";
};

struct EditorCase {
    const char* name;
    std::optional<std::string> setting;  // below the temporary folder; nothing: no file
    std::string editor;                  // the program expected to start
    std::vector<std::string> decoys;     // programs that must not start
};
// A failure names the case, not the bytes of its parameter.
void PrintTo(const EditorCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SettingsEditorLookup : public SettingsEditCommand,
                             public testing::WithParamInterface<EditorCase> {};

TEST_P(SettingsEditorLookup, StartsTheEditorOnThePageInTheSelectedFolder) {
    test::WriteRecorder(folder / GetParam().editor, record);
    for (const std::string& decoy : GetParam().decoys) {
        test::WriteRecorder(folder / decoy, folder / "decoy-record");
    }
    if (GetParam().setting) {
        std::string setting = *GetParam().setting;
        // A setting without '/' stays a bare name; one with '/' becomes a full path below the
        // temporary folder.
        Set(setting.find('/') == std::string::npos ? setting : folder / setting);
    }
    // Whether the page file exists changes nothing: the editor gets the same relative name either
    // way.
    for (bool pageSaved : {false, true}) {
        SCOPED_TRACE(pageSaved ? "page saved" : "no page yet");
        if (pageSaved) folder.WriteFile("pages/My Pages/00_index.htm", "<html>");
        EXPECT_EQ(Edit(record), (Lines{pageFolder, "00_index.htm"}));
    }
    // All decoys share one record file, so its absence shows none of them ran.
    EXPECT_FALSE(std::filesystem::exists(folder / "decoy-record"));
}

// NOTEPAD.EXE finds bin/notepad and ignores bin/Notepad.exe, yet Notepad.exe as given wins over
// notepad; a bare name is looked up on PATH, not in the page folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsEditorLookup,
    testing::Values(
        EditorCase{"NoSettingsFileFindsNotepad", std::nullopt, "bin/notepad", {}},
        EditorCase{"WindowsNameLowered", "NOTEPAD.EXE", "bin/notepad", {"bin/Notepad.exe"}},
        EditorCase{"NameAsGivenComesFirst", "Notepad.exe", "bin/Notepad.exe", {"bin/notepad"}},
        EditorCase{"BareName", "htmledit", "bin/htmledit", {"pages/My Pages/htmledit"}},
        EditorCase{"FullNameWithBlanks",
                   "My Editors/html edit",
                   "My Editors/html edit",
                   {"bin/html edit", "bin/notepad"}}),
    [](const testing::TestParamInfo<EditorCase>& info) { return info.param.name; });

TEST_F(SettingsEditCommand, HandEditOfTheSettingsFileTakesEffectAtTheNextCall) {
    test::WriteRecorder(folder / "bin/first", folder / "first-record");
    test::WriteRecorder(folder / "bin/second", folder / "second-record");
    Set("first");
    EXPECT_EQ(Edit(folder / "first-record"), (Lines{pageFolder, "00_index.htm"}));
    // CRLF endings, blanks around '=' and quotes around the value still read as second.
    folder.WriteFile("config/tarnwick/tarnwick.ini", "[tarnwick]\r\nHtmlEditor = \"second\"\r\n");
    EXPECT_EQ(Edit(folder / "second-record"), (Lines{pageFolder, "00_index.htm"}));
}

TEST_F(SettingsEditCommand, MissingEditorFallsBackToTheDesktopTextEditor) {
    RegisterDesktopEditor();
    folder.WriteFile("bin/not a program", "text");
    folder.WriteFile("pages/My Pages/notepad", "#!/bin/sh\n");
    chmod((folder / "pages/My Pages/notepad").c_str(), 0755);
    // No settings file, an empty name, a missing path and a file that is not a program all end in
    // the desktop editor, while the executable notepad in the page folder is passed over.
    for (std::optional<std::string> setting :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>(folder / "gone/editor"),
          std::optional<std::string>(folder / "bin/not a program")}) {
        SCOPED_TRACE(setting.value_or("(no settings file)"));
        if (setting) Set(*setting);
        EXPECT_EQ(Edit(folder / "desktop-record"),
                  (Lines{pageFolder, "--new-window", pageFolder + "/00_index.htm"}));
    }
}

// Nothing starts in three states: no setting with nothing registered, a missing configured path,
// and a registered entry whose program is not on PATH.
TEST_F(SettingsEditCommand, NothingHappensWithoutAnyEditor) {
    EXPECT_FALSE(OpenPageInEditor(settingsFile));
    Set(folder / "gone/editor");
    EXPECT_FALSE(OpenPageInEditor(settingsFile));
    // Registered, but its program is gone.
    folder.WriteFile("data/applications/text.desktop",
                     "[Desktop Entry]\nType=Application\nExec=vanished %f\n");
    folder.WriteFile("config/mimeapps.list", "[Default Applications]\ntext/plain=text.desktop\n");
    EXPECT_FALSE(OpenPageInEditor(settingsFile));
}

TEST_F(SettingsEditCommand, ChosenEditorStartsAfterBrowsingInTheDialog) {
    test::WriteRecorder(folder / "Editors/ed", record);
    folder.MakeFolder("elsewhere");
    // The dialog leaves a different folder current, yet the editor still starts in the page
    // folder.
    ChooseEditor(
        settingsFile,
        [&](const std::string&) -> std::optional<std::string> {
            std::filesystem::current_path(folder / "elsewhere");
            return folder / "Editors/ed";
        },
        ProcessCurrentFolder());
    EXPECT_EQ(Edit(record), (Lines{pageFolder, "00_index.htm"}));
}

// A stand-in for the desktop's handler that keeps the names it was given.
struct RecordingOpener : FileOpener {
    void OpenFile(const std::string& absolutePath) override { opened.push_back(absolutePath); }
    std::vector<std::string> opened;
};

TEST(SettingsBrowserCommand, OpensThePageOfTheCurrentFolderByItsFullName) {
    TempFolder folder;
    folder.MakeFolder("My Pages");
    RecordingOpener opener;
    {
        // The current folder is restored as each block ends; from the root the name is joined as
        // /00_index.htm, without a doubled slash.
        test::ScopedCurrentFolder inPageFolder(folder / "My Pages");
        OpenPageInBrowser(opener);  // no page saved: handed over all the same
    }
    {
        test::ScopedCurrentFolder atRoot("/");
        OpenPageInBrowser(opener);
    }
    EXPECT_EQ(opener.opened,
              (Lines{test::RealPath(folder / "My Pages") + "/00_index.htm", "/00_index.htm"}));
}

TEST(SettingsHelpCommand, OpensTheHelpPageBesideTheProgramWhateverFolderIsCurrent) {
    TempFolder folder;
    test::ScopedCurrentFolder elsewhere(folder.Path());
    RecordingOpener opener;
    OpenHelpPage(opener);
    // The running test binary's own path, so the help page is expected beside it whatever folder
    // is current.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(opener.opened, Lines{(program.parent_path() / "tarnwick.htm").string()});
}

}  // namespace
}  // namespace tarnwick
