/*
 * Exercises the stored editor setting: reading and writing the HtmlEditor key in the user's
 * settings file, and the choose flow, in which a scripted dialog is shown the current name and may
 * confirm, cancel, fail or change folders. Together the tests pin down four things. A missing file
 * reads as "Notepad.exe". A cancel leaves the file byte for byte. A refused choice raises an
 * Exception carrying its reason. The process folder is restored in every outcome.
 */
#include "settings/editor_setting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/open_folder.h"
#include "platform/exceptions.h"
#include "platform/profile_file.h"
#include "tests/settings/launch_support.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::ReadWholeFile;
using test::TempFolder;

TEST(SettingsEditorSetting, ReadsFromTheSettingsFolderOfTheUser) {
    TempFolder folder;
    test::ScopedEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", folder.Path());
    EXPECT_EQ(ReadEditorSetting(), "Notepad.exe");
    ASSERT_TRUE(WriteEditorSetting("/usr/bin/vi"));
    EXPECT_EQ(ReadWholeFile(folder / "tarnwick/tarnwick.ini"),
              "[tarnwick]\nHtmlEditor=/usr/bin/vi\n");
    EXPECT_EQ(ReadEditorSetting(), "/usr/bin/vi");
}

// Section and key differ in case from what is written, yet the empty value is returned rather than
// the "Notepad.exe" default.
TEST(SettingsEditorSetting, EmptyKeyIsNoMissingKey) {
    TempFolder folder;
    folder.WriteFile("tarnwick.ini", "[Tarnwick]\nHTMLEditor=\n");
    EXPECT_EQ(ReadEditorSetting(folder / "tarnwick.ini"), "");
}

// The choose command seen from the dialog's side: each showing records the name it
// was opened with; the script says where the user browses to and what is confirmed.
struct ScriptedDialog {
    std::vector<std::string> shownWith;
    std::optional<std::string> browseTo;
    std::optional<std::string> answer;
    bool fail = false;

    // The lambda keeps a pointer to this dialog, so the dialog must outlive every call; an unset
    // answer plays the part of a cancel.
    EditorFileDialog Callback() {
        return [this](const std::string& initialName) -> std::optional<std::string> {
            shownWith.push_back(initialName);
            if (browseTo) std::filesystem::current_path(*browseTo);
            if (fail) throw std::runtime_error("dialog failed");
            return answer;
        };
    }
};

class SettingsChooseEditor : public testing::Test {
protected:
    void Choose(ScriptedDialog& dialog) {
        ChooseEditor(settingsFile, dialog.Callback(), ProcessCurrentFolder());
    }

    TempFolder folder;
    // Declared after folder, so folder already exists when this is built; its config folder is not
    // created, so the first store must make it.
    std::string settingsFile = folder / "config/tarnwick.ini";
};

TEST_F(SettingsChooseEditor, ConfirmedNameIsStoredAndOfferedNextTime) {
    ScriptedDialog dialog;
    dialog.answer = "/opt/My Editor/html edit";
    Choose(dialog);
    EXPECT_EQ(ReadWholeFile(settingsFile), "[tarnwick]\nHtmlEditor=/opt/My Editor/html edit\n");

    dialog.answer = "/tmp/not/there";  // stored as given: the dialog needs no existing file
    Choose(dialog);
    EXPECT_EQ(ReadWholeFile(settingsFile), "[tarnwick]\nHtmlEditor=/tmp/not/there\n");
    // The second showing offers the first stored answer, so the file is read afresh before each
    // showing.
    EXPECT_EQ(dialog.shownWith,
              (std::vector<std::string>{"Notepad.exe", "/opt/My Editor/html edit"}));
}

TEST_F(SettingsChooseEditor, CancelWritesNothing) {
    ScriptedDialog dialog;
    Choose(dialog);
    EXPECT_FALSE(std::filesystem::exists(settingsFile));

    folder.MakeFolder("config");
    // Blanks around '=' are trimmed when read, as shownWith shows, yet a cancel keeps the comment
    // and spacing untouched.
    folder.WriteFile("config/tarnwick.ini", "; hand-written\n[tarnwick]\nHtmlEditor = ed\n");
    Choose(dialog);
    EXPECT_EQ(ReadWholeFile(settingsFile), "; hand-written\n[tarnwick]\nHtmlEditor = ed\n");
    EXPECT_EQ(dialog.shownWith, (std::vector<std::string>{"Notepad.exe", "ed"}));
}

TEST_F(SettingsChooseEditor, HandEditShowsInTheNextDialog) {
    folder.MakeFolder("config");
    folder.WriteFile("config/tarnwick.ini", "[tarnwick]\nHtmlEditor=/usr/bin/first\n");
    ScriptedDialog dialog;
    Choose(dialog);
    folder.WriteFile("config/tarnwick.ini", "[tarnwick]\nHtmlEditor=/usr/bin/second\n");
    Choose(dialog);
    EXPECT_EQ(dialog.shownWith, (std::vector<std::string>{"/usr/bin/first", "/usr/bin/second"}));
}

// A choice that is not kept must not pass in silence: the error box says why.
TEST_F(SettingsChooseEditor, AChoiceThatCannotBeStoredIsReportedWithTheReason) {
    struct Case {
        const char* what;
        std::string answer;
        std::string message;
    };
    // A file where the settings folder should be stops the write for root too.
    folder.WriteFile("config", "not a folder");
    const Case cases[] = {
        {"no folder", "/usr/bin/vi",
         FileCreateMessage(settingsFile) + " (" + ErrnoText(ENOTDIR) + ")"},
        {"line break", "/tmp/a\nOther=injected", "改行を含む名前は HTML Editor に設定できません"},
    };
    for (const Case& c : cases) {
        ScriptedDialog dialog;
        dialog.answer = c.answer;
        try {
            Choose(dialog);
            ADD_FAILURE() << c.what << ": nothing reported";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.message) << c.what;
        }
        // Neither failing case touched the blocking file.
        EXPECT_EQ(ReadWholeFile(folder / "config"), "not a folder");
    }
}

TEST_F(SettingsChooseEditor, CurrentDirectoryComesBackAfterBrowsing) {
    folder.MakeFolder("page folder");
    folder.MakeFolder("elsewhere");
    test::ScopedCurrentFolder inPageFolder(folder / "page folder");
    const std::string pageFolder = test::CurrentFolderPath();

    struct Case {
        std::optional<std::string> answer;
        bool fail;
    };
    // Confirm, cancel and a throwing dialog must each end with the page folder current again.
    for (const Case& scripted :
         {Case{"/usr/bin/vi", false}, Case{std::nullopt, false}, Case{std::nullopt, true}}) {
        ScriptedDialog dialog;
        dialog.browseTo = folder / "elsewhere";
        dialog.answer = scripted.answer;
        dialog.fail = scripted.fail;
        if (scripted.fail) {
            EXPECT_THROW(Choose(dialog), std::runtime_error);
        } else {
            Choose(dialog);
        }
        EXPECT_EQ(test::CurrentFolderPath(), pageFolder);
    }
    // Only the confirmed run stored a name; cancel and failure left it alone.
    EXPECT_EQ(ReadEditorSetting(settingsFile), "/usr/bin/vi");
}

}  // namespace
}  // namespace tarnwick
