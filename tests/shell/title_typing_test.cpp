// The title dialog comes up with its proposed title selected, so the first keys typed
// replace it, on every opening.
#include "page/forms/Title.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/Unit1.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

TEST(ShellTitleTyping, WhatTheUserTypesReplacesTheProposedTitle) {
    test::TempFolder root;
    root.MakeFolder("docs");
    test::StartIn start(root / "docs");
    TForm1 window;
    window.show();
    ASSERT_TRUE(test::WaitUntilExposed(&window));
    const std::string proposed = "FILE LIST of &quot" + test::WorkingFolder() + "/&quot";

    std::vector<std::string> typedTitles = {"My pages", "Photos 2024"};
    for (const std::string& typed : typedTitles) {
        SCOPED_TRACE(typed);
        QPointer<TForm4> dialog;
        std::string selectedAtStart;
        test::Script script;
        // The keys go where the focus is, as they do for the user.
        script.Then([] { return test::Modal<TForm4>() != nullptr; },
                    [&] {
                        dialog = test::Modal<TForm4>();
                        test::MakeActive(dialog);
                        EXPECT_EQ(QApplication::focusWidget(), dialog->Edit1);
                        selectedAtStart = dialog->Edit1->selectedText().toStdString();
                        QTest::keyClicks(QApplication::focusWidget(),
                                         QString::fromStdString(typed));
                        EXPECT_EQ(dialog->Edit1->text().toStdString(), typed);
                        EXPECT_EQ(window.ListTitle, typed);
                        test::Click(dialog->BitBtn2);
                    });
        test::Click(window.SpeedButton3);
        test::FreeReleasedWindows();
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(selectedAtStart, proposed);
    }
}

}  // namespace
}  // namespace tarnwick
