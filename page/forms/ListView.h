#pragma once

#include <deque>
#include <string>

#include <QDialog>
#include <QString>
#include <QTimer>

#include "ui_ListView.h"
#include "page/forms/page_request.h"

class QShowEvent;

namespace tarnwick {

// The running program's folder with its trailing "/", where the three *_org.gif lie.
// Empty until the preview is first shown; set again each time.
extern std::string ProgramFolder;

// The preview dialog: generates the page into its memo when it is shown, lets the user
// edit it, and saves it into the current folder. Freed when it closes.
//
// A page of a large folder has hundreds of thousands of lines, and the memo takes them
// some ten times slower than the generator makes them. So the memo shows the top of the
// page at once and takes the rest in batches while the event loop is idle; it is
// read-only until it holds the whole page. Save first takes whatever is still pending,
// so the saved text is always the whole page.
class TForm3 : public QDialog, public Ui::TForm3 {
    Q_OBJECT

public:
    TForm3(const PageRequest& request, QWidget* owner);

    // Whether the page has been generated (completely or up to an error) and its top is
    // in the memo.
    bool Generated() const { return generated_; }
    // Whether the memo holds every line generated.
    bool Loaded() const { return generated_ && pending_.empty(); }

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class PendingBatches;
    void StartLoading();
    void LoadNextBatch();
    void LoadAll();

    PageRequest request_;
    bool activated_ = false;
    bool generated_ = false;
    // Lines not yet in the memo, each batch ending in a line break.
    std::deque<QString> pending_;
    QTimer loader_;
};

}  // namespace tarnwick
