// Helpers for tests that drive the real windows: starting in a folder, acting inside
// modal dialogs, answering error boxes, and running a test in a process of its own.
//
// Every wait here is for a state (a dialog up, a button enabled, a process ended), never
// for a time or a number of timer ticks: a busy machine may take seconds for what takes
// milliseconds on a quiet one. The limit of each wait, kPatience, only ends a test that
// went wrong, so that it fails with a message instead of hanging.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace tarnwick::test {

// How long a window test waits for a state before it calls it a fault. Far beyond what
// any step needs even on a loaded machine; well within ctest's limit for one test.
inline constexpr std::chrono::seconds kPatience{60};
// A child process runs a whole test, with waits of its own.
inline constexpr std::chrono::seconds kChildPatience = 2 * kPatience;

// Runs the event loop until `condition` holds; fails the test, naming `what`, when it
// does not hold within kPatience.
inline bool WaitFor(const std::function<bool()>& condition, const std::string& what) {
    if (QTest::qWaitFor(condition, static_cast<int>(std::chrono::milliseconds(kPatience).count())))
        return true;
    ADD_FAILURE() << "waited in vain for " << what;
    return false;
}

inline std::string WorkingFolder() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// Makes a folder the process's current directory for one test, as starting the program
// there would.
class StartIn {
public:
    explicit StartIn(const std::string& folder) : previous_(WorkingFolder()) {
        if (::chdir(folder.c_str()) != 0) ADD_FAILURE() << "cannot enter " << folder;
    }
    ~StartIn() {
        if (::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << previous_;
    }
    StartIn(const StartIn&) = delete;
    StartIn& operator=(const StartIn&) = delete;

private:
    std::string previous_;
};

// Waits until the window system shows the window (the platform does so when it gets
// round to it).
inline bool WaitUntilExposed(QWidget* window) {
    return QTest::qWaitForWindowExposed(
        window, static_cast<int>(std::chrono::milliseconds(kPatience).count()));
}

// Makes a window the active one at once, as the window system does when it brings the
// window up for the user: its focus widget gets the keyboard focus. The offscreen
// platform activates windows only when it gets round to it, so a test that waited for
// that would wait on the machine's speed.
inline void MakeActive(QWidget* window) {
    QApplication::setActiveWindow(window);
}

template <class Dialog>
Dialog* Modal() {
    return qobject_cast<Dialog*>(QApplication::activeModalWidget());
}

// The error box, when it is the window the user must answer.
inline QMessageBox* ErrorBox() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->objectName() == "ErrorBox" ? qobject_cast<QMessageBox*>(modal)
                                                                 : nullptr;
}

inline void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// A double-click as the system delivers it: press, release, double-click, release.
inline void DoubleClick(QWidget* widget, QPoint at) {
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Japanese text arrives from the input method as committed text.
inline void TypeThroughInputMethod(QWidget* widget, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

inline void AcceptErrorBox() {
    Click(ErrorBox()->button(QMessageBox::Ok));
}

// Accepts every error box that comes up while it lives, keeping what each said, so a
// test can tell what the user was told and never waits on a box.
class ErrorBoxWatch {
public:
    ErrorBoxWatch() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || box->objectName() != "ErrorBox" || !box->isVisible())
                    continue;
                texts_.push_back(box->text().toStdString());
                captions_.push_back(box->windowTitle().toStdString());
                box->accept();
            }
        });
        timer_.start();
    }
    ErrorBoxWatch(const ErrorBoxWatch&) = delete;
    ErrorBoxWatch& operator=(const ErrorBoxWatch&) = delete;

    // The texts of all boxes so far, first first.
    const std::vector<std::string>& Texts() const { return texts_; }
    // The first box's text and caption; empty while none came.
    std::string Text() const { return texts_.empty() ? "" : texts_.front(); }
    std::string Caption() const { return captions_.empty() ? "" : captions_.front(); }

private:
    QTimer timer_;
    std::vector<std::string> texts_;
    std::vector<std::string> captions_;
};

// Windows closed or released are freed when the message loop next runs; the tests run
// no loop of their own, so they let it happen here.
inline void FreeReleasedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Steps run in order from a timer while modal dialogs hold the event loop: each waits
// for its condition, then acts (an action may open a further modal dialog; the next
// steps go on inside it). A step that does not come within kPatience, or a dialog that
// the last action leaves open as long, fails the test and is closed, so no test hangs.
class Script {
public:
    Script() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
        waitingSince_ = std::chrono::steady_clock::now();
    }
    ~Script() { EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps never ran"; }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    Script& Then(std::function<bool()> condition, std::function<void()> action) {
        steps_.push_back({std::move(condition), std::move(action)});
        return *this;
    }

