// Every tool-bar command from the keyboard, on the real window: each key pressed while
// the user types in a name list, the command's real effect observed (a dialog that
// comes up and is answered by keyboard, a program started, a page saved, the process
// ended). Each key is shown in its button's tool tip and named in the help page.
#include "shell/Unit1.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QKeySequence>
#include <QTest>
#include <QToolTip>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page/forms/ListView.h"
#include "page/forms/Title.h"
#include "platform/paths.h"
#include "platform/qt/memo_text.h"
#include "settings/launch_commands.h"
#include "shell/Splash.h"
#include "tests/settings/launch_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;
using test::EndChild;
using test::InChildProcess;
using test::Modal;
using test::RunChildTest;
using test::Script;

// Each tool-bar button and the key that stands for it.
struct ButtonKey {
    TSpeedButton* TForm1::*button;
    const char* keys;
};
const ButtonKey kButtonKeys[] = {
    {&TForm1::SpeedButton1, "Ctrl+Q"},       {&TForm1::SpeedButton3, "Ctrl+L"},
    {&TForm1::SpeedButton4, "Ctrl+B"},       {&TForm1::SpeedButton5, "Ctrl+E"},
    {&TForm1::SpeedButton7, "Ctrl+Shift+E"}, {&TForm1::SpeedButton2, "F1"},
    {&TForm1::SpeedButton6, "Ctrl+I"},
};

// The real main window in a world of the test's own (stand-in programs first on PATH,
// the settings in a temporary folder), started in a folder with one subfolder and one
// file, active, with the keyboard in the folder name list.
class ShellKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"bin", "config", "pages/sub"}) folder_.MakeFolder(name);
        folder_.WriteFile("pages/note.txt", "n");
        const char* path = std::getenv("PATH");
        environment_.Set("PATH",
                         folder_ / "bin" + (path != nullptr ? ":" + std::string(path) : ""));
        environment_.Set("XDG_CONFIG_HOME", folder_ / "config");
        pageFolder_ = test::RealPath(folder_ / "pages");
        startIn_.emplace(pageFolder_);
        window_ = std::make_unique<TForm1>();
        window_->show();
        // The splash, released at creation, goes first.
        test::FreeReleasedWindows();
        BackInTheNameList();
        namesBefore_ = window_->Memo1->toPlainText();
    }

    void TearDown() override {
        // The key reached the command, not the name list.
        if (window_) {
            EXPECT_EQ(window_->Memo1->toPlainText(), namesBefore_);
        }
    }

    // The window active (as the desktop makes it again once a dialog has gone) and the
    // keyboard in the folder name list.
    void BackInTheNameList() {
        test::MakeActive(window_.get());
        window_->Memo1->setFocus();
        ASSERT_TRUE(window_->Memo1->hasFocus());
    }

    // Presses the keys as the user would, with the keyboard in the folder name list, or
    // in the file chooser for a key that a text box edits with on some platforms.
    void Press(const char* keys, bool inFileChooser = false) {
        BackInTheNameList();
        QWidget* target = window_->Memo1;
        if (inFileChooser) {
            target = window_->FileListBox1;
            target->setFocus();
        }
        QTest::keySequence(target, QKeySequence(QString::fromLatin1(keys)));
    }

    // Presses the keys and gives what the stand-in program that writes `record` recorded:
    // its working folder, then its arguments.
    std::optional<Lines> PressAndRecord(const char* keys, const std::string& record,
                                        bool inFileChooser = false) {
        Press(keys, inFileChooser);
        // The button clicks itself from the event loop once it has shown itself pressed.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return std::filesystem::exists(record + ".done"); }, 30000));
        return test::WaitForRecord(record);
    }

    // Waits until the script's last step has answered its dialog and no dialog is left.
    static bool AllAnswered(const bool& lastStepDone) {
        return QTest::qWaitFor(
            [&] { return lastStepDone && QApplication::activeModalWidget() == nullptr; }, 30000);
    }

    test::TempFolder folder_;
    test::ScopedEnvironment environment_;
    std::optional<test::ScopedCurrentFolder> startIn_;
    std::string pageFolder_;
    std::unique_ptr<TForm1> window_;
    QString namesBefore_;
};

