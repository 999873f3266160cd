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
#include <QTextCursor>
#include <QTextDocument>

namespace tarnwick {

std::string ProgramFolder;

// Collects the page's lines, each followed by a line break, in batches for the memo.
class PendingBatches : public LineSink {
public:
    explicit PendingBatches(TForm3& preview) : preview_(preview) {}
    ~PendingBatches() override { Flush(); }
    PendingBatches(const PendingBatches&) = delete;
    PendingBatches& operator=(const PendingBatches&) = delete;

    void Append(std::string_view line) override {
        batch_.append(line);
        batch_ += '\n';
        if (batch_.size() >= BatchBytes) Flush();
    }

private:
    // About 8,000 lines: the memo takes a batch in some 30 ms, short enough to keep the
    // dialog responsive while the rest loads.
    static constexpr std::size_t BatchBytes = 256 * 1024;

    void Flush() {
        if (batch_.empty()) return;
        preview_.pending_.push_back(QString::fromUtf8(batch_.data(), qsizetype(batch_.size())));
        batch_.clear();
    }

    TForm3& preview_;
    std::string batch_;
};

namespace {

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
        struct ShowTheTop {
            TForm3& preview;
            ~ShowTheTop() {
                preview.generated_ = true;
                preview.StartLoading();
            }
        } showTheTop{*this};
        ProgramFolder = FolderOfPath(ExecutableFullName());
        Memo1->clear();
        WaitCursor waitCursor;
        FolderFileFacts fileFacts(request_.currentFolder);
        const SystemClock clock;
        PendingBatches sink(*this);
        BuildIndexPage(request_.listTitle, request_.folderNames, request_.fileNames, sink,
                       PagePlatform{fileFacts, clock, request_.monthNames});
    });
}

void TForm3::StartLoading() {
    // Undoing a batch would tear the page; the memo is read-only until it is whole.
    Memo1->document()->setUndoRedoEnabled(false);
    Memo1->setReadOnly(true);
    LoadNextBatch();
    if (!pending_.empty()) {
        connect(&loader_, &QTimer::timeout, this, &TForm3::LoadNextBatch, Qt::UniqueConnection);
        loader_.start(0);
    }
}

void TForm3::LoadNextBatch() {
    if (!pending_.empty()) {
        QTextCursor end(Memo1->document());
        end.movePosition(QTextCursor::End);
        end.insertText(pending_.front());
        pending_.pop_front();
    }
    if (pending_.empty()) {
        loader_.stop();
        Memo1->setReadOnly(false);
        Memo1->document()->setUndoRedoEnabled(true);
    }
}

void TForm3::LoadAll() {
    while (!pending_.empty()) LoadNextBatch();
}

// A failed save leaves the dialog open with its text, so no edit is lost.
void TForm3::BitBtn1Click() {
    Guarded([&] {
        LoadAll();
        SavePage(request_.currentFolder, WithCrLf(MemoText(*Memo1)), ProgramFolder);
        close();
    });
}

void TForm3::BitBtn2Click() {
    Guarded([&] { close(); });
}

}  // namespace tarnwick