private:
    struct Step {
        std::function<bool()> condition;
        std::function<void()> action;
    };

    bool Overdue() const { return std::chrono::steady_clock::now() - waitingSince_ > kPatience; }

    void Tick() {
        if (steps_.empty()) return WatchLastDialog();
        if (Overdue()) {
            if (!reported_) ADD_FAILURE() << "step " << done_ + 1 << " never came";
            reported_ = true;
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            return;
        }
        if (!steps_.front().condition()) return;
        std::function<void()> action = std::move(steps_.front().action);
        steps_.pop_front();
        ++done_;
        waitingSince_ = std::chrono::steady_clock::now();
        lastDialog_ = QApplication::activeModalWidget();
        // Acted on from a timer of its own: Qt does not fire a timer again while its
        // handler runs, and the action may hold a nested modal loop.
        QTimer::singleShot(0, &timer_, std::move(action));
    }

    // After the last step: the dialog it acted in should close.
    void WatchLastDialog() {
        if (lastDialog_.isNull() || !lastDialog_->isVisible()) return timer_.stop();
        if (!Overdue()) return;
        ADD_FAILURE() << "the " << lastDialog_->metaObject()->className()
                      << " stayed open after the last step";
        lastDialog_->close();
        timer_.stop();
    }

    QTimer timer_;
    std::deque<Step> steps_;
    std::chrono::steady_clock::time_point waitingSince_;
    QPointer<QWidget> lastDialog_;
    int done_ = 0;
    bool reported_ = false;
};

// A test that needs a process of its own runs this same program again with only that
// test selected: a forked copy of a process that has drawn cannot draw again (the
// drawing threads stay behind), a fresh one can. Such a test skips unless so started,
// and ends with EndChild, which leaves a mark so that a filter that selects nothing
// cannot pass for a run.
inline constexpr const char* kChildVariable = "TARNWICK_ROAD_CHILD";

inline bool InChildProcess() {
    return std::getenv(kChildVariable) != nullptr;
}

struct ChildResult {
    int exitCode = -1;   // 128 + the signal when a signal ended it
    bool ended = false;  // the child test reached EndChild
};

// Runs "Suite.Test" of this program in a child process in the current directory.
inline ChildResult RunChildTest(const std::string& test) {
    char mark[] = "/tmp/tarnwick-child-XXXXXX";
    const int markFile = ::mkstemp(mark);
    if (markFile < 0) return {};
    ::close(markFile);
    const std::string filter = "--gtest_filter=" + test;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv(kChildVariable, mark, 1);
        char program[] = "/proc/self/exe";
        char* const arguments[] = {program, const_cast<char*>(filter.c_str()), nullptr};
        ::execv(program, arguments);
        ::_exit(127);
    }
    ChildResult result;
    if (child > 0) {
        result.exitCode = WaitForExit(child, kChildPatience);
        if (result.exitCode == kKilledAtLimit) ADD_FAILURE() << test << " did not end; killed";
        struct stat facts {};
        result.ended = ::stat(mark, &facts) == 0 && facts.st_size > 0;
    }
    ::unlink(mark);
    return result;
}

// The lines a memo's text takes at the memo's width, wrapping counted, laid out afresh
// apart from the memo: what its scroll bar must stand for.
inline int WrappedLines(const QPlainTextEdit& memo) {
    const QTextDocument& document = *memo.document();
    const qreal width = memo.viewport()->width() - 2 * document.documentMargin();
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), document.defaultFont());
        layout.setTextOption(document.defaultTextOption());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(width);
        layout.endLayout();
        lines += layout.lineCount();
    }
    return lines;
}

// Ends a child test's process with the program's exit code, or with 90 when a check in
// the child failed, so the parent sees both.
[[noreturn]] inline void EndChild(int exitCode) {
    if (std::FILE* mark = std::fopen(std::getenv(kChildVariable), "w")) {
        std::fputs("ended", mark);
        std::fclose(mark);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    RemoveLiveTempFolders();
    ::_exit(::testing::Test::HasFailure() ? 90 : exitCode);
}

}  // namespace tarnwick::test
