#include "shell/Unit1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/editor_setting.h"
#include "tests/settings/launch_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;
using test::ErrorBoxWatch;

QLineEdit& FileNameBox(QFileDialog& dialog) {
    auto* box = dialog.findChild<QLineEdit*>("fileNameEdit");
    if (box == nullptr) throw std::runtime_error("the dialog has no file-name box");
    return *box;
}

// Puts a name into the dialog's file-name box, replacing what it held, and leaves the
// dialog as typing it leaves it: the name in the box, and in the file list only that
// name's entry selected, if there is one. Typed keys keep the list in step only while
// the box has the focus, which needs the dialog to be the active window; the offscreen
// platform activates windows when it gets round to it, and the name box's completion
// list, popping up as keys arrive, takes the activation away again. So the test sets
// that state itself.
void TypeName(QFileDialog& dialog, const std::string& name) {
    if (auto* files = dialog.findChild<QAbstractItemView*>("listView")) files->clearSelection();
    FileNameBox(dialog).setText(QString::fromStdString(name));
}

QPushButton& ButtonOf(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    QPushButton* button = buttons != nullptr ? buttons->button(which) : nullptr;
    if (button == nullptr) throw std::runtime_error("the dialog has no such button");
    return *button;
}

// Clicks the dialog's Open or Cancel button once it takes clicks.
void Press(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
    QPushButton& button = ButtonOf(dialog, which);
    test::WaitFor([&] { return button.isEnabled(); }, button.text().toStdString() + " enabled");
    QTest::mouseClick(&button, Qt::LeftButton);
}

// The real main window in a world of the test's own: stand-in programs first on PATH,
// the settings file and the desktop's associations in temporary folders, and the page
// folder (with a blank and Japanese in its name) current when the window starts.
class ShellLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"bin", "config", "data/applications", "none",
                                 "Pages 日本/with page", "elsewhere", "My Editors"})
            folder_.MakeFolder(name);
        folder_.WriteFile("Pages 日本/with page/00_index.htm", "<HTML></HTML>\n");
        const char* path = std::getenv("PATH");
        environment_.Set("PATH",
                         folder_ / "bin" + (path != nullptr ? ":" + std::string(path) : ""));
        environment_.Set("XDG_CONFIG_HOME", folder_ / "config");
        environment_.Set("XDG_CONFIG_DIRS", folder_ / "none");
        environment_.Set("XDG_DATA_HOME", folder_ / "data");
        environment_.Set("XDG_DATA_DIRS", folder_ / "none");
        environment_.Unset("XDG_CURRENT_DESKTOP");
        test::WriteRecorder(folder_ / "bin/xdg-open", folder_ / "opened");
        pageFolder_ = test::RealPath(folder_ / "Pages 日本");
        startIn_.emplace(pageFolder_);
        window_ = std::make_unique<TForm1>();
        window_->show();
        ASSERT_TRUE(test::WaitUntilExposed(window_.get()));
    }

    void TearDown() override {
        window_.reset();
        EXPECT_EQ(errors_.Texts(), Lines{});
    }

    // Clicks a tool button and gives what the stand-in program that writes `record`
    // recorded: its working folder, then its arguments.
    std::optional<Lines> ClickAndRecord(QAbstractButton* button, const std::string& record) {
        std::filesystem::remove(record);
        std::filesystem::remove(record + ".done");
        QTest::mouseClick(button, Qt::LeftButton);
        return test::WaitForRecord(record);
    }
    std::optional<Lines> Browser() { return ClickAndRecord(window_->SpeedButton4, opened_); }
    std::optional<Lines> Help() { return ClickAndRecord(window_->SpeedButton2, opened_); }
    std::optional<Lines> Edit(const std::string& record) {
        return ClickAndRecord(window_->SpeedButton5, record);
    }

    // HTML Editor設定, with the dialog handled by `act` inside its modal loop.
    void ChooseEditor(std::function<void(QFileDialog&)> act) {
        test::Script script;
        script.Then(
            [] {
                const auto* dialog = test::Modal<QFileDialog>();
                return dialog != nullptr && dialog->objectName() == "OpenDialog1" &&
                       dialog->isVisible();
            },
            [act = std::move(act)] { act(*test::Modal<QFileDialog>()); });
        QTest::mouseClick(window_->SpeedButton7, Qt::LeftButton);
    }
    // Chooses an editor the way a user does: browses to its folder, types its name, Open.
    void ChooseEditorAt(const std::string& folder, const std::string& name) {
        ChooseEditor([&](QFileDialog& dialog) {
            dialog.setDirectory(QString::fromStdString(folder));
            TypeName(dialog, name);
            Press(dialog, QDialogButtonBox::Open);
        });
    }

    // Opens a subfolder of the selected folder in the folder list with a double click.
    void OpenFolder(const std::string& name) {
        QListView* view = window_->DirectoryListBox1;
        const Lines texts = window_->DirectoryListBox1->EntryTexts();
        const auto found = std::find(texts.begin(), texts.end(), name);
        ASSERT_NE(found, texts.end()) << "no entry " << name;
        const QModelIndex index = view->model()->index(int(found - texts.begin()), 0);
        view->scrollTo(index);
        test::DoubleClick(view->viewport(), view->visualRect(index).center());
    }

    bool SettingsFileExists() const { return std::filesystem::exists(settingsFile_); }
    std::string SettingsText() const { return test::ReadWholeFile(settingsFile_); }

    test::TempFolder folder_;
    test::ScopedEnvironment environment_;
    std::optional<test::ScopedCurrentFolder> startIn_;
    std::string pageFolder_;
    std::string settingsFile_ = folder_ / "config/tarnwick/tarnwick.ini";
    std::string opened_ = folder_ / "opened";
    ErrorBoxWatch errors_;
    std::unique_ptr<TForm1> window_;
};

