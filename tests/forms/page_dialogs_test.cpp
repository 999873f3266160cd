// The title and preview dialogs driven as a user drives them: real dialogs, real
// clicks and keys, real files in temporary folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include "page/forms/ListView.h"
#include "page/forms/Title.h"
#include "page/index_page.h"
#include "page/save_page.h"
#include "platform/file_facts_posix.h"
#include "platform/page_encoder.h"
#include "platform/paths.h"
#include "platform/qt/memo_text.h"
#include "platform/system_clock.h"
#include "tests/support/expected_page.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using test::Click;
using test::CountOf;
using test::ErrorBox;
using test::LocalEpoch;
using test::Modal;
using test::ReadWholeFile;
using test::Script;
using test::TempFolder;
using test::TypeThroughInputMethod;

class Names : public NameList {
public:
    Names(std::initializer_list<std::string> names) : names_(names) {}
    explicit Names(std::vector<std::string> names) : names_(std::move(names)) {}
    int Count() const override { return static_cast<int>(names_.size()); }
    std::string At(int index) const override { return names_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<std::string> names_;
};

// The page's lines as the generator makes them, each followed by "\n".
class PageText : public LineSink {
public:
    void Append(std::string_view line) override {
        text.append(line);
        text += '\n';
    }
    std::string text;
};

// The preview holds the whole page.
bool PreviewReady() {
    const TForm3* preview = Modal<TForm3>();
    return preview != nullptr && preview->Loaded();
}

std::string Text(const QString& text) {
    return text.toStdString();
}

// The "Last Update" dates a page made during this test may show (midnight may pass).
std::vector<std::string> Today() {
    std::vector<std::string> dates;
    for (int i = 0; i < 2; ++i) {
        const LocalDateTime now = SystemClock().Now();
        dates.push_back(FallbackMonthNames()[static_cast<std::size_t>(now.month - 1)] + "/" +
                        std::to_string(now.day) + "/" + std::to_string(now.year));
    }
    return dates;
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// The page of a folder made from the defaults: its path as title, the given date, one
// folder "写真" and one file "メモ.txt" of 3000 bytes from 23 November 2001; in the bytes
// the page is saved as (Shift-JIS).
std::string ExpectedPage(const std::string& title, const std::string& date) {
    const std::string photos = "\x8e\xca\x90\x5e";    // 写真
    const std::string memo = "\x83\x81\x83\x82.txt";  // メモ.txt
    return test::SavedPageText(
        test::ExpectedPage(title, date, test::ExpectedFolderRow(photos),
                           test::ExpectedFileRow(memo, "Nov/23/2001", "3KB")));
}

class FormsDialogs : public testing::Test {
protected:
    FormsDialogs() {
        // A Japanese folder name with characters a title must escape.
        folder = temp / "資料 <1> & 2";
        temp.MakeFolder("資料 <1> & 2");
        temp.MakeFolder("資料 <1> & 2/写真");
        temp.WriteFile("資料 <1> & 2/メモ.txt", std::string(3000, 'm'));
        temp.SetModified("資料 <1> & 2/メモ.txt", LocalEpoch(2001, 11, 23, 12));
    }

    PageRequest Request(const NameList& folders, const NameList& files) {
        return PageRequest{listTitle, folder, folders, files, FallbackMonthNames()};
    }

    // Opens the title dialog as the main window does and returns when it has closed.
    void RunTitleDialog(const PageRequest& request) {
        title = new TForm4(request, nullptr);
        title->exec();
    }

    std::string File(const std::string& name) const { return ReadWholeFile(folder + "/" + name); }

    TempFolder temp;
    std::string folder;
    std::string listTitle = "left from before";
    QPointer<TForm4> title;
    QPointer<TForm3> preview;
    Names folders{"写真"};
    Names files{"メモ.txt"};
    // The title proposed for the folder, as the page holds it (Shift-JIS).
    std::string ProposedTitle() const {
        return "FILE LIST of &quot" + temp.Path() + "/\x8e\x91\x97\xbf &lt;1&gt; &amp; 2/&quot";
    }
};

TEST_F(FormsDialogs, GoThenSaveWritesThePageAndCopiesThePictures) {
    const std::string escapedFolder = temp.Path() + "/資料 &lt;1&gt; &amp; 2";
    const char* grabs = std::getenv("FORMS_GRAB_FOLDER");
    ProgramFolder.clear();
    Script script;
    script
        .Then([] { return Modal<TForm4>() != nullptr; },
              [&] {
                  TForm4* dialog = Modal<TForm4>();
                  EXPECT_EQ(Text(dialog->Edit1->text()),
                            "FILE LIST of &quot" + escapedFolder + "/&quot");
                  EXPECT_EQ(listTitle, Text(dialog->Edit1->text()));
                  EXPECT_FALSE(dialog->windowIcon().isNull());
                  if (grabs) dialog->grab().save(QString(grabs) + "/title.png");
                  Click(dialog->BitBtn1);
              })
        .Then(PreviewReady, [&] {
            preview = Modal<TForm3>();
            EXPECT_EQ(ProgramFolder, FolderOfPath(ExecutableFullName()));
            EXPECT_TRUE(title->isVisible());
            const std::string memo = Text(preview->Memo1->toPlainText());
            EXPECT_EQ(memo.rfind("<html>\n<head>\n", 0), 0u) << memo.substr(0, 40);
            EXPECT_EQ(CountOf(memo, "\n"), 43u + 7 + 9);
            if (grabs) preview->grab().save(QString(grabs) + "/preview.png");
            // Text typed into the page is saved as typed.
            preview->Memo1->moveCursor(QTextCursor::End);
            TypeThroughInputMethod(preview->Memo1, "日本語");
            Click(preview->BitBtn1);
        });
    RunTitleDialog(Request(folders, files));

    EXPECT_TRUE(title.isNull());
    EXPECT_TRUE(preview.isNull());
    const std::string page = File("00_index.htm");
    const std::vector<std::string> today = Today();
    EXPECT_TRUE(page == ExpectedPage(ProposedTitle(), today[0]) + "\x93\xfa\x96\x7b\x8c\xea" ||
                page == ExpectedPage(ProposedTitle(), today[1]) + "\x93\xfa\x96\x7b\x8c\xea")
        << page;
    for (const auto& [source, copy] : {std::pair{"logo_org.gif", "logo.gif"},
                                       {"fold_org.gif", "folder.gif"},
                                       {"file_org.gif", "file.gif"}})
        EXPECT_EQ(File(copy), ReadWholeFile(ProgramFolder + source)) << copy;
}

TEST_F(FormsDialogs, AnEmptyTitleGivesAnEmptyTitleAndHeading) {
    const Names none{};
    Script script;
    script
        .Then([] { return Modal<TForm4>() != nullptr; },
              [&] {
                  TForm4* dialog = Modal<TForm4>();
                  dialog->Edit1->setFocus();
                  QTest::keyClick(dialog->Edit1, Qt::Key_A, Qt::ControlModifier);
                  QTest::keyClick(dialog->Edit1, Qt::Key_Backspace);
                  EXPECT_EQ(listTitle, "");
                  Click(dialog->BitBtn1);
              })
        .Then(PreviewReady, [] { Click(Modal<TForm3>()->BitBtn1); });
    RunTitleDialog(Request(none, none));

    const std::string page = File("00_index.htm");
    EXPECT_NE(page.find("\r\n<title></title>\r\n"), std::string::npos);
    EXPECT_NE(page.find("\r\n<center><h3></h3></center><p>\r\n"), std::string::npos);
    EXPECT_EQ(CountOf(page, "\r\n"), 43u);
    EXPECT_EQ(CountOf(page, "\n"), 43u);
    EXPECT_EQ(page.substr(page.size() - 9), "</html>\r\n");
}

TEST_F(FormsDialogs, ATitleTypedAndCancelledIsNotKept) {
    const std::string proposed =
        "FILE LIST of &quot" + temp.Path() + "/資料 &lt;1&gt; &amp; 2/&quot";
    // Cancelled with the button, then with Escape; the third showing proposes again.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        std::string shown;
        Script script;
        script.Then([] { return Modal<TForm4>() != nullptr; },
                    [&] {
                        TForm4* dialog = Modal<TForm4>();
                        shown = Text(dialog->Edit1->text());
                        dialog->Edit1->selectAll();
                        QTest::keyClicks(dialog->Edit1, "My title");
                        EXPECT_EQ(listTitle, "My title");
                        if (run == 1)
                            QTest::keyClick(dialog, Qt::Key_Escape);
                        else
                            Click(dialog->BitBtn2);
                    });
        RunTitleDialog(Request(folders, files));
        EXPECT_EQ(shown, proposed);
        EXPECT_TRUE(title.isNull());
    }
    EXPECT_FALSE(Exists(folder + "/00_index.htm"));
}

TEST_F(FormsDialogs, TheRootFolderGetsTwoSlashesInItsTitle) {
    std::string shown;
    Script script;
    script.Then([] { return Modal<TForm4>() != nullptr; },
                [&] {
                    shown = Text(Modal<TForm4>()->Edit1->text());
                    Click(Modal<TForm4>()->BitBtn2);
                });
    RunTitleDialog(PageRequest{listTitle, "/", folders, files, FallbackMonthNames()});
    EXPECT_EQ(shown, "FILE LIST of &quot//&quot");
    EXPECT_EQ(listTitle, shown);
}

TEST_F(FormsDialogs, AFileWithoutADateStopsThePageAndThePartSoFarCanBeSaved) {
    const Names withMissing{"メモ.txt", "gone.txt", "メモ.txt"};
    std::string errorText;
    Script script;
    script.Then([] { return Modal<TForm4>() != nullptr; }, [] { Click(Modal<TForm4>()->BitBtn1); })
        .Then([] { return ErrorBox() != nullptr; },
              [&] {
                  QMessageBox* box = ErrorBox();
                  errorText = Text(box->text());
                  EXPECT_EQ(Text(box->windowTitle()), "Tarnwick");
                  EXPECT_EQ(box->icon(), QMessageBox::Critical);
                  // The partial page is already in the preview behind the box.
                  preview = title->findChild<TForm3*>();
                  ASSERT_NE(preview, nullptr);
                  EXPECT_TRUE(preview->isVisible());
                  Click(qobject_cast<QPushButton*>(box->button(QMessageBox::Ok)));
              })
        .Then([] { return Modal<TForm3>() != nullptr; }, [] { Click(Modal<TForm3>()->BitBtn1); });
    RunTitleDialog(Request(folders, withMissing));

    EXPECT_EQ(errorText, "日付に変換できない値が渡されました.");
    EXPECT_TRUE(title.isNull());
    const std::string page = File("00_index.htm");
    // 32 lines before the file rows, 7 for the folder, one whole file row, four of the next.
    EXPECT_EQ(CountOf(page, "\r\n"), 32u + 7 + 9 + 4);
    const std::string end =
        "      <a href=\"gone.txt\"><font size=\"2\">gone.txt</font></a>\r\n"
        "    </td>\r\n";
    ASSERT_GE(page.size(), end.size());
    EXPECT_EQ(page.substr(page.size() - end.size()), end);
    EXPECT_TRUE(Exists(folder + "/logo.gif"));
}

TEST_F(FormsDialogs, AReadOnlyPageKeepsThePreviewOpenWithItsText) {
    temp.WriteFile("資料 <1> & 2/00_index.htm", "old page");
    ::chmod((folder + "/00_index.htm").c_str(), 0444);
    std::string errorText;
    std::string memoAfter;
    Script script;
    script.Then([] { return Modal<TForm4>() != nullptr; }, [] { Click(Modal<TForm4>()->BitBtn1); })
        .Then(PreviewReady,
              [] {
                  TForm3* dialog = Modal<TForm3>();
                  dialog->Memo1->moveCursor(QTextCursor::Start);
                  QTest::keyClicks(dialog->Memo1, "edited ");
                  Click(dialog->BitBtn1);
              })
        .Then([] { return ErrorBox() != nullptr; },
              [&] {
                  errorText = Text(ErrorBox()->text());
                  Click(qobject_cast<QPushButton*>(ErrorBox()->button(QMessageBox::Ok)));
              })
        .Then([] { return Modal<TForm3>() != nullptr; },
              [&] {
                  memoAfter = Text(Modal<TForm3>()->Memo1->toPlainText());
                  Click(Modal<TForm3>()->BitBtn2);
              });
    RunTitleDialog(Request(folders, files));

    EXPECT_EQ(errorText, "ﾌｧｲﾙ 00_index.htm を作成できません.");
    EXPECT_EQ(memoAfter.rfind("edited <html>\n", 0), 0u) << memoAfter.substr(0, 40);
    EXPECT_EQ(File("00_index.htm"), "old page");
    for (const char* copy : {"logo.gif", "folder.gif", "file.gif"})
        EXPECT_FALSE(Exists(folder + "/" + copy)) << copy;
    EXPECT_TRUE(title.isNull());
}

TEST_F(FormsDialogs, CancelInThePreviewLeavesPageAndPicturesAsTheyWere) {
    temp.WriteFile("資料 <1> & 2/00_index.htm", "old page");
    temp.WriteFile("資料 <1> & 2/logo.gif", "old logo");
    Script script;
    script.Then([] { return Modal<TForm4>() != nullptr; }, [] { Click(Modal<TForm4>()->BitBtn1); })
        .Then(PreviewReady, [&] {
            preview = Modal<TForm3>();
            Click(preview->BitBtn2);
        });
    RunTitleDialog(Request(folders, files));

    EXPECT_TRUE(title.isNull());
    EXPECT_TRUE(preview.isNull());
    EXPECT_EQ(File("00_index.htm"), "old page");
    EXPECT_EQ(File("logo.gif"), "old logo");
    EXPECT_FALSE(Exists(folder + "/folder.gif"));
    EXPECT_FALSE(Exists(folder + "/file.gif"));
}

// In the page text, Enter breaks the line where the cursor stands (inside a row too) and
// does not press Save; Escape cancels.
TEST_F(FormsDialogs, EnterBreaksTheLineAndEscapeCancels) {
    std::string afterEnter;
    bool openAfterEnter = false;
    Script script;
    script.Then([] { return Modal<TForm4>() != nullptr; }, [] { Click(Modal<TForm4>()->BitBtn1); })
        .Then(PreviewReady, [&] {
            preview = Modal<TForm3>();
            QPlainTextEdit* memo = preview->Memo1;
            memo->setFocus();
            QTextCursor cursor = memo->textCursor();
            cursor.setPosition(static_cast<int>(memo->toPlainText().indexOf("Directry")));
            memo->setTextCursor(cursor);
            QTest::keyClick(memo, Qt::Key_Return);
            afterEnter = MemoText(*memo);
            openAfterEnter = preview->isVisible();
            QTest::keyClick(memo, Qt::Key_Escape);
        });
    RunTitleDialog(Request(folders, files));

    EXPECT_TRUE(openAfterEnter);
    EXPECT_NE(afterEnter.find("    <td><font size=\"2\">\nDirectry</font>\n    </td>\n"),
              std::string::npos)
        << afterEnter;
    EXPECT_TRUE(preview.isNull());
    EXPECT_FALSE(Exists(folder + "/00_index.htm"));
}

TEST_F(FormsDialogs, SavingAgainReplacesThePageAndThePictures) {
    temp.WriteFile("資料 <1> & 2/folder.gif", "stale");
    for (const char* typed : {"First", "Second"}) {
        Script script;
        script
            .Then([] { return Modal<TForm4>() != nullptr; },
                  [&] {
                      Modal<TForm4>()->Edit1->selectAll();
                      QTest::keyClicks(Modal<TForm4>()->Edit1, typed);
                      Click(Modal<TForm4>()->BitBtn1);
                  })
            .Then(PreviewReady, [] { Click(Modal<TForm3>()->BitBtn1); });
        RunTitleDialog(Request(folders, files));
    }
    const std::string page = File("00_index.htm");
    EXPECT_NE(page.find("<title>Second</title>"), std::string::npos);
    EXPECT_EQ(page.find("First"), std::string::npos);
    EXPECT_EQ(File("folder.gif"), ReadWholeFile(ProgramFolder + "fold_org.gif"));
}

// A page of many rows is in the memo whole and editable the moment it is generated, at
// its top; Save writes it exactly as shown, edits included.
TEST_F(FormsDialogs, ALongPageIsWholeAndEditableAtOnceAndSavedAsShown) {
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) {
        names.push_back("file " + std::to_string(i) + ".txt");
        temp.WriteFile("資料 <1> & 2/" + names.back(), "x");
    }
    const Names many(names);
    std::string generated;
    std::string shown;
    Script script;
    script.Then([] { return Modal<TForm4>() != nullptr; }, [] { Click(Modal<TForm4>()->BitBtn1); })
        .Then(PreviewReady, [&] {
            TForm3* dialog = Modal<TForm3>();
            EXPECT_FALSE(dialog->Memo1->isReadOnly());
            EXPECT_EQ(dialog->Memo1->textCursor().position(), 0);
            EXPECT_EQ(dialog->Memo1->verticalScrollBar()->value(), 0);
            // The same page as the generator makes, line for line.
            PageText page;
            FolderFileFacts facts(folder);
            const SystemClock clock;
            BuildIndexPage(listTitle, folders, many, page,
                           PagePlatform{facts, clock, FallbackMonthNames()});
            generated = page.text;
            shown = MemoText(*dialog->Memo1);
            // An edit in the middle of the page, then one at its end.
            QTextCursor cursor = dialog->Memo1->textCursor();
            cursor.setPosition(
                static_cast<int>(QString::fromStdString(shown).indexOf("\"file 2500.txt\"")));
            dialog->Memo1->setTextCursor(cursor);
            QTest::keyClicks(dialog->Memo1, "new ");
            dialog->Memo1->moveCursor(QTextCursor::End);
            QTest::keyClicks(dialog->Memo1, "end");
            Click(dialog->BitBtn1);
        });
    RunTitleDialog(Request(folders, many));

