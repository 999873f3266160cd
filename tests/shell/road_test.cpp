// The road of a page through the real main window: LIST作成, the title dialog, GO!, the
// preview and Save, with real clicks in a real folder, and the bytes of the files written.
#include "shell/Unit1.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include <gtest/gtest.h>

#include "page/forms/ListView.h"
#include "page/forms/Title.h"
#include "page/forms/page_request.h"
#include "page/index_page.h"
#include "platform/page_encoder.h"
#include "platform/paths.h"
#include "platform/system_clock.h"
#include "tests/support/window_test_support.h"
#include "tests/support/expected_page.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::AcceptErrorBox;
using test::Click;
using test::CountOf;
using test::ErrorBox;
using test::FreeReleasedWindows;
using test::LocalEpoch;
using test::Modal;
using test::ReadWholeFile;
using test::Script;
using test::TypeThroughInputMethod;

// Converts with QString::toStdString, which gives UTF-8, so widget text can be compared with the
// UTF-8 literals used in these tests.
std::string Text(const QString& text) {
    return text.toStdString();
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// The preview holds the whole page.
bool PreviewReady() {
    // Checks for null first, because Modal may find no open preview while the script is polling.
    const TForm3* preview = Modal<TForm3>();
    return preview != nullptr && preview->Loaded();
}

// A date as the page shows it, with the month names the program reads at start, in the
// page's bytes.
std::string PageDate(int year, int month, int day) {
    // The month is 1-based, so November (11) picks index 10. The parts are joined without zero
    // padding, so (2001, 11, 23) becomes that month's name, then "/23/2001". Only the month name
    // goes through EncodePageText.
    return EncodePageText(ProgramMonthNames()[static_cast<std::size_t>(month - 1)]) + "/" +
           std::to_string(day) + "/" + std::to_string(year);
}

// The "Last Update" dates a page made during this test may show (midnight may pass).
std::vector<std::string> Today() {
    // Reads the clock twice in a row, and the caller accepts a page that matches either date.
    std::vector<std::string> dates;
    for (int i = 0; i < 2; ++i) {
        const LocalDateTime now = SystemClock().Now();
        dates.push_back(PageDate(now.year, now.month, now.day));
    }
    return dates;
}

const std::string kPhotos = "\x8e\xca\x90\x5e";    // 写真 in Shift-JIS
const std::string kMemo = "\x83\x81\x83\x82.txt";  // メモ.txt in Shift-JIS

// The page of the fixture's folder, one folder "写真" and one file "メモ.txt" of 3000
// bytes from 23 November 2001, in the bytes it is saved as.
std::string ExpectedPage(const std::string& title, const std::string& date) {
    // Builds the expected text from the frame, one folder row and one file row. The 3000-byte memo
    // file is expected to show as "3KB" with the 2001-11-23 date.
    return test::SavedPageText(
        test::ExpectedPage(title, date, test::ExpectedFolderRow(kPhotos),
                           test::ExpectedFileRow(kMemo, PageDate(2001, 11, 23), "3KB")));
}

// The main window started in a folder "資料 & 2" holding the subfolder "写真" and the
// file "メモ.txt".
class ShellRoad : public testing::Test {
protected:
    // Builds the tree inside a fresh temporary root for each test. The memo file gets a fixed
    // modification time, so its row's date does not depend on when the test runs.
    ShellRoad() {
        root_.MakeFolder("資料 & 2");
        root_.MakeFolder("資料 & 2/写真");
        root_.WriteFile("資料 & 2/メモ.txt", std::string(3000, 'm'));
        root_.SetModified("資料 & 2/メモ.txt", LocalEpoch(2001, 11, 23, 12));
        folder_ = root_ / "資料 & 2";
    }

    TForm1& Start() {
        // The start folder is set before the window is built, because the window lists the folder
        // it starts in. The first test checks this through Memo1 and Memo2 right after Start.
        start_ = std::make_unique<test::StartIn>(folder_);
        window_ = std::make_unique<TForm1>();
        window_->show();
        // Uses EXPECT rather than ASSERT, so Start still returns the window when exposure times
        // out.
        EXPECT_TRUE(test::WaitUntilExposed(window_.get()));
        FreeReleasedWindows();
        return *window_;
    }

    std::string File(const std::string& name) const { return ReadWholeFile(folder_ + "/" + name); }

    // The title proposed for the folder: in the edit box, and as the page holds it.
    std::string ProposedTitle() const {
        // The edit box holds the path as UTF-8, with the folder's "&" already written as "&amp;"
        // and the title wrapped in "&quot" without a semicolon. ProposedTitleBytes is the same
        // title with the folder name in the page's bytes and root_.Path() joined unchanged.
        return "FILE LIST of &quot" + root_.Path() + "/資料 &amp; 2/&quot";
    }
    std::string ProposedTitleBytes() const {
        return "FILE LIST of &quot" + root_.Path() + "/\x8e\x91\x97\xbf &amp; 2/&quot";
    }

    void ExpectPicturesCopied() const {
        // Each copy in the shown folder must equal, byte for byte, its "_org" source in the folder
        // of the executable.
        for (const auto& [source, copy] : {std::pair{"logo_org.gif", "logo.gif"},
                                           {"fold_org.gif", "folder.gif"},
                                           {"file_org.gif", "file.gif"}})
            EXPECT_EQ(File(copy), ReadWholeFile(FolderOfPath(ExecutableFullName()) + source))
                << copy;
    }

    test::TempFolder root_;
    std::string folder_;
    std::unique_ptr<test::StartIn> start_;
    std::unique_ptr<TForm1> window_;
    // These QPointers turn null once their dialog is deleted. After FreeReleasedWindows, the tests
    // use them to check that the title dialog and preview were freed, not just hidden.
    QPointer<TForm4> title_;
    QPointer<TForm3> preview_;
};

TEST_F(ShellRoad, ListGoAndSaveWriteThePageAndPicturesOfTheShownFolder) {
    TForm1& window = Start();
    ASSERT_EQ(Text(window.Memo1->toPlainText()), "写真\n");
    ASSERT_EQ(Text(window.Memo2->toPlainText()), "メモ.txt\n");
    // The script is set up before the click, because clicking SpeedButton3 does not return until
    // its modal dialogs close. Each Then step runs once its condition holds, in order, from inside
    // those modal loops.
    Script script;
    script
        .Then([] { return Modal<TForm4>() != nullptr; },
              [&] {
                  title_ = Modal<TForm4>();
                  EXPECT_EQ(title_->parent(), &window);
                  EXPECT_EQ(Text(title_->Edit1->text()), ProposedTitle());
                  EXPECT_EQ(window.ListTitle, ProposedTitle());
                  Click(title_->BitBtn1);
              })
        .Then(PreviewReady, [&] {
            preview_ = Modal<TForm3>();
            // The preview is a child of the title dialog, so the title dialog stays open behind it
            // until Save finishes.
            EXPECT_EQ(preview_->parent(), title_.data());
            EXPECT_TRUE(title_->isVisible());
            preview_->Memo1->moveCursor(QTextCursor::End);
            // Typing at the end of the memo shows that the saved file is the preview's text: the
            // typed text must come right after the generated page.
            TypeThroughInputMethod(preview_->Memo1, "日本語のメモ");
            Click(preview_->BitBtn1);
        });
    Click(window.SpeedButton3);
    FreeReleasedWindows();

    EXPECT_TRUE(title_.isNull());
    EXPECT_TRUE(preview_.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The typed text as it appears in the saved file's bytes.
    const std::string typed = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x81\x83\x82";
    const std::string page = File("00_index.htm");
    const std::vector<std::string> today = Today();
    // Either date is accepted, so a run across midnight still passes.
    EXPECT_TRUE(page == ExpectedPage(ProposedTitleBytes(), today[0]) + typed ||
                page == ExpectedPage(ProposedTitleBytes(), today[1]) + typed)
        << page;
    ExpectPicturesCopied();
    // The window is as it was: its folder, its lists, the title last proposed.
    EXPECT_EQ(test::WorkingFolder(), folder_);
    EXPECT_EQ(Text(window.Memo1->toPlainText()), "写真\n");
    EXPECT_EQ(Text(window.Memo2->toPlainText()), "メモ.txt\n");
    EXPECT_EQ(window.ListTitle, ProposedTitle());
}

TEST_F(ShellRoad, AnEmptyTitleGivesAnEmptyTitleAndHeading) {
    TForm1& window = Start();
    Script script;
    script
        .Then([] { return Modal<TForm4>() != nullptr; },
              [&] {
                  TForm4* dialog = Modal<TForm4>();
                  dialog->Edit1->setFocus();
                  // Ctrl+A followed by Backspace empties the edit box. ListTitle must follow the
                  // edit at once, before the dialog is accepted.
                  QTest::keyClick(dialog->Edit1, Qt::Key_A, Qt::ControlModifier);
                  QTest::keyClick(dialog->Edit1, Qt::Key_Backspace);
                  EXPECT_EQ(window.ListTitle, "");
                  Click(dialog->BitBtn1);
              })
        .Then(PreviewReady, [] { Click(Modal<TForm3>()->BitBtn1); });
    Click(window.SpeedButton3);

    const std::string page = File("00_index.htm");
    EXPECT_NE(page.find("\r\n<title></title>\r\n"), std::string::npos);
    EXPECT_NE(page.find("\r\n<center><h3></h3></center><p>\r\n"), std::string::npos);
    // A frame of 43 lines, one folder row of 7 and one file row of 9 gives 59 CRLF line ends.
    EXPECT_EQ(CountOf(page, "\r\n"), 43u + 7 + 9);
}

TEST_F(ShellRoad, ATitleTypedAndCancelledIsProposedAfreshNextTime) {
    TForm1& window = Start();
    std::vector<std::string> shown;
    // Each run needs its own Script, since each click opens a new modal title dialog.
    for (int run = 0; run < 2; ++run) {
        Script script;
        script.Then([] { return Modal<TForm4>() != nullptr; },
                    [&] {
                        title_ = Modal<TForm4>();
                        shown.push_back(Text(title_->Edit1->text()));
                        title_->Edit1->selectAll();
                        QTest::keyClicks(title_->Edit1, "My title");
                        EXPECT_EQ(window.ListTitle, "My title");
                        // BitBtn2 cancels. The next run must show the proposed title again, not
                        // "My title", and no page may be written.
                        Click(title_->BitBtn2);
                    });
        Click(window.SpeedButton3);
        FreeReleasedWindows();
        EXPECT_TRUE(title_.isNull());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{ProposedTitle(), ProposedTitle()}));
    EXPECT_FALSE(Exists(folder_ + "/00_index.htm"));
}

TEST_F(ShellRoad, ANameInTheFileListThatIsNoFileStopsThePageAndThePartIsSaved) {
    TForm1& window = Start();
    window.Memo2->setFocus();
    window.Memo2->moveCursor(QTextCursor::End);
    // The file list ends in a newline, so "gone.txt" becomes a second name with no file behind it.
    QTest::keyClicks(window.Memo2, "gone.txt");
    ASSERT_EQ(Text(window.Memo2->toPlainText()), "メモ.txt\ngone.txt");
    const std::string rowEnd =
        "      <a href=\"gone.txt\"><font size=\"2\">gone.txt</font></a>\n"
        "    </td>\n";
    std::string errorText;
    std::string errorCaption;
    Script script;
    script.Then([] { return Modal<TForm4>() != nullptr; }, [] { Click(Modal<TForm4>()->BitBtn1); })
        .Then([] { return ErrorBox() != nullptr; },
              [&] {
                  errorText = Text(ErrorBox()->text());
                  errorCaption = Text(ErrorBox()->windowTitle());
                  // The partial page is already in the preview behind the box.
                  preview_ = window.findChild<TForm3*>();
                  ASSERT_NE(preview_, nullptr);
                  EXPECT_TRUE(preview_->isVisible());
                  const std::string memo = Text(preview_->Memo1->toPlainText());
                  // std::min keeps substr in range when the memo is shorter than rowEnd. The
                  // preview uses "\n" line ends, while the saved file uses "\r\n".
                  EXPECT_EQ(memo.substr(memo.size() - std::min(memo.size(), rowEnd.size())),
                            rowEnd);
                  AcceptErrorBox();
              })
        .Then([] { return Modal<TForm3>() != nullptr; }, [] { Click(Modal<TForm3>()->BitBtn1); });
    Click(window.SpeedButton3);
    FreeReleasedWindows();

    EXPECT_EQ(errorText, "日付に変換できない値が渡されました.");
    EXPECT_EQ(errorCaption, "Tarnwick");
    EXPECT_TRUE(preview_.isNull());
    EXPECT_EQ(window.findChild<TForm4*>(), nullptr);
    const std::string page = File("00_index.htm");
    // 32 lines before the file rows, 7 for the folder, the whole first file row, four of
    // the failing one.
    EXPECT_EQ(CountOf(page, "\r\n"), 32u + 7 + 9 + 4);
    const std::string end =
        "      <a href=\"gone.txt\"><font size=\"2\">gone.txt</font></a>\r\n"
        "    </td>\r\n";
    ASSERT_GE(page.size(), end.size());
    EXPECT_EQ(page.substr(page.size() - end.size()), end);
    ExpectPicturesCopied();
}

TEST_F(ShellRoad, AReadOnlyPageIsReportedAndThePreviewKeepsItsText) {
    root_.WriteFile("資料 & 2/00_index.htm", "old page");
    // Makes the existing page read-only, so opening it for writing fails and Save reports an
    // error.
    ASSERT_EQ(::chmod((folder_ + "/00_index.htm").c_str(), 0444), 0);
    TForm1& window = Start();
    std::string memoAtSave;
    std::string errorText;
    Script script;
    script.Then([] { return Modal<TForm4>() != nullptr; }, [] { Click(Modal<TForm4>()->BitBtn1); })
        .Then(PreviewReady,
              [&] {
                  preview_ = Modal<TForm3>();
                  preview_->Memo1->moveCursor(QTextCursor::Start);
                  QTest::keyClicks(preview_->Memo1, "edited ");
                  memoAtSave = Text(preview_->Memo1->toPlainText());
                  Click(preview_->BitBtn1);
              })
        .Then([] { return ErrorBox() != nullptr; },
              [&] {
                  errorText = Text(ErrorBox()->text());
                  AcceptErrorBox();
              })
        .Then([] { return Modal<TForm3>() != nullptr; },
              [&] {
                  // After the error the same preview comes back with the text as edited. No
                  // picture was copied, so the copies are made only after the page is written.
                  EXPECT_EQ(Modal<TForm3>(), preview_.data());
                  EXPECT_EQ(Text(preview_->Memo1->toPlainText()), memoAtSave);
                  for (const char* copy : {"logo.gif", "folder.gif", "file.gif"})
                      EXPECT_FALSE(Exists(folder_ + "/" + copy)) << copy;
                  // BitBtn2 closes the preview without saving again.
                  Click(preview_->BitBtn2);
              });
    Click(window.SpeedButton3);
    FreeReleasedWindows();

    EXPECT_EQ(errorText, "ﾌｧｲﾙ 00_index.htm を作成できません.");
    // rfind with position 0 is a starts-with check: the edit went before the page's first line.
    EXPECT_EQ(memoAtSave.rfind("edited <html>\n", 0), 0u) << memoAtSave.substr(0, 40);
    EXPECT_TRUE(preview_.isNull());
    EXPECT_EQ(window.findChild<TForm4*>(), nullptr);
    EXPECT_EQ(File("00_index.htm"), "old page");
    for (const char* copy : {"logo.gif", "folder.gif", "file.gif"})
        EXPECT_FALSE(Exists(folder_ + "/" + copy)) << copy;
    // Nothing is left behind of the attempt.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              3);
}

TEST_F(ShellRoad, SavingAgainReplacesThePageAndThePictures) {
    // Stale pictures are written before Start, so the window lists them and they show as file rows
    // on every page made in this test.
    root_.WriteFile("資料 & 2/logo.gif", "stale logo");
    root_.WriteFile("資料 & 2/folder.gif", "stale folder");
    TForm1& window = Start();
    // The same window is used for both runs, so the second Save must overwrite the first page and
    // the pictures copied by the first run.
    for (const char* typed : {"First", "Second"}) {
        SCOPED_TRACE(typed);
        Script script;
        script
            .Then([] { return Modal<TForm4>() != nullptr; },
                  [&] {
                      Modal<TForm4>()->Edit1->selectAll();
                      QTest::keyClicks(Modal<TForm4>()->Edit1, typed);
                      Click(Modal<TForm4>()->BitBtn1);
                  })
            .Then(PreviewReady, [] { Click(Modal<TForm3>()->BitBtn1); });
        Click(window.SpeedButton3);
        const std::string page = File("00_index.htm");
        EXPECT_NE(page.find(std::string("<title>") + typed + "</title>"), std::string::npos);
        // The two stale pictures were in the folder at start, so in the file list too.
        EXPECT_EQ(CountOf(page, "\r\n"), 43u + 7 + 9 * 3);
        ExpectPicturesCopied();
    }
    // "First" is gone from the final file, so Save replaced the page rather than appending to it.
    EXPECT_EQ(File("00_index.htm").find("First"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
