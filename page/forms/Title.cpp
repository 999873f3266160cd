#include "page/forms/Title.h"

#include "ui_Title.h"
#include "page/forms/ListView.h"
#include "page/forms/dialog_frame.h"
#include "page/page_title.h"
#include "platform/qt/error_box.h"

namespace tarnwick {

TForm4::TForm4(const PageRequest& request, QWidget* owner) : QDialog(owner), request_(request) {
    setupUi(this);
    SetUpPageDialog(*this, *BitBtn1, *BitBtn2);
}

void TForm4::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Guarded([&] {
        CentreOnScreen(*this);
        FormShow();
    });
}

// The title is proposed afresh on every showing: a title typed on an earlier run is
// not kept. It comes up selected, so what the user types replaces it.
void TForm4::FormShow() {
    request_.listTitle = DefaultPageTitle(request_.currentFolder);
    Edit1->setText(QString::fromStdString(request_.listTitle));
    Edit1->selectAll();
}

void TForm4::Edit1Change() {
    Guarded([&] { request_.listTitle = Edit1->text().toStdString(); });
}

void TForm4::BitBtn1Click() {
    Guarded([&] {
        auto* preview = new TForm3(request_, this);
        preview->exec();
        close();
    });
}

void TForm4::BitBtn2Click() {
    Guarded([&] { close(); });
}

}  // namespace tarnwick
