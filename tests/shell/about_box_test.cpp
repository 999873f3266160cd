// The about box ends only through its OK button, by mouse or keyboard; Escape and the
// window system's close request leave it standing. After it the main window takes
// clicks again.
#include "shell/Splash.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <ostream>

#include <gtest/gtest.h>

#include "page/forms/Title.h"
#include "shell/Unit1.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using test::Click;
using test::FreeReleasedWindows;
using test::Modal;
using test::Script;
using test::StartIn;

enum class Ending { kClickOk, kEnter, kSpaceOnOk };

struct EndingCase {
    const char* name;
    Ending ending;
};
// A failure names the case, not the bytes of its parameter.
void PrintTo(const EndingCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// A click on LIST作成 as the system delivers it, at the window, not at the button.
void ClickListButton(TForm1& window) {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      window.SpeedButton3->mapTo(&window, window.SpeedButton3->rect().center()));
}

class ShellAboutBox : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ShellAboutBox, OnlyOkEndsItAndTheMainWindowTakesClicksAfter) {
    test::TempFolder root;
    StartIn start(root.Path());
    TForm1 window;
    window.show();
    ASSERT_TRUE(test::WaitUntilExposed(&window));
    FreeReleasedWindows();

    QPointer<TForm2> about;
    bool stoodEscape = false;
    bool stoodCloseRequest = false;
    bool listButtonBlocked = false;
    Script script;
    script.Then([] { return Modal<TForm2>() != nullptr; },
                [&] {
                    about = Modal<TForm2>();
                    test::MakeActive(about);
                    // Should OK never work, the box still ends, so the test cannot hang.
                    QTimer::singleShot(30000, about.data(), [&] {
                        ADD_FAILURE() << "the about box did not end";
                        about->done(QDialog::Rejected);
                    });
                    QTest::keyClick(about->windowHandle(), Qt::Key_Escape);
                    stoodEscape = about->isVisible() && Modal<TForm2>() == about;
                    // What Alt+F4 or a window manager's close button asks of the window.
                    about->windowHandle()->close();
                    stoodCloseRequest = about->isVisible() && Modal<TForm2>() == about;
                    ClickListButton(window);
                    listButtonBlocked = window.findChild<TForm4*>() == nullptr;

                    switch (GetParam().ending) {
                        case Ending::kClickOk:
                            Click(about->Button1);
                            break;
                        case Ending::kEnter:
                            QTest::keyClick(about->windowHandle(), Qt::Key_Return);
                            break;
                        case Ending::kSpaceOnOk:
                            EXPECT_EQ(about->focusWidget(), about->Button1);
                            QTest::keyClick(about->windowHandle(), Qt::Key_Space);
                            break;
                    }
                });
    Click(window.SpeedButton6);

    ASSERT_FALSE(about.isNull());
    EXPECT_TRUE(stoodEscape);
    EXPECT_TRUE(stoodCloseRequest);
    EXPECT_TRUE(listButtonBlocked);
    EXPECT_TRUE(about->isHidden());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    FreeReleasedWindows();
    EXPECT_TRUE(about.isNull());

    bool titleOpened = false;
    Script next;
    next.Then([] { return Modal<TForm4>() != nullptr; },
              [&] {
                  titleOpened = true;
                  Click(Modal<TForm4>()->BitBtn2);
              });
    ClickListButton(window);
    EXPECT_TRUE(titleOpened);
}

INSTANTIATE_TEST_SUITE_P(, ShellAboutBox,
                         ::testing::Values(EndingCase{"ClickOk", Ending::kClickOk},
                                           EndingCase{"Enter", Ending::kEnter},
                                           EndingCase{"SpaceOnOk", Ending::kSpaceOnOk}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace tarnwick
