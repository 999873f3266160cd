// The windows on screen for a user of the keyboard alone and of a high-resolution
// screen: every control that Tab reaches shows that it has the keyboard, and at the
// scale factors 1.5 and 2 no control of any window lies outside it or over another, no
// text is cut off, and the program's own pictures are drawn at the screen's resolution
// instead of being enlarged.
#include "shell/Unit1.h"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusFrame>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page/forms/ListView.h"
#include "page/forms/Title.h"
#include "platform/qt/error_box.h"
#include "shell/Splash.h"
#include "tests/settings/launch_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using test::EndChild;
using test::InChildProcess;
using test::Modal;
using test::RunChildTest;
using test::Script;

// The pixels of a control and of a few pixels round it, where a focus frame may lie.
QImage ShotAround(QWidget& control) {
    QWidget& window = *control.window();
    const QRect around(control.mapTo(&window, QPoint(-3, -3)), control.size() + QSize(6, 6));
    return window.grab(around).toImage().convertToFormat(QImage::Format_ARGB32);
}

int DifferingPixels(const QImage& one, const QImage& other) {
    if (one.size() != other.size()) return one.width() * one.height();
    int differing = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            if (one.pixel(x, y) != other.pixel(x, y)) ++differing;
    return differing;
}

// A main window in a folder of the test's own, with a subfolder and a file.
class ScreenWindow {
public:
    ScreenWindow() {
        folder_.MakeFolder("pages/sub");
        folder_.WriteFile("pages/note.txt", "n");
        startIn_.emplace(test::RealPath(folder_ / "pages"));
        window_ = std::make_unique<TForm1>();
        window_->show();
        test::FreeReleasedWindows();
        EXPECT_TRUE(test::WaitUntilExposed(window_.get()));
        test::MakeActive(window_.get());
    }
    TForm1& operator*() { return *window_; }
    TForm1* operator->() { return window_.get(); }
    TForm1* get() { return window_.get(); }

private:
    test::TempFolder folder_;
    std::optional<test::ScopedCurrentFolder> startIn_;
    std::unique_ptr<TForm1> window_;
};

