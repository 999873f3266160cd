// The main window and the preview dialog at their stored size and enlarged: exactly the
// stored places at the stored size; the room a larger window gives goes to the choosers,
// the name lists and the preview's memo, the buttons at the right keep to the right
// edge, and neither gets smaller than its stored size.
#include <QPointer>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browse/name_list_text.h"
#include "page/forms/ListView.h"
#include "shell/Unit1.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using test::StartIn;

// Saves a grab of the window into the folder that TARNWICK_SHOT_DIR names, to look at.
void SaveShot(QWidget& window, const char* name) {
    if (const char* folder = std::getenv("TARNWICK_SHOT_DIR")) {
        EXPECT_TRUE(window.grab().save(QString::fromUtf8(folder) + "/" + name + ".png"));
    }
}

// Resizes a shown window and waits until its layout has placed everything.
void ResizeTo(QWidget& window, QSize size, QWidget& lastPlaced, int lastPlacedRight) {
    window.resize(size);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return lastPlaced.geometry().right() == lastPlacedRight; }, 30000));
}

// Two lengths that share `room` as their stored lengths stand to each other, give or
// take the rounding of a pixel.
void ExpectSharedInProportion(int first, int second, int storedFirst, int storedSecond, int room) {
    EXPECT_EQ(first + second, storedFirst + storedSecond + room);
    const double share = double(room) * storedFirst / (storedFirst + storedSecond);
    EXPECT_NEAR(first - storedFirst, share, 1.0);
}

class ShellWindowSize : public ::testing::Test {
protected:
    void SetUp() override {
        root_.MakeFolder("start/sub");
        root_.WriteFile("start/file.txt", "x");
        start_ = std::make_unique<StartIn>(root_ / "start");
    }

    test::TempFolder root_;
    std::unique_ptr<StartIn> start_;
};