    // The "Last Update" line may differ if midnight passed in between.
    const auto withoutDate = [](std::string text) {
        const std::size_t at = text.find("Last Update ");
        return at == std::string::npos ? text : text.erase(at, text.find('<', at) - at);
    };
    EXPECT_EQ(withoutDate(shown), withoutDate(generated));
    EXPECT_EQ(CountOf(shown, "\n"), 43u + 7 + 9 * 5000);
    std::string edited = shown;
    edited.insert(edited.find("\"file 2500.txt\""), "new ");
    edited += "end";
    EXPECT_EQ(File("00_index.htm"), EncodePageText(WithCrLf(edited)));
}

// Ctrl+A Ctrl+C in the preview gives the clipboard exactly the text shown, which Save
// writes: a no-break space in a name stays one, each line ends in a line break.
TEST_F(FormsDialogs, CopyingThePreviewGivesExactlyWhatItShows) {
    temp.WriteFile("資料 <1> & 2/nb\u00a0sp.txt", "x");
    const Names someFiles{"メモ.txt", "nb\u00a0sp.txt"};
    QPointer<TForm3> dialog = new TForm3(Request(folders, someFiles), nullptr);
    dialog->show();
    ASSERT_TRUE(test::WaitFor([&] { return dialog->Loaded(); }, "the page"));
    QPlainTextEdit& memo = *dialog->Memo1;
    const std::string shown = MemoText(memo);
    ASSERT_NE(shown.find(">nb\u00a0sp.txt<"), std::string::npos);
    memo.setFocus();
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), shown);
    dialog->close();
    test::FreeReleasedWindows();
}

