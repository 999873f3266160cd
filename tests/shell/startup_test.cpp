// Start-up, the splash, the about box and the ways the program ends, on the real windows;
// the runs of the whole program each in a process of its own.
#include "shell/startup.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include "page/forms/Title.h"
#include "shell/Splash.h"
#include "shell/Unit1.h"
#include "tests/support/window_test_support.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::AcceptErrorBox;
using test::Click;
using test::EndChild;
using test::ErrorBox;
using test::FreeReleasedWindows;
using test::InChildProcess;
using test::Modal;
using test::RunChildTest;
using test::Script;
using test::StartIn;

using Events = std::vector<std::string>;

QPoint ScreenCentre() {
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

// Centred on the screen, give or take the rounding of an odd margin.
bool Centred(const QWidget& window) {
    const QPoint offset = window.geometry().center() - ScreenCentre();
    return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
}

// Records, as they happen, the splash's showing, the main window's and the splash's end,
// and the main window's name lists at the splash's first painting.
class StartWatch : public QObject {
public:
    StartWatch() { QApplication::instance()->installEventFilter(this); }
    ~StartWatch() override { QApplication::instance()->removeEventFilter(this); }

    Events events;
    QPointer<TForm2> splash;
    const TForm1* form1AtSplash = nullptr;
    bool windowVisibleAtSplash = true;
    bool splashPainted = false;
    std::string folderListAtFirstPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* shown = qobject_cast<TForm2*>(watched); shown != nullptr && !splash) {
                events.push_back("splash shown");
                splash = shown;
                form1AtSplash = Form1;
                windowVisibleAtSplash = Form1 != nullptr && Form1->isVisible();
                connect(shown, &QObject::destroyed, this,
                        [this] { events.push_back("splash gone"); });
            } else if (Form1 != nullptr && watched == Form1) {
                events.push_back("window shown");
            }
        }
        if (event->type() == QEvent::Paint && splash && watched == splash && !splashPainted) {
            splashPainted = true;
            folderListAtFirstPaint = Form1->Memo1->toPlainText().toStdString();
        }
        return false;
    }
};

TEST(ShellStartup, TheSplashStandsAloneWhileTheWindowIsBuiltAndGoesOnceTheLoopRuns) {
    test::TempFolder root;
    root.MakeFolder("start/sub");
    StartIn start(root / "start");
    StartWatch watch;
    auto window = std::make_unique<TForm1>();

    // Construction is over; the message loop has not run yet.
    const QList<TForm2*> splashes = window->findChildren<TForm2*>();
    ASSERT_EQ(splashes.size(), 1);
    TForm2* splash = splashes.front();
    EXPECT_EQ(splash, watch.splash.data());
    EXPECT_EQ(watch.form1AtSplash, window.get());
    EXPECT_FALSE(watch.windowVisibleAtSplash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(splash->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash->Button1->isHidden());
    EXPECT_EQ(splash->size(), QSize(283, 157));
    EXPECT_TRUE(Centred(*splash));
    // Painted before the long work, which ran while it stood.
    EXPECT_TRUE(watch.splashPainted);
    EXPECT_NE(watch.folderListAtFirstPaint, "sub\n");
    EXPECT_EQ(window->Memo1->toPlainText().toStdString(), "sub\n");
    if (const char* out = std::getenv("TARNWICK_SHOT_SPLASH")) {
        EXPECT_TRUE(splash->grab().save(out));
    }

    window->show();
    test::WaitFor([&] { return watch.splash.isNull(); }, "the splash to go");
    EXPECT_EQ(watch.events, (Events{"splash shown", "window shown", "splash gone"}));
}

// Counts the title dialogs shown while it lives and closes each at once.
class TitleDialogWatch : public QObject {
public:
    TitleDialogWatch() { QApplication::instance()->installEventFilter(this); }
    ~TitleDialogWatch() override { QApplication::instance()->removeEventFilter(this); }
    int Shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* title = qobject_cast<TForm4*>(watched)) {
                ++shown_;
                QMetaObject::invokeMethod(title, &QDialog::reject, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    int shown_ = 0;
};

TEST(ShellStartup, TheAboutBoxIsModalWithItsOkButtonAndFreshEachTime) {
    test::TempFolder root;
    StartIn start(root.Path());
    auto window = std::make_unique<TForm1>();
    window->show();
    ASSERT_TRUE(test::WaitUntilExposed(window.get()));
    FreeReleasedWindows();

    QPointer<TForm2> previous;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QPointer<TForm2> about;
        Script script;
        script.Then([] { return Modal<TForm2>() != nullptr; },
                    [&] {
                        about = Modal<TForm2>();
                        EXPECT_TRUE(previous.isNull());
                        EXPECT_EQ(about->parent(), window.get());
                        EXPECT_TRUE(about->isModal());
                        EXPECT_TRUE(about->Button1->isVisible());
                        EXPECT_TRUE(about->Button1->isEnabled());
                        EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
                        EXPECT_TRUE(Centred(*about));
                        EXPECT_EQ(about->Label1->text().toStdString(), "Tarnwick");
                        EXPECT_EQ(about->Label2->text().toStdString(), "Version 0.5");
                        const QImage picture = about->grab().toImage();
                        if (const char* out = std::getenv("TARNWICK_SHOT_ABOUT")) picture.save(out);
                        EXPECT_EQ(picture.pixelColor(4, 150), QColor(Qt::green));  // the lime panel
                        // The main window takes no clicks meanwhile: a click on LIST作成 as the
                        // system delivers it opens nothing. The click is handled before it returns,
                        // so a title dialog it opened would be up inside it (and is closed there).
                        TitleDialogWatch titles;
                        QTest::mouseClick(
                            window->windowHandle(), Qt::LeftButton, {},
                            window->SpeedButton3->mapTo(window.get(), QPoint(13, 13)));
                        EXPECT_EQ(titles.Shown(), 0);
                        EXPECT_EQ(Modal<TForm2>(), about.data());
                        Click(about->Button1);
                    });
        Click(window->SpeedButton6);

        ASSERT_FALSE(about.isNull());
        EXPECT_TRUE(about->isHidden());
        EXPECT_TRUE(about->Button1->isHidden());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        FreeReleasedWindows();
        EXPECT_TRUE(about.isNull());
        previous = about;
    }

    // With the about box gone the same click reaches LIST作成.
    bool titleOpened = false;
    Script script;
    script.Then([] { return Modal<TForm4>() != nullptr; },
                [&] {
                    titleOpened = true;
                    Click(Modal<TForm4>()->BitBtn2);
                });
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      window->SpeedButton3->mapTo(window.get(), QPoint(13, 13)));
    EXPECT_TRUE(titleOpened);
}

