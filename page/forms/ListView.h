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
class TForm3 : public QDialog, public Ui::TForm3 {
    Q_OBJECT

public:
    TForm3(const PageRequest& request, QWidget* owner);

    // Whether the page has been generated into the memo (completely or up to an error).
    bool Generated() const { return generated_; }

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PageRequest request_;
    bool activated_ = false;
    bool generated_ = false;
};

}  // namespace tarnwick