// The end of a generated page can be brought into view whatever its length and the
// preview's width: Ctrl+End shows the cursor on the last line, and the scroll bar, whose
// range is that of the wrapped text, shows that line at its end too. Lines wrap in the
// preview, and pages of a few blocks of lines are where a height counted without the
// wrapping hid the last lines.
TEST_F(FormsDialogs, CtrlEndAndTheScrollBarReachTheLastLineOfAnyPage) {
    struct Case {
        int folders;
        int files;
        int width;  // of the dialog; 0 keeps its stored size
    };
    // Pages of 84, 169, 197, 1,564 and 20,743 lines.
    const Case cases[] = {{2, 3, 0},     {0, 14, 0},    {4, 14, 0},     {0, 2300, 0},
                          {0, 14, 700},  {4, 14, 700},  {0, 2300, 700}, {0, 169, 0},
                          {0, 14, 420},  {4, 14, 420},  {2, 3, 420},    {0, 2300, 420},
                          {0, 14, 1000}, {4, 14, 1000}, {0, 2300, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.folders) + " folders, " + std::to_string(c.files) +
                     " files, width " + std::to_string(c.width));
        TempFolder pages;
        std::vector<std::string> folderNames;
        std::vector<std::string> fileNames;
        for (int i = 1; i <= c.folders; ++i) folderNames.push_back("folder" + std::to_string(i));
        for (int i = 1; i <= c.files; ++i) {
            fileNames.push_back((i < 10 ? "report0" : "report") + std::to_string(i) + ".txt");
            pages.WriteFile(fileNames.back(), "r");
        }
        const Names someFolders(folderNames);
        const Names someFiles(fileNames);
        QPointer<TForm3> dialog = new TForm3(
            PageRequest{listTitle, pages.Path(), someFolders, someFiles, FallbackMonthNames()},
            nullptr);
        if (c.width > 0) dialog->resize(c.width, dialog->height());
        dialog->show();
        ASSERT_TRUE(test::WaitFor([&] { return dialog->Loaded(); }, "the page"));
        QPlainTextEdit& memo = *dialog->Memo1;
        EXPECT_EQ(CountOf(MemoText(memo), "\n"),
                  static_cast<std::size_t>(43 + 7 * c.folders + 9 * c.files));
        const QRect view = memo.viewport()->rect();
        QScrollBar& scrollBar = *memo.verticalScrollBar();
        // The scroll bar counts the lines the text takes at this width, wrapped ones too.
        const int wrapped = test::WrappedLines(memo);
        EXPECT_TRUE(
            test::WaitFor([&] { return scrollBar.maximum() + scrollBar.pageStep() == wrapped; },
                          "the scroll bar's range to be the wrapped text's"))
            << "range " << scrollBar.maximum() << " + " << scrollBar.pageStep() << ", text "
            << wrapped << " lines";
        // The page's last line, "</html>", in the view, and the end of its block of lines
        // and of the text after it.
        const auto lastLineShown = [&] {
            QTextCursor end(memo.document());
            end.movePosition(QTextCursor::End);
            QTextCursor lastLine = end;
            lastLine.movePosition(QTextCursor::PreviousCharacter);
            lastLine.movePosition(QTextCursor::StartOfLine);
            QTextCursor blockEnd = lastLine;
            blockEnd.movePosition(QTextCursor::EndOfBlock);
            return view.contains(memo.cursorRect(lastLine)) &&
                   view.contains(memo.cursorRect(blockEnd)) && view.contains(memo.cursorRect(end));
        };
        memo.setFocus();
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(memo.textCursor().position(), memo.document()->characterCount() - 1);
        EXPECT_TRUE(
            test::WaitFor([&] { return lastLineShown() && view.contains(memo.cursorRect()); },
                          "the end after Ctrl+End"))
            << "cursor at " << memo.cursorRect().y() << ", view height " << view.height();
        EXPECT_EQ(scrollBar.value(), scrollBar.maximum());
        // Back at the top, then the scroll bar dragged to its end.
        memo.moveCursor(QTextCursor::Start);
        ASSERT_EQ(scrollBar.value(), 0);
        scrollBar.setValue(scrollBar.maximum());
        EXPECT_TRUE(test::WaitFor(lastLineShown, "the end at the scroll bar's end"));
        dialog->close();
        test::FreeReleasedWindows();
    }
}

}  // namespace
}  // namespace tarnwick
