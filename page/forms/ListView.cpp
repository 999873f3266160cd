#include "page/forms/ListView.h"

#include "ui_ListView.h"
#include "page/forms/dialog_frame.h"
#include "page/index_page.h"
#include "page/save_page.h"
#include "platform/file_facts_posix.h"
#include "platform/paths.h"
#include "platform/qt/error_box.h"
#include "platform/system_clock.h"

#include <QApplication>
#include <QMetaObject>
#include <QTextCursor>
#include <QTextDocument>

namespace tarnwick {

std::string ProgramFolder;

namespace {

// Appends the page's lines to the memo in large batches inside one edit block: a page
// of 100,000 files has some 900,000 lines, and one insertion per line would take
// minutes where batches take seconds. Every line is followed by a line break.
class MemoSink : public LineSink {
public:
    explicit MemoSink(QPlainTextEdit& memo) : document_(*memo.document()), cursor_(&document_) {
        undoWasEnabled_ = document_.isUndoRedoEnabled();
        // Undoing the generation would only empty the memo; keeping it costs memory.
        document_.setUndoRedoEnabled(false);
        cursor_.movePosition(QTextCursor::End);
        cursor_.beginEditBlock();
    }
    ~MemoSink() override {
        Flush();
        cursor_.endEditBlock();
        document_.setUndoRedoEnabled(undoWasEnabled_);
    }

    void Append(std::string_view line) override {
        pending_.append(line);
        pending_ += '\n';
        if (pending_.size() >= BatchBytes) Flush();
    }

private:
    static constexpr std::size_t BatchBytes = 1 << 20;

    void Flush() {
        if (pending_.empty()) return;
        cursor_.insertText(QString::fromUtf8(pending_.data(), qsizetype(pending_.size())));
        pending_.clear();
    }

    QTextDocument& document_;
    QTextCursor cursor_;
    std::string pending_;
    bool undoWasEnabled_ = true;
};

// The generation of a large folder keeps the dialog busy for a moment.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The memo's text as UTF-8 with "\n" between lines. The raw text keeps every character
// as typed (plain text would turn no-break spaces into blanks); its paragraph and line
// separators are the memo's line breaks.
std::string MemoText(const QPlainTextEdit& memo) {
    QString text = memo.document()->toRawText();
    for (QChar& character : text) {
        if (character == QChar::ParagraphSeparator || character == QChar::LineSeparator)
            character = u'\n';
    }
    return text.toStdString();
}

}  // namespace

TForm3::TForm3(const PageRequest& request, QWidget* owner) : QDialog(owner), request_(request) {
    setupUi(this);
    SetUpPageDialog(*this, *BitBtn1, *BitBtn2);
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Guarded([&] { CentreOnScreen(*this); });
    // Generated once, after the dialog is on the screen, so that an error box shows over
    // it and the partial page stays visible behind the box.
    if (!activated_) {
        activated_ = true;
        QMetaObject::invokeMethod(this, &TForm3::FormActivate, Qt::QueuedConnection);
    }
}

void TForm3::FormActivate() {
    Guarded([&] {
        struct MarkGenerated {
            bool& generated;
            ~MarkGenerated() { generated = true; }
        } markGenerated{generated_};
        ProgramFolder = FolderOfPath(ExecutableFullName());
        Memo1->clear();
        WaitCursor waitCursor;
        FolderFileFacts fileFacts(request_.currentFolder);
        const SystemClock clock;
        MemoSink sink(*Memo1);
        BuildIndexPage(request_.listTitle, request_.folderNames, request_.fileNames, sink,
                       PagePlatform{fileFacts, clock, request_.monthNames});
    });
}

// A failed save leaves the dialog open with its text, so no edit is lost.
void TForm3::BitBtn1Click() {
    Guarded([&] {
        SavePage(request_.currentFolder, WithCrLf(MemoText(*Memo1)), ProgramFolder);
        close();
    });
}

void TForm3::BitBtn2Click() {
    Guarded([&] { close(); });
}

}  // namespace tarnwick