TEST_F(ShellKeyboard, EachButtonsToolTipShowsItsKeyAndTheHelpPageNamesIt) {
    const std::string help =
        test::ReadWholeFile(FolderOfPath(ExecutableFullName()) + kHelpPageName);
    for (const ButtonKey& buttonKey : kButtonKeys) {
        TSpeedButton* button = window_.get()->*buttonKey.button;
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->shortcut(), QKeySequence(QString::fromLatin1(buttonKey.keys)));
        const QString shown = button->toolTip() + " (" + buttonKey.keys + ")";
        EXPECT_EQ(button->ShownToolTip(), shown);
        // As the pointer rests on the button.
        const QPoint centre(13, 13);
        QHelpEvent tip(QEvent::ToolTip, centre, button->mapToGlobal(centre));
        QApplication::sendEvent(button, &tip);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), shown);
        QToolTip::hideText();
        EXPECT_NE(help.find(std::string("<kbd>") + buttonKey.keys + "</kbd>"), std::string::npos);
    }
}

// LIST作成, then the title and preview dialogs by keyboard as they always worked: Escape
// cancels the title; Enter is GO!; in the preview Tab leaves the memo for Save, and
// Enter saves.
TEST_F(ShellKeyboard, ListMakesThePageWithoutTheMouse) {
    bool cancelled = false;
    {
        Script script;
        script.Then([] { return Modal<TForm4>() != nullptr; },
                    [&] {
                        QTest::keyClick(Modal<TForm4>()->focusWidget(), Qt::Key_Escape);
                        cancelled = true;
                    });
        Press("Ctrl+L");
        EXPECT_TRUE(AllAnswered(cancelled));
    }
    EXPECT_FALSE(std::filesystem::exists(pageFolder_ + "/00_index.htm"));

    bool saved = false;
    {
        Script script;
        script
            .Then([] { return Modal<TForm4>() != nullptr; },
                  [] { QTest::keyClick(Modal<TForm4>()->focusWidget(), Qt::Key_Return); })
            .Then([] { return Modal<TForm3>() != nullptr && Modal<TForm3>()->Loaded(); },
                  [&] {
                      TForm3* preview = Modal<TForm3>();
                      QTest::keyClick(preview->focusWidget(), Qt::Key_Tab);
                      EXPECT_EQ(preview->focusWidget(), preview->BitBtn1);
                      QTest::keyClick(preview->focusWidget(), Qt::Key_Return);
                      saved = true;
                  });
        Press("Ctrl+L");
        EXPECT_TRUE(AllAnswered(saved));
    }
    EXPECT_NE(test::ReadWholeFile(pageFolder_ + "/00_index.htm").find("note.txt"),
              std::string::npos);
}

TEST_F(ShellKeyboard, BrowserAndHelpOpenTheirPagesInTheDesktopsHandler) {
    test::WriteRecorder(folder_ / "bin/xdg-open", folder_ / "opened");
    const std::optional<Lines> browser = PressAndRecord("Ctrl+B", folder_ / "opened");
    // The page by its full name (a path, or a file URL of it).
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->back().ends_with(pageFolder_ + "/00_index.htm")) << browser->back();
    std::filesystem::remove(folder_ / "opened");
    std::filesystem::remove(folder_ / "opened.done");
    const std::optional<Lines> help = PressAndRecord("F1", folder_ / "opened");
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->back().ends_with(FolderOfPath(ExecutableFullName()) + kHelpPageName))
        << help->back();
}

TEST_F(ShellKeyboard, EditStartsTheEditorOnThePage) {
    test::WriteRecorder(folder_ / "bin/notepad", folder_ / "notepad");
    EXPECT_EQ(PressAndRecord("Ctrl+E", folder_ / "notepad", true),
              (Lines{pageFolder_, "00_index.htm"}));
}

TEST_F(ShellKeyboard, EditorSettingOpensTheEditorDialog) {
    bool cancelled = false;
    {
        Script script;
        script.Then(
            [this] {
                return QApplication::activeModalWidget() == window_->OpenDialog1 &&
                       window_->OpenDialog1->isVisible();
            },
            [&] {
                QTest::keyClick(window_->OpenDialog1->focusWidget(), Qt::Key_Escape);
                cancelled = true;
            });
        Press("Ctrl+Shift+E");
        EXPECT_TRUE(AllAnswered(cancelled));
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "config/tarnwick/tarnwick.ini"));
}

TEST_F(ShellKeyboard, AboutShowsTheAboutBoxThatEnterCloses) {
    bool closed = false;
    {
        Script script;
        script.Then([] { return Modal<TForm2>() != nullptr; },
                    [&] {
                        TForm2* about = Modal<TForm2>();
                        EXPECT_EQ(about->focusWidget(), about->Button1);
                        QTest::keyClick(about->focusWidget(), Qt::Key_Return);
                        closed = true;
                    });
        Press("Ctrl+I");
        EXPECT_TRUE(AllAnswered(closed));
    }
}

