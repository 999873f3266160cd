// A memo filled with SetMemoLines (many lines to a paragraph) against one filled with
// setPlainText (a paragraph per line): the same text read back, the same lines on the
// screen, the same scroll bar, the same triple click and the same edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "page/save_page.h"
#include "platform/qt/memo_text.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

std::string NumberedLines(int count, const std::string& stem = "line ") {
    std::string text;
    for (int i = 0; i < count; ++i) text += stem + std::to_string(i) + "\n";
    return text;
}

// Two memos side by side, as the name lists are: one filled the fast way, one the plain.
class TwinMemos : public testing::Test {
protected:
    TwinMemos() {
        for (QPlainTextEdit* memo : {&fast, &plain}) {
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->resize(200, 300);
            memo->show();
        }
    }

    void Fill(const std::string& text) {
        SetMemoLines(fast, text);
        plain.setPlainText(QString::fromStdString(text));
        QApplication::processEvents();
    }

    // The point in a memo where line `line` starts on the screen.
    static QPoint StartOfLine(QPlainTextEdit& memo, int line) {
        QTextCursor cursor(memo.document());
        cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, line);
        memo.setTextCursor(cursor);
        return memo.cursorRect().center() + QPoint(2, 0);
    }

    QPlainTextEdit fast;
    QPlainTextEdit plain;
};

TEST(FormsMemoText, LinesReadBackExactlyAsGiven) {
    QPlainTextEdit memo;
    const std::string longLines(300 * 1024 / 40, 'x');  // makes the next text pass a batch
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"one line", "one\n"},
        {"empty lines", "\n\na\n\n\nb\n"},
        {"lines over three paragraphs", NumberedLines(100)},
        {"past one batch", NumberedLines(20000, std::string(30, 'n'))},
        {"Japanese and no-break spaces", "資料\xC2\xA0\xC2\xA0 1.txt\nメモ\n"},
        {"no break after the last line", "a\nb"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        memo.setPlainText("left from before");
        SetMemoLines(memo, text);
        EXPECT_EQ(MemoText(memo), text);
        EXPECT_EQ(MemoText(memo, "\r\n"), WithCrLf(text));
        // As setPlainText leaves it: nothing to undo, the cursor at the start.
        EXPECT_FALSE(memo.document()->isUndoAvailable());
        EXPECT_EQ(memo.textCursor().position(), 0);
    }
}

TEST_F(TwinMemos, EachLineStandsOnItsOwnAndTheScrollBarCountsThemAll) {
    Fill(NumberedLines(1000));
    const auto sameRange = [&] {
        return fast.verticalScrollBar()->maximum() == plain.verticalScrollBar()->maximum();
    };
    EXPECT_TRUE(QTest::qWaitFor(sameRange, 20000));
    // Also once the memo has been made wider, which makes it lay its text out afresh.
    fast.resize(300, 300);
    plain.resize(300, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fast.viewport()->width() > 250; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor(sameRange, 20000))
        << fast.verticalScrollBar()->maximum() << " " << plain.verticalScrollBar()->maximum();
    for (const int line : {0, 31, 32, 33, 999}) {
        SCOPED_TRACE(line);
        QTextCursor cursor(fast.document());
        cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, line);
        cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
        EXPECT_EQ(cursor.selectedText().toStdString(), "line " + std::to_string(line));
    }
    // Scrolled to the end, the memo shows the same last lines as the plain one.
    for (QPlainTextEdit* memo : {&fast, &plain})
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const auto lastShown = [](QPlainTextEdit& memo) {
        QTextCursor cursor = memo.cursorForPosition({5, memo.viewport()->height() - 20});
        cursor.movePosition(QTextCursor::StartOfLine);
        cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
        return cursor.selectedText().toStdString();
    };
    EXPECT_EQ(lastShown(fast), lastShown(plain));
}

// With lines wrapped at the memo's width, the scroll bar stands for every line the text
// takes once the memo has counted them: lines of every length around the width, of wide
// and narrow characters, spaces and others, at two widths.
TEST(FormsMemoText, WrappedLinesAreCountedExactly) {
    QPlainTextEdit memo;
    memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo.resize(300, 200);
    memo.show();
    std::string text;
    for (const std::string pattern : {"W", "i", "m0", " ", "    <a href=\"x\">", "a b ", "資料"})
        for (std::size_t length = 1; length <= 160; ++length) {
            std::string line;
            while (line.size() < length) line += pattern;
            text += line + "\n";
        }
    SetMemoLines(memo, text);
    for (const int width : {300, 520}) {
        SCOPED_TRACE(width);
        memo.resize(width, 200);
        ASSERT_TRUE(test::WaitFor([&] { return memo.viewport()->width() > width - 40; },
                                  "the memo's new width"));
        QScrollBar& scrollBar = *memo.verticalScrollBar();
        ASSERT_TRUE(test::WaitFor([&] { return MemoLinesCounted(memo); }, "the count"));
        const int wrapped = test::WrappedLines(memo);
        EXPECT_GT(wrapped, 7 * 160);
        EXPECT_EQ(scrollBar.maximum() + scrollBar.pageStep(), wrapped);
    }
}

TEST_F(TwinMemos, ATripleClickSelectsOneLineWithItsBreak) {
    Fill(NumberedLines(40));
    const auto tripleClick = [](QPlainTextEdit& memo, QPoint at) {
        test::DoubleClick(memo.viewport(), at);
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at);
        QString selected = memo.textCursor().selectedText();
        selected.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
        return selected.toStdString();
    };
    // Inside a paragraph, at its last line, and the last line of all.
    for (const int line : {2, 31, 39}) {
        SCOPED_TRACE(line);
        const std::string fromFast = tripleClick(fast, StartOfLine(fast, line));
        EXPECT_EQ(fromFast, tripleClick(plain, StartOfLine(plain, line)));
        EXPECT_EQ(fromFast.rfind("line " + std::to_string(line), 0), 0u) << fromFast;
        QTest::qWait(QApplication::doubleClickInterval() + 50);  // the next is no fourth click
    }
}

TEST_F(TwinMemos, KeysEditBothAlike) {
    Fill(NumberedLines(80));
    for (QPlainTextEdit* memo : {&fast, &plain}) {
        memo->setFocus();
        memo->moveCursor(QTextCursor::Start);
        // Join two lines inside a paragraph, then two across paragraphs.
        for (int i = 0; i < 5; ++i) QTest::keyClick(memo, Qt::Key_Down);
        QTest::keyClick(memo, Qt::Key_End);
        QTest::keyClick(memo, Qt::Key_Delete);
        for (int i = 0; i < 26; ++i) QTest::keyClick(memo, Qt::Key_Down);
        QTest::keyClick(memo, Qt::Key_End);
        QTest::keyClick(memo, Qt::Key_Delete);
        // A new line, a line break taken back, a word typed at the end and undone.
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "new");
        QTest::keyClick(memo, Qt::Key_Down);
        QTest::keyClick(memo, Qt::Key_Home);
        QTest::keyClick(memo, Qt::Key_Backspace);
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(memo, "end");
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_PageUp);
        QTest::keyClicks(memo, "up");
    }
    EXPECT_EQ(MemoText(fast), MemoText(plain));
    EXPECT_NE(MemoText(fast), NumberedLines(80));
}

}  // namespace
}  // namespace tarnwick