TEST_F(ShellWindowSize, TheMainWindowIsAsStoredAndGivesNewRoomToTheChoosersAndNameLists) {
    TForm1 window;
    window.show();
    ASSERT_TRUE(test::WaitUntilExposed(&window));
    EXPECT_EQ(window.size(), QSize(492, 371));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    const std::vector<std::pair<QWidget*, QRect>> stored = {
        {window.Panel1, {0, 0, 492, 36}},          {window.SpeedButton1, {6, 5, 26, 26}},
        {window.SpeedButton3, {40, 5, 26, 26}},    {window.SpeedButton4, {70, 5, 26, 26}},
        {window.SpeedButton5, {100, 5, 26, 26}},   {window.SpeedButton7, {392, 5, 26, 26}},
        {window.SpeedButton2, {426, 5, 26, 26}},   {window.SpeedButton6, {456, 5, 26, 26}},
        {window.DriveComboBox1, {8, 56, 161, 18}}, {window.DirectoryListBox1, {8, 96, 161, 81}},
        {window.FileListBox1, {8, 200, 161, 145}}, {window.Memo1, {192, 56, 137, 289}},
        {window.Memo2, {344, 56, 145, 289}},       {window.StatusBar1, {0, 352, 492, 19}},
    };
    for (const auto& [widget, place] : stored)
        EXPECT_EQ(widget->geometry(), place) << widget->objectName().toStdString();
    // Each caption starts where the layout puts it and shows its whole text.
    const std::vector<std::pair<QLabel*, QPoint>> captions = {
        {window.Label1, {8, 40}},   {window.Label2, {8, 80}},   {window.Label3, {8, 184}},
        {window.Label4, {192, 40}}, {window.Label5, {344, 40}},
    };
    for (const auto& [label, place] : captions) {
        EXPECT_EQ(label->pos(), place) << label->objectName().toStdString();
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_GE(label->height(), label->sizeHint().height());
    }
    SaveShot(window, "main-window-stored");

    // 208 pixels wider and 129 higher.
    ResizeTo(window, {700, 500}, *window.Memo2, 700 - 3 - 1);
    SaveShot(window, "main-window-enlarged");
    EXPECT_EQ(window.Panel1->geometry(), QRect(0, 0, 700, 36));
    EXPECT_EQ(window.StatusBar1->geometry(), QRect(0, 481, 700, 19));
    // The four buttons at the left keep their places; the three at the right move with
    // the right edge.
    for (std::size_t button = 1; button <= 4; ++button)
        EXPECT_EQ(stored[button].first->geometry(), stored[button].second);
    EXPECT_EQ(window.SpeedButton7->geometry(), QRect(392 + 208, 5, 26, 26));
    EXPECT_EQ(window.SpeedButton2->geometry(), QRect(426 + 208, 5, 26, 26));
    EXPECT_EQ(window.SpeedButton6->geometry(), QRect(456 + 208, 5, 26, 26));

    // The three columns share the new width as their widths stand; the gaps between
    // them and at the edges stay.
    const QRect drive = window.DriveComboBox1->geometry();
    const QRect folders = window.DirectoryListBox1->geometry();
    const QRect files = window.FileListBox1->geometry();
    const QRect folderNames = window.Memo1->geometry();
    const QRect fileNames = window.Memo2->geometry();
    for (const QRect& chooser : {drive, folders, files}) {
        EXPECT_EQ(chooser.left(), 8);
        EXPECT_EQ(chooser.width(), drive.width());
    }
    EXPECT_EQ(folderNames.left(), drive.right() + 1 + 23);
    EXPECT_EQ(fileNames.left(), folderNames.right() + 1 + 15);
    EXPECT_EQ(fileNames.right() + 1, 700 - 3);
    EXPECT_NEAR(drive.width() - 161, 208.0 * 161 / (161 + 137 + 145), 1.0);
    EXPECT_NEAR(folderNames.width() - 137, 208.0 * 137 / (161 + 137 + 145), 1.0);

    // The name lists take all the new height; the two choosers share it as their
    // heights stand; the drive chooser and the captions keep theirs.
    EXPECT_EQ(folderNames.top(), 56);
    EXPECT_EQ(fileNames.top(), 56);
    EXPECT_EQ(folderNames.height(), 289 + 129);
    EXPECT_EQ(fileNames.height(), 289 + 129);
    EXPECT_EQ(drive.top(), 56);
    EXPECT_EQ(drive.height(), 18);
    EXPECT_EQ(folders.top(), 96);
    EXPECT_EQ(window.Label3->y(), folders.bottom() + 1 + 7);
    EXPECT_EQ(files.top(), window.Label3->y() + 16);
    EXPECT_EQ(files.bottom(), folderNames.bottom());
    ExpectSharedInProportion(folders.height(), files.height(), 81, 145, 129);

    // Never smaller than the stored size.
    EXPECT_EQ(window.minimumSize(), QSize(492, 371));
    window.resize(300, 200);
    EXPECT_EQ(window.size(), QSize(492, 371));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.Memo2->geometry() == QRect(344, 56, 145, 289); }, 30000));
    EXPECT_EQ(window.SpeedButton6->geometry(), QRect(456, 5, 26, 26));
}

TEST_F(ShellWindowSize, ThePreviewsMemoGrowsWithItsDialogAndTheButtonsKeepToTheRight) {
    std::string title = "Title";
    const TextNameList folderNames("sub\n");
    const TextNameList fileNames("file.txt\n");
    QPointer<TForm3> preview =
        new TForm3(PageRequest{title, root_ / "start", folderNames, fileNames}, nullptr);
    preview->show();
    ASSERT_TRUE(test::WaitUntilExposed(preview));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Loaded(); }, 30000));
    EXPECT_EQ(preview->size(), QSize(428, 269));
    EXPECT_EQ(preview->Memo1->geometry(), QRect(0, 0, 353, 265));
    EXPECT_EQ(preview->BitBtn1->geometry(), QRect(360, 8, 65, 25));
    EXPECT_EQ(preview->BitBtn2->geometry(), QRect(360, 40, 65, 25));

    ResizeTo(*preview, {700, 500}, *preview->BitBtn1, 700 - 3 - 1);
    SaveShot(*preview, "preview-enlarged");
    EXPECT_EQ(preview->Memo1->geometry(), QRect(0, 0, 353 + 272, 265 + 231));
    EXPECT_EQ(preview->BitBtn1->geometry(), QRect(360 + 272, 8, 65, 25));
    EXPECT_EQ(preview->BitBtn2->geometry(), QRect(360 + 272, 40, 65, 25));

    EXPECT_EQ(preview->minimumSize(), QSize(428, 269));
    preview->resize(200, 100);
    EXPECT_EQ(preview->size(), QSize(428, 269));
    preview->close();
    test::FreeReleasedWindows();
    EXPECT_TRUE(preview.isNull());
}

}  // namespace
}  // namespace tarnwick
