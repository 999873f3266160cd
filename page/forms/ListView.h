#pragma once

#include <string>

#include <QDialog>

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
// A page of a large folder has hundreds of thousands of lines; the memo takes them in
// paragraphs of many lines (MemoLineWriter), so it holds the whole page, editable, as
// soon as the generator is done, and Save writes exactly what it shows.
class TForm3 : public QDialog, public Ui::TForm3 {
    Q_OBJECT

public:
    TForm3(const PageRequest& request, QWidget* owner);

    // Whether the memo holds the page: all of it, or all the generator made before an
    // error stopped it.
    bool Loaded() const { return loaded_; }

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PageRequest request_;
    bool activated_ = false;
    bool loaded_ = false;
};

}  // namespace tarnwick