TEST_F(ShellLaunch, WithoutASettingsFileTheDialogShowsNotepadAndCancelWritesNothing) {
    std::string shown;
    ChooseEditor([&](QFileDialog& dialog) {
        shown = FileNameBox(dialog).text().toStdString();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "HTML Editor");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(shown, "Notepad.exe");
    EXPECT_FALSE(SettingsFileExists());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "config/tarnwick"));
}

// The ways a user may leave the page folder in the dialog before confirming or
// cancelling: Qt's dialog browses without moving the current directory, a dialog that
// changes the current directory as it browses is stood in for by moving it from inside.
enum class Browse { kSetDirectory, kTypedFolder, kMovesCurrentDirectory };
struct BrowseCase {
    const char* name;
    Browse browse;
    bool confirm;
};
// A failure names the case, not the bytes of its parameter.
void PrintTo(const BrowseCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ShellLaunchBrowsed : public ShellLaunch, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(ShellLaunchBrowsed, PageFolderStaysCurrentAndOnlyAConfirmedChoiceIsStored) {
    const std::string elsewhere = test::RealPath(folder_ / "elsewhere");
    if (!GetParam().confirm) {
        ASSERT_TRUE(WriteEditorSetting(settingsFile_, "earlier"));
    }
    const std::string before = SettingsFileExists() ? SettingsText() : "";

    ChooseEditor([&](QFileDialog& dialog) {
        switch (GetParam().browse) {
            case Browse::kSetDirectory:
                dialog.setDirectory(QString::fromStdString(elsewhere));
                break;
            case Browse::kTypedFolder:
                TypeName(dialog, elsewhere);
                // A folder's name opens that folder; the dialog stays.
                Press(dialog, QDialogButtonBox::Open);
                EXPECT_TRUE(dialog.isVisible());
                break;
            case Browse::kMovesCurrentDirectory:
                dialog.setDirectory(QString::fromStdString(elsewhere));
                std::filesystem::current_path(elsewhere);
                EXPECT_EQ(test::CurrentFolderPath(), elsewhere);
                break;
        }
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), elsewhere);
        TypeName(dialog, "html edit");
        if (GetParam().confirm) {
            Press(dialog, QDialogButtonBox::Open);
        } else {
            Press(dialog, QDialogButtonBox::Cancel);
        }
    });

    EXPECT_EQ(test::CurrentFolderPath(), pageFolder_);
    EXPECT_EQ(window_->DirectoryListBox1->CurrentFolder(), pageFolder_);
    if (GetParam().confirm) {
        EXPECT_EQ(SettingsText(), "[tarnwick]\nHtmlEditor=" + elsewhere + "/html edit\n");
    } else {
        EXPECT_EQ(SettingsText(), before);
    }
    // The browser command still opens the page of the selected folder.
    EXPECT_EQ(Browser(), (Lines{pageFolder_, pageFolder_ + "/00_index.htm"}));
}