// Moves the keyboard by Tab through `window`, from the control that has it until it
// comes back there, and gives each control reached. Each control, as Tab leaves it,
// must look different from how it looked with the keyboard, along a frame's worth of
// pixels: a mark the eye finds, not a caret's blink.
std::vector<QWidget*> TabRoundShowingFocus(QWidget& window) {
    std::vector<QWidget*> reached;
    QWidget* first = QApplication::focusWidget();
    QWidget* current = first;
    for (int step = 0; step < 40 && current != nullptr; ++step) {
        const QImage focused = ShotAround(*current);
        QTest::keyClick(current, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        EXPECT_NE(now, current) << "Tab stays in " << current->objectName().toStdString();
        EXPECT_GE(DifferingPixels(focused, ShotAround(*current)),
                  current->width() + current->height())
            << current->objectName().toStdString() << " shows no mark of the keyboard";
        if (now == nullptr || now == first || now == current || now->window() != &window) break;
        reached.push_back(now);
        current = now;
    }
    return reached;
}

TEST(ShellScreen, EveryControlTabReachesInTheMainWindowShowsItHasTheKeyboard) {
    ScreenWindow window;
    // The keyboard is in the drive chooser from the start, and shows there.
    ASSERT_EQ(QApplication::focusWidget(), window->DriveComboBox1)
        << QApplication::focusWidget()->objectName().toStdString();
    const std::vector<QWidget*> expected = {
        window->DirectoryListBox1, window->FileListBox1, window->Memo1,        window->Memo2,
        window->SpeedButton1,      window->SpeedButton3, window->SpeedButton4, window->SpeedButton5,
        window->SpeedButton7,      window->SpeedButton2, window->SpeedButton6};
    // The choosers, the name lists and every tool button, in that order.
    EXPECT_EQ(TabRoundShowingFocus(*window), expected);
}

TEST(ShellScreen, EveryControlOfTheTitleDialogAndThePreviewShowsItHasTheKeyboard) {
    ScreenWindow window;
    int dialogs = 0;
    Script script;
    script
        .Then([] { return Modal<TForm4>() != nullptr; },
              [&] {
                  TForm4* title = Modal<TForm4>();
                  test::MakeActive(title);
                  ASSERT_EQ(QApplication::focusWidget(), title->Edit1);
                  EXPECT_EQ(TabRoundShowingFocus(*title),
                            (std::vector<QWidget*>{title->BitBtn1, title->BitBtn2}));
                  ++dialogs;
                  test::Click(title->BitBtn1);
              })
        .Then([] { return Modal<TForm3>() != nullptr && Modal<TForm3>()->Loaded(); },
              [&] {
                  TForm3* preview = Modal<TForm3>();
                  test::MakeActive(preview);
                  ASSERT_EQ(QApplication::focusWidget(), preview->Memo1);
                  EXPECT_EQ(TabRoundShowingFocus(*preview),
                            (std::vector<QWidget*>{preview->BitBtn1, preview->BitBtn2}));
                  ++dialogs;
                  test::Click(preview->BitBtn2);
              });
    test::Click(window->SpeedButton3);
    EXPECT_EQ(dialogs, 2);
}

// --- Scale factors -------------------------------------------------------------------

// Every shown widget of `window` lies inside it, and no two shown siblings overlap.
void ExpectLaidOutWithin(QWidget& window) {
    SCOPED_TRACE(window.objectName().toStdString());
    const QRect inside = window.rect();
    std::vector<QWidget*> shown;
    // A focus frame goes round its control by design.
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisibleTo(&window) && !widget->isWindow() && widget->window() == &window &&
            qobject_cast<QFocusFrame*>(widget) == nullptr)
            shown.push_back(widget);
    ASSERT_FALSE(shown.empty());
    for (QWidget* widget : shown) {
        const QRect place(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(inside.contains(place))
            << widget->metaObject()->className() << " " << widget->objectName().toStdString()
            << " lies outside its window: " << place.x() << "," << place.y() << " " << place.width()
            << "x" << place.height();
    }
    for (QWidget* one : shown) {
        for (QWidget* other : shown) {
            if (one >= other || one->parentWidget() != other->parentWidget()) continue;
            EXPECT_FALSE(one->geometry().intersects(other->geometry()))
                << one->objectName().toStdString() << " overlaps "
                << other->objectName().toStdString();
        }
    }
}

// Every label's and button's text fits inside it, whole.
void ExpectNoTextCutOff(QWidget& window) {
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty() || label->wordWrap()) continue;
        const QFontMetrics metrics(label->font());
        const QRect room = label->contentsRect();
        EXPECT_LE(metrics.horizontalAdvance(label->text()), room.width())
            << label->text().toStdString() << " is cut off";
        // The ink of the text, not the line's full height with its leading.
        EXPECT_LE(metrics.tightBoundingRect(label->text()).height(), room.height())
            << label->text().toStdString() << " is cut off";
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&window)) continue;
        const QFontMetrics metrics(button->font());
        EXPECT_LE(metrics.horizontalAdvance(button->text()), button->width())
            << button->text().toStdString() << " is cut off";
        EXPECT_LE(metrics.height(), button->height()) << button->text().toStdString();
    }
}

void ExpectWholeWindow(QWidget& window) {
    ExpectLaidOutWithin(window);
    ExpectNoTextCutOff(window);
}

// The picture that `icon` gives for `size` at the screen's ratio holds a pixel for each
// device pixel, and what is painted is not the picture of a ratio-1 screen enlarged.
void ExpectSharp(const QIcon& icon, QSize size, const std::string& what) {
    SCOPED_TRACE(what);
    const qreal ratio = qApp->devicePixelRatio();
    const QPixmap shown = icon.pixmap(size, ratio);
    EXPECT_EQ(shown.width(), int(std::ceil(size.width() * ratio)));
    EXPECT_EQ(shown.height(), int(std::ceil(size.height() * ratio)));
    const QImage small = icon.pixmap(size, 1.0).toImage();
    const QImage enlarged =
        small.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(DifferingPixels(shown.toImage().convertToFormat(QImage::Format_ARGB32), enlarged),
              size.width());
}

