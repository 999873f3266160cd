// The editor dialog of "HTML Editor設定": its one file type reads "HTML Editor" and shows
// every file, and nothing of it stays on the screen once it has closed.
#include "shell/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/settings/launch_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;
using Names = std::set<std::string>;
using test::Script;

QFileDialog* EditorDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->objectName() == "OpenDialog1" ? dialog : nullptr;
}

// The names the dialog's file list shows for the folder it is in.
Names ShownNames(const QFileDialog& dialog) {
    const auto* view = dialog.findChild<QListView*>("listView");
    Names names;
    if (view == nullptr || view->model() == nullptr) return names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        if (view->model()->flags(index) & Qt::ItemIsEnabled)
            names.insert(index.data().toString().toStdString());
    }
    return names;
}

// The windows on the screen besides the main window.
Lines OtherVisibleWindows(const QWidget& mainWindow) {
    Lines windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != &mainWindow && widget->isVisible())
            windows.push_back(widget->metaObject()->className());
    return windows;
}

// The real main window, with its settings file in a folder of the test's own, started
// in a page folder.
class ShellEditorDialog : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"config", "page", "editors"}) folder_.MakeFolder(name);
        environment_.Set("XDG_CONFIG_HOME", folder_ / "config");
        pageFolder_ = test::RealPath(folder_ / "page");
        editors_ = test::RealPath(folder_ / "editors");
        startIn_.emplace(pageFolder_);
        window_ = std::make_unique<TForm1>();
        window_->show();
        ASSERT_TRUE(test::WaitUntilExposed(window_.get()));
    }

    void TearDown() override {
        window_.reset();
        EXPECT_EQ(errors_.Texts(), Lines{});
    }

    test::TempFolder folder_;
    test::ScopedEnvironment environment_;
    std::optional<test::ScopedCurrentFolder> startIn_;
    std::string pageFolder_;
    std::string editors_;
    test::ErrorBoxWatch errors_;
    std::unique_ptr<TForm1> window_;
};

TEST_F(ShellEditorDialog, ItsTypeBoxReadsHtmlEditorAndItListsEveryFile) {
    for (const char* name : {"html edit", "run.exe", "page.htm", "notes"})
        folder_.WriteFile(std::string("editors/") + name);
    folder_.MakeFolder("editors/more");
    std::string typeBox;
    int types = 0;
    Names shown;
    Script script;
    script
        .Then([] { return EditorDialog() != nullptr; },
              [&] { EditorDialog()->setDirectory(QString::fromStdString(editors_)); })
        .Then([] { return EditorDialog() != nullptr && ShownNames(*EditorDialog()).size() == 5; },
              [&] {
                  QFileDialog& dialog = *EditorDialog();
                  const auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
                  ASSERT_NE(combo, nullptr);
                  typeBox = combo->currentText().toStdString();
                  types = combo->count();
                  shown = ShownNames(dialog);
                  dialog.reject();
              });
    QTest::mouseClick(window_->SpeedButton7, Qt::LeftButton);
    EXPECT_EQ(typeBox, "HTML Editor");
    EXPECT_EQ(types, 1);
    EXPECT_EQ(shown, (Names{"html edit", "run.exe", "page.htm", "notes", "more"}));
}

// A name typed into the file-name box is completed from the folder it names, which the
// dialog lists in the background. When that listing arrives after Enter has closed the
// dialog, its completion list must not come up over the main window, where it would take
// the next click meant for LIST編集.
TEST_F(ShellEditorDialog, NoCompletionListOutlivesTheDialogAndTheNextEditStartsTheEditor) {
    // A folder that the dialog has not listed yet, with an editor and a name like it.
    test::WriteRecorder(editors_ + "/edit", folder_ / "edited");
    folder_.WriteFile("editors/editor");
    auto* model = window_->OpenDialog1->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    bool editorsListed = false;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, window_.get(),
                     [&](const QString& listed) {
                         if (listed.toStdString() == editors_) editorsListed = true;
                     });

    bool listedBeforeEnter = true;
    Script script;
    script.Then([] { return EditorDialog() != nullptr; },
                [&] {
                    // The box keeps the file list in step with the keys only while it has the
                    // focus.
                    test::MakeActive(EditorDialog());
                    auto* box = EditorDialog()->findChild<QLineEdit*>("fileNameEdit");
                    ASSERT_EQ(QApplication::focusWidget(), box);
                    box->selectAll();
                    QTest::keyClicks(box, QString::fromStdString(editors_ + "/edit"));
                    listedBeforeEnter = editorsListed;
                    QTest::keyClick(box, Qt::Key_Return);
                });
    QTest::mouseClick(window_->SpeedButton7, Qt::LeftButton);
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr) << "Enter did not close the dialog";
    EXPECT_EQ(test::ReadWholeFile(folder_ / "config/tarnwick/tarnwick.ini"),
              "[tarnwick]\nHtmlEditor=" + editors_ + "/edit\n");

    // The listing arrives now; a completion list would come up with it.
    EXPECT_FALSE(listedBeforeEnter) << "the case needs the listing to arrive after Enter";
    test::WaitFor([&] { return editorsListed; }, "the listing of the editors' folder");
    QApplication::processEvents();
    EXPECT_EQ(OtherVisibleWindows(*window_), Lines{});

    // The first click on LIST編集, as the system delivers it, starts the editor.
    QTest::mouseClick(
        window_->windowHandle(), Qt::LeftButton, {},
        window_->SpeedButton5->mapTo(window_.get(), window_->SpeedButton5->rect().center()));
    EXPECT_EQ(test::WaitForRecord(folder_ / "edited"), (Lines{pageFolder_, "00_index.htm"}));

    // The box completes again the next time the dialog is up.
    bool completes = false;
    Script again;
    again.Then([] { return EditorDialog() != nullptr; },
               [&] {
                   const auto* box = EditorDialog()->findChild<QLineEdit*>("fileNameEdit");
                   completes = box != nullptr && box->completer() != nullptr;
                   EditorDialog()->reject();
               });
    QTest::mouseClick(window_->SpeedButton7, Qt::LeftButton);
    EXPECT_TRUE(completes);
}

}  // namespace
}  // namespace tarnwick