INSTANTIATE_TEST_SUITE_P(
    , ShellLaunchBrowsed,
    ::testing::Values(
        BrowseCase{"SetDirectoryConfirmed", Browse::kSetDirectory, true},
        BrowseCase{"SetDirectoryCancelled", Browse::kSetDirectory, false},
        BrowseCase{"TypedFolderConfirmed", Browse::kTypedFolder, true},
        BrowseCase{"TypedFolderCancelled", Browse::kTypedFolder, false},
        BrowseCase{"MovedCurrentDirectoryConfirmed", Browse::kMovesCurrentDirectory, true},
        BrowseCase{"MovedCurrentDirectoryCancelled", Browse::kMovesCurrentDirectory, false}),
    [](const ::testing::TestParamInfo<BrowseCase>& info) { return info.param.name; });

TEST_F(ShellLaunch, ASecondChoiceReplacesTheFirstAndTheDialogShowsTheStoredEditor) {
    const std::string editors = test::RealPath(folder_ / "My Editors");
    ChooseEditorAt(editors, "first");
    std::string shown;
    ChooseEditor([&](QFileDialog& dialog) {
        shown = dialog.selectedFiles().value(0).toStdString();
        dialog.setDirectory(QString::fromStdString(test::RealPath(folder_ / "elsewhere")));
        TypeName(dialog, "second");
        Press(dialog, QDialogButtonBox::Open);
    });
    EXPECT_EQ(shown, editors + "/first");
    EXPECT_EQ(SettingsText(),
              "[tarnwick]\nHtmlEditor=" + test::RealPath(folder_ / "elsewhere") + "/second\n");
    EXPECT_EQ(test::CurrentFolderPath(), pageFolder_);
}

TEST_F(ShellLaunch, WithoutASettingsFileTheEditCommandStartsNotepadOnThePage) {
    test::WriteRecorder(folder_ / "bin/notepad", folder_ / "notepad");
    // No page saved yet: the editor starts all the same.
    EXPECT_EQ(Edit(folder_ / "notepad"), (Lines{pageFolder_, "00_index.htm"}));
    OpenFolder("with page");
    EXPECT_EQ(Edit(folder_ / "notepad"), (Lines{pageFolder_ + "/with page", "00_index.htm"}));
    EXPECT_FALSE(SettingsFileExists());
}

TEST_F(ShellLaunch, WithoutNotepadTheEditCommandOpensThePageInTheDesktopTextEditor) {
    test::WriteRecorder(folder_ / "desktop/text editor", folder_ / "desktop-record");
    folder_.WriteFile("data/applications/text.desktop",
                      "[Desktop Entry]\nType=Application\nName=Text\nExec=\"" +
                          folder_ / "desktop/text editor" + "\" %f\n");
    folder_.WriteFile("config/mimeapps.list", "[Default Applications]\ntext/plain=text.desktop\n");
    EXPECT_EQ(Edit(folder_ / "desktop-record"),
              (Lines{pageFolder_, pageFolder_ + "/00_index.htm"}));
}

