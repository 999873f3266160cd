#pragma once

#include <QDialog>

#include "ui_Title.h"
#include "page/forms/page_request.h"

class QShowEvent;

namespace tarnwick {

// The title dialog: proposes the page title for the current folder, keeps the main
// window's title equal to the edit box, and opens the preview on "GO!". Shown modally
// and freed when it closes, so every use works on a fresh dialog.
class TForm4 : public QDialog, public Ui::TForm4 {
    Q_OBJECT

public:
    TForm4(const PageRequest& request, QWidget* owner);

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void Edit1Change();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    PageRequest request_;
};

}  // namespace tarnwick