void ExpectWindowsWholeAndSharp() {
    ScreenWindow window;
    EXPECT_EQ(window->windowHandle()->devicePixelRatio(), qApp->devicePixelRatio());
    ExpectWholeWindow(*window);
    for (TSpeedButton* button : window->findChildren<TSpeedButton*>())
        ExpectSharp(button->icon(), button->iconSize(), button->toolTip().toStdString());
    for (int row = 0; row < window->DriveComboBox1->count(); ++row)
        ExpectSharp(window->DriveComboBox1->itemIcon(row), QSize(16, 16), "drive entry");
    for (QAbstractItemView* chooser : {static_cast<QAbstractItemView*>(window->DirectoryListBox1),
                                       static_cast<QAbstractItemView*>(window->FileListBox1)}) {
        const QModelIndex first = chooser->model()->index(0, 0);
        ExpectSharp(first.data(Qt::DecorationRole).value<QIcon>(), QSize(16, 16),
                    chooser->objectName().toStdString());
    }

    // The about box, the title dialog, the preview, the editor dialog and the error box.
    {
        TForm2 about(window.get());
        about.Button1->show();
        about.show();
        ExpectWholeWindow(about);
    }
    int dialogs = 0;
    Script script;
    script
        .Then([] { return Modal<TForm4>() != nullptr; },
              [&] {
                  ExpectWholeWindow(*Modal<TForm4>());
                  ++dialogs;
                  test::Click(Modal<TForm4>()->BitBtn1);
              })
        .Then([] { return Modal<TForm3>() != nullptr && Modal<TForm3>()->Loaded(); },
              [&] {
                  ExpectWholeWindow(*Modal<TForm3>());
                  ++dialogs;
                  test::Click(Modal<TForm3>()->BitBtn2);
              });
    test::Click(window->SpeedButton3);
    EXPECT_EQ(dialogs, 2);

    bool editorSeen = false;
    Script editorScript;
    editorScript.Then(
        [&] {
            return QApplication::activeModalWidget() == window->OpenDialog1 &&
                   window->OpenDialog1->isVisible();
        },
        [&] {
            ExpectWholeWindow(*window->OpenDialog1);
            editorSeen = true;
            window->OpenDialog1->reject();
        });
    test::Click(window->SpeedButton7);
    EXPECT_TRUE(editorSeen);

    bool errorSeen = false;
    Script errorScript;
    errorScript.Then([] { return test::ErrorBox() != nullptr; },
                     [&] {
                         ExpectWholeWindow(*test::ErrorBox());
                         errorSeen = true;
                         test::AcceptErrorBox();
                     });
    ShowErrorBox("日付に変換できない値が渡されました");
    EXPECT_TRUE(errorSeen);
}

struct ScaleCase {
    const char* name;
    const char* factor;
};
void PrintTo(const ScaleCase& scale, std::ostream* out) {
    *out << scale.name;
}

class ShellScale : public ::testing::TestWithParam<ScaleCase> {};

// The scale factor is read once, when the application starts, so each runs in a
// process of its own.
TEST_P(ShellScale, EveryWindowIsWholeAndItsPicturesAreSharp) {
    test::ScopedEnvironment environment;
    environment.Set("QT_SCALE_FACTOR", GetParam().factor);
    const test::ChildResult child = RunChildTest("ShellScaleChild.WindowsAtTheScaleFactor");
    EXPECT_TRUE(child.ended);
    EXPECT_EQ(child.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Factors, ShellScale,
                         ::testing::Values(ScaleCase{"OneAndAHalf", "1.5"}, ScaleCase{"Two", "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShellScaleChild, WindowsAtTheScaleFactor) {
    if (!InChildProcess()) GTEST_SKIP() << "runs in its own process";
    const double factor = std::atof(std::getenv("QT_SCALE_FACTOR"));
    EXPECT_EQ(qApp->devicePixelRatio(), factor);
    ExpectWindowsWholeAndSharp();
    EndChild(0);
}

}  // namespace
}  // namespace tarnwick