// An X server of the test's own (Xvfb), stopped by its process id.
class XServer {
public:
    XServer() {
        int ends[2];
        if (::pipe(ends) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            const std::string fd = std::to_string(ends[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                     "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[1]);
        char number[32] = {};
        std::size_t got = 0;
        // Xvfb writes the display's number once it takes connections.
        while (got < sizeof number - 1) {
            const ssize_t n = ::read(ends[0], number + got, sizeof number - 1 - got);
            if (n <= 0 || std::memchr(number, '\n', got + static_cast<std::size_t>(n))) {
                if (n > 0) got += static_cast<std::size_t>(n);
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ::close(ends[0]);
        const std::string display(number, std::strcspn(number, "\n"));
        if (!display.empty()) display_ = ":" + display;
    }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Keys pressed on a real X server, as X delivers them (xdotool), with the toolkit's own
// key bindings for this platform: a key that a text box edits with edits inside a name
// list, though a command has it too, and the command keeps it elsewhere; the commands'
// other keys act from inside a name list.
TEST(ShellKeyboardUnderX, TextBoxesKeepTheirEditingKeysAndCommandsTheirOthers) {
    const XServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    test::ScopedEnvironment environment;
    environment.Set("DISPLAY", server.Display());
    environment.Set("QT_QPA_PLATFORM", "xcb");
    const test::ChildResult child = RunChildTest("ShellKeyboardUnderXChild.KeysUnderX");
    EXPECT_TRUE(child.ended);
    EXPECT_EQ(child.exitCode, 0);
}

class ShellKeyboardUnderXChild : public ShellKeyboard {};

TEST_F(ShellKeyboardUnderXChild, KeysUnderX) {
    if (!InChildProcess()) GTEST_SKIP() << "runs in its own process";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    test::WriteRecorder(folder_ / "bin/notepad", folder_ / "notepad");
    test::WriteRecorder(folder_ / "bin/xdg-open", folder_ / "opened");
    // The stand-in programs run while the window goes on taking events.
    const auto recorded = [](const std::string& record) {
        return test::WaitFor([&] { return std::filesystem::exists(record + ".done"); },
                             record + " to be written")
                   ? test::WaitForRecord(record)
                   : std::nullopt;
    };
    const auto press = [](const char* keys) {
        EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("key"), QString::fromLatin1(keys)}),
                  0);
    };
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get(), 30000));
    QPlainTextEdit& files = *window_->Memo2;
    files.setFocus();
    files.moveCursor(QTextCursor::Start);
    const int lineEnd = static_cast<int>(QStringLiteral("note.txt").size());
    // The end of the line in the File List, which the toolkit binds to Ctrl+E here.
    press("ctrl+e");
    EXPECT_TRUE(test::WaitFor([&] { return files.textCursor().position() == lineEnd; },
                              "Ctrl+E to move to the end of the line"));
    // Ctrl+B still opens the page from inside the list; by then the command of Ctrl+E
    // would have started the editor.
    press("ctrl+b");
    EXPECT_TRUE(recorded(folder_ / "opened"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "notepad"));
    EXPECT_EQ(MemoText(files), "note.txt\n");
    // In the file chooser Ctrl+E is LIST編集 again.
    window_->FileListBox1->setFocus();
    ASSERT_TRUE(test::WaitFor([&] { return window_->FileListBox1->hasFocus(); }, "the focus"));
    press("ctrl+e");
    EXPECT_EQ(recorded(folder_ / "notepad"), (Lines{pageFolder_, "00_index.htm"}));
    window_.reset();
    EndChild(0);
}

TEST_F(ShellKeyboard, QuitEndsTheProcessWithCodeZero) {
    window_.reset();
    EXPECT_EQ(RunChildTest("ShellKeyboardChild.PressQuit").exitCode, 0);
}

TEST(ShellKeyboardChild, PressQuit) {
    if (!InChildProcess()) GTEST_SKIP() << "runs in its own process";
    auto* window = new TForm1();
    window->show();
    test::FreeReleasedWindows();
    test::MakeActive(window);
    window->Memo2->setFocus();
    ASSERT_TRUE(window->Memo2->hasFocus());
    window->Memo2->setPlainText("unsaved edit\n");
    QTest::keySequence(window->Memo2, QKeySequence(QStringLiteral("Ctrl+Q")));
    // The click follows the key once the button has shown itself pressed; a process
    // still here after that long was not ended by the key.
    QTest::qWait(static_cast<int>(std::chrono::milliseconds(test::kPatience).count()));
    EndChild(3);  // never reached when the key ends the process
}

}  // namespace
}  // namespace tarnwick
