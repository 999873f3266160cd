#include "page/forms/ListView.h"

#include "ui_ListView.h"
#include "page/forms/dialog_frame.h"
#include "page/index_page.h"
#include "page/save_page.h"
#include "platform/file_facts_posix.h"
#include "platform/paths.h"
#include "platform/qt/error_box.h"
#include "platform/qt/memo_text.h"
#include "platform/system_clock.h"

#include <QApplication>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace tarnwick {

std::string ProgramFolder;

namespace {

// Puts the page's lines into the memo as they are made, and shows the top of the page
// as soon as it is there.
class MemoSink : public LineSink {
public:
    explicit MemoSink(QPlainTextEdit& memo) : memo_(memo), writer_(memo) {}

    void Append(std::string_view line) override {
        writer_.Append(line);
        if (++lines_ == TopLines) {
            writer_.Flush();
            memo_.viewport()->repaint();
        }
    }

private:
    static constexpr int TopLines = 200;  // more than the memo shows at once

    QPlainTextEdit& memo_;
    MemoLineWriter writer_;
    int lines_ = 0;
};

// The generation of a large folder keeps the dialog busy for a moment.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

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
        ProgramFolder = FolderOfPath(ExecutableFullName());
        Memo1->clear();
        WaitCursor waitCursor;
        // The page as generated is no edit of the user's to undo. Whether it is whole or
        // stopped by an error, it comes up at its top, ready for editing.
        QTextDocument& document = *Memo1->document();
        document.setUndoRedoEnabled(false);
        struct ReadyForEditing {
            TForm3& preview;
            ~ReadyForEditing() {
                preview.Memo1->document()->setUndoRedoEnabled(true);
                preview.Memo1->moveCursor(QTextCursor::Start);
                preview.loaded_ = true;
            }
        } ready{*this};
        FolderFileFacts fileFacts(request_.currentFolder);
        const SystemClock clock;
        MemoSink sink(*Memo1);
        BuildIndexPage(request_.listTitle, request_.folderNames, request_.fileNames, sink,
                       PagePlatform{fileFacts, clock, request_.monthNames});
    });
}

// The memo never holds a lone CR (it takes one as a line break), so joining its lines
// with CR LF gives every line break as CR LF. A failed save leaves the dialog open with
// its text, so no edit is lost.
void TForm3::BitBtn1Click() {
    Guarded([&] {
        SavePage(request_.currentFolder, MemoText(*Memo1, "\r\n"), ProgramFolder);
        close();
    });
}

void TForm3::BitBtn2Click() {
    Guarded([&] { close(); });
}

}  // namespace tarnwick
