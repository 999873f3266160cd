#pragma once

#include <QPlainTextEdit>

class QKeyEvent;
class QMimeData;

namespace tarnwick {

// Whether a text box acts on this key as an edit, a move or a selection, as the toolkit
// binds those keys on this platform (Ctrl+E is the end of the line on X11).
bool IsTextEditingKey(const QKeyEvent& key);

// The program's memo: a plain text box that gives the clipboard and the selection the
// very characters it shows (a no-break space stays one), and that keeps, while it has
// the focus and may be edited, every key it edits with, though its window binds the key
// to a command.
class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace tarnwick
