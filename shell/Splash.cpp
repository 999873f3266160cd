#include "shell/Splash.h"

#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QScreen>

#include "platform/qt/error_box.h"

namespace tarnwick {

TForm2::TForm2(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    // No frame, no title bar, above every other window; the user cannot move it.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(size());
}

void TForm2::Button1Click() {
    Guarded([&] {
        const QScopedValueRollback throughOk(closingThroughOk_, true);
        close();
    });
}

// Escape and the window system's close (Alt+F4) both come here, and so does OK's close;
// only OK's goes through. The splash, whose OK is hidden, cannot be closed by the user.
void TForm2::reject() {
    if (closingThroughOk_) QDialog::reject();
}

void TForm2::showEvent(QShowEvent* event) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

}  // namespace tarnwick
