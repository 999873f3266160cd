/*
 * Gives both page dialogs the same frame, and centres a dialog on the free area of its screen.
 */
#include "page/forms/dialog_frame.h"

#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace tarnwick {

void SetUpPageDialog(QDialog& dialog, QPushButton& okButton, QPushButton& cancelButton) {
    // CustomizeWindowHint with only WindowTitleHint leaves a title bar with no close, minimize or
    // maximize buttons.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    okButton.setIcon(dialog.style()->standardIcon(QStyle::SP_DialogOkButton));
    cancelButton.setIcon(dialog.style()->standardIcon(QStyle::SP_DialogCancelButton));
}

void CentreOnScreen(QDialog& dialog) {
    const QScreen* screen = dialog.screen();
    if (screen == nullptr) return;
    QRect frame = dialog.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    dialog.move(frame.topLeft());
}

}  // namespace tarnwick