// Closes the main window once it is up, alone, and the splash has gone, as the user
// would. A run that goes wrong is ended all the same after a long while.
class WindowCloser {
public:
    explicit WindowCloser(const StartWatch& watch) : started_(std::chrono::steady_clock::now()) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, &watch] {
            const bool late = std::chrono::steady_clock::now() - started_ > test::kPatience;
            if (late && !reported_) {
                ADD_FAILURE() << "the main window never came up alone";
                reported_ = true;
            }
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (late) modal->close();
                return;
            }
            // A window closed before the message loop runs would not end it: an error box
            // raised while the window is being shown runs a loop of its own before that.
            // The window is on the screen only once its showing is done.
            const bool onScreen = Form1 != nullptr && Form1->isVisible() &&
                                  Form1->windowHandle() != nullptr &&
                                  Form1->windowHandle()->isExposed();
            if (!onScreen && late) return QApplication::quit();
            if (!onScreen || (watch.splash && !late)) return;
            centredAtClose = Centred(*Form1);
            events.push_back("window closed");
            timer_.stop();
            Form1->close();
        });
        timer_.start();
    }

    Events events;
    bool centredAtClose = false;

private:
    QTimer timer_;
    std::chrono::steady_clock::time_point started_;
    bool reported_ = false;
};

TEST(ShellStartup, ClosingTheMainWindowEndsWithCodeZero) {
    test::TempFolder root;
    root.MakeFolder("start");
    StartIn start(root / "start");
    const test::ChildResult result = RunChildTest("ShellStartupChild.CloseTheMainWindow");
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 0);
}

TEST(ShellStartupChild, CloseTheMainWindow) {
    if (!InChildProcess()) GTEST_SKIP() << "runs in its own process";
    QApplication::setApplicationName(QStringLiteral("untitled"));
    StartWatch watch;
    WindowCloser closer(watch);
    const int code = RunTarnwick();
    EXPECT_EQ(QApplication::applicationName().toStdString(), "Tarnwick");
    Events events = watch.events;
    events.insert(events.end(), closer.events.begin(), closer.events.end());
    EXPECT_EQ(events, (Events{"splash shown", "window shown", "splash gone", "window closed"}));
    EXPECT_TRUE(closer.centredAtClose);
    EXPECT_EQ(Form1, nullptr);
    EndChild(code);
}

TEST(ShellStartup, AStartFolderThatIsGoneIsReportedAndTheWindowStillComesUp) {
    const test::ChildResult result = RunChildTest("ShellStartupChild.StartInARemovedFolder");
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 0);
}

TEST(ShellStartupChild, StartInARemovedFolder) {
    if (!InChildProcess()) GTEST_SKIP() << "runs in its own process";
    test::TempFolder root;
    root.MakeFolder("gone");
    StartIn start(root / "gone");
    ASSERT_EQ(::rmdir((root / "gone").c_str()), 0);
    StartWatch watch;
    // Each error box as it came: its text, caption, and whether the window was up.
    Events errors;
    QTimer errorWatch;
    errorWatch.setInterval(10);
    QObject::connect(&errorWatch, &QTimer::timeout, [&] {
        if (ErrorBox() == nullptr) return;
        errors.push_back(
            ErrorBox()->text().toStdString() + " " + ErrorBox()->windowTitle().toStdString() +
            (Form1 != nullptr && Form1->isVisible() ? " window up" : " window not up"));
        AcceptErrorBox();
    });
    errorWatch.start();
    WindowCloser closer(watch);
    const int code = RunTarnwick();
    // The list filling at creation fails first, before the window is up. The choosers'
    // first readings, as the window comes up, may fail the same way.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "ﾌｧｲﾙが見つかりません. Tarnwick window not up");
    for (std::size_t i = 1; i < errors.size(); ++i)
        EXPECT_EQ(errors[i], "ﾌｧｲﾙが見つかりません. Tarnwick window up");
    // The splash goes with the failed filling, before the window comes up.
    Events events = watch.events;
    events.insert(events.end(), closer.events.begin(), closer.events.end());
    EXPECT_EQ(events, (Events{"splash shown", "splash gone", "window shown", "window closed"}));
    EndChild(code);
}

}  // namespace
}  // namespace tarnwick