TEST_F(ShellLaunch, AChosenEditorWithBlanksInItsPathStartsUnsplit) {
    const std::string editors = test::RealPath(folder_ / "My Editors");
    test::WriteRecorder(editors + "/html edit", folder_ / "chosen");
    // What a command line split at the blanks would start instead.
    test::WriteRecorder(folder_ / "bin/html", folder_ / "split");
    test::WriteRecorder(folder_ / "My", folder_ / "split");
    test::WriteRecorder(folder_ / "bin/notepad", folder_ / "split");
    ChooseEditorAt(editors, "html edit");
    EXPECT_EQ(Edit(folder_ / "chosen"), (Lines{pageFolder_, "00_index.htm"}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "split"));
}

TEST_F(ShellLaunch, AHandEditOfTheSettingsFileTakesEffectAtTheNextClick) {
    const std::string editors = test::RealPath(folder_ / "My Editors");
    test::WriteRecorder(editors + "/first", folder_ / "first");
    test::WriteRecorder(folder_ / "bin/second", folder_ / "second");
    ChooseEditorAt(editors, "first");
    EXPECT_EQ(Edit(folder_ / "first"), (Lines{pageFolder_, "00_index.htm"}));

    folder_.WriteFile("config/tarnwick/tarnwick.ini", "[TARNWICK]\r\nhtmleditor = second\r\n");
    EXPECT_EQ(Edit(folder_ / "second"), (Lines{pageFolder_, "00_index.htm"}));
    std::string shown;
    ChooseEditor([&](QFileDialog& dialog) {
        shown = FileNameBox(dialog).text().toStdString();
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(shown, "second");
}

TEST_F(ShellLaunch, AnEmptyStoredNameShowsAnEmptyBoxNotTheLastChoice) {
    folder_.WriteFile("My Editors/first", "");
    ChooseEditorAt(test::RealPath(folder_ / "My Editors"), "first");
    folder_.WriteFile("config/tarnwick/tarnwick.ini", "[tarnwick]\nHtmlEditor=\n");
    std::string shown = "?";
    bool canConfirm = true;
    ChooseEditor([&](QFileDialog& dialog) {
        shown = FileNameBox(dialog).text().toStdString();
        canConfirm = ButtonOf(dialog, QDialogButtonBox::Open).isEnabled();
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(shown, "");
    EXPECT_FALSE(canConfirm) << "the last choice is still selected";
    EXPECT_EQ(SettingsText(), "[tarnwick]\nHtmlEditor=\n");
}

TEST_F(ShellLaunch, BrowserOpensThePageOfTheSelectedFolder) {
    // No page saved here: handed over all the same, the desktop decides.
    EXPECT_EQ(Browser(), (Lines{pageFolder_, pageFolder_ + "/00_index.htm"}));
    OpenFolder("with page");
    const std::string withPage = pageFolder_ + "/with page";
    EXPECT_EQ(Browser(), (Lines{withPage, withPage + "/00_index.htm"}));
    // Also after the user went elsewhere in the editor dialog and cancelled.
    ChooseEditor([&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder_ / "elsewhere"));
        std::filesystem::current_path(folder_ / "elsewhere");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(Browser(), (Lines{withPage, withPage + "/00_index.htm"}));
}

TEST_F(ShellLaunch, HelpOpensTheHelpPageBesideTheProgramWhateverFolderIsSelected) {
    const std::string helpPage =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tarnwick.htm").string();
    EXPECT_TRUE(std::filesystem::is_regular_file(helpPage)) << helpPage;
    EXPECT_EQ(Help(), (Lines{pageFolder_, helpPage}));
    OpenFolder("with page");
    EXPECT_EQ(Help(), (Lines{pageFolder_ + "/with page", helpPage}));
}

}  // namespace
}  // namespace tarnwick
