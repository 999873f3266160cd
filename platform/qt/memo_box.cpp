#include "platform/qt/memo_box.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextCursor>

#include <array>

namespace tarnwick {

namespace {

// The keys a plain text box acts on beyond typing, by their role; the platform says
// which keys each role has.
constexpr std::array kTextEditingKeys = {
    QKeySequence::MoveToNextChar,
    QKeySequence::MoveToPreviousChar,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToNextLine,
    QKeySequence::MoveToPreviousLine,
    QKeySequence::MoveToNextPage,
    QKeySequence::MoveToPreviousPage,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::MoveToStartOfBlock,
    QKeySequence::MoveToEndOfBlock,
    QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectNextChar,
    QKeySequence::SelectPreviousChar,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectNextLine,
    QKeySequence::SelectPreviousLine,
    QKeySequence::SelectNextPage,
    QKeySequence::SelectPreviousPage,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectStartOfBlock,
    QKeySequence::SelectEndOfBlock,
    QKeySequence::SelectStartOfDocument,
    QKeySequence::SelectEndOfDocument,
    QKeySequence::SelectAll,
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::Cut,
    QKeySequence::Copy,
    QKeySequence::Paste,
    QKeySequence::Delete,
    QKeySequence::Backspace,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteEndOfLine,
    QKeySequence::DeleteCompleteLine,
    QKeySequence::InsertParagraphSeparator,
    QKeySequence::InsertLineSeparator,
};

}  // namespace

bool IsTextEditingKey(const QKeyEvent& key) {
    for (const QKeySequence::StandardKey role : kTextEditingKeys)
        if (key.matches(role)) return true;
    return false;
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

bool TMemo::event(QEvent* event) {
    // Asked before the window's shortcuts: accepting the key keeps it for the memo.
    if (event->type() == QEvent::ShortcutOverride && !isReadOnly() &&
        IsTextEditingKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

// The memo's own copy makes plain text as a text document does, a no-break space turned
// into a blank; a name moved by cut and paste would then name another file. The memo's
// paragraph and line separators are its line breaks.
QMimeData* TMemo::createMimeDataFromSelection() const {
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

}  // namespace tarnwick
