#include "platform/qt/error_box.h"

#include <QMessageBox>

namespace tarnwick {

void ShowErrorBox(const std::string& message) {
    // Owned by the application, not by a window: a window may go (the splash's deferred
    // release) while the box is up.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarnwick"),
                    QString::fromStdString(message + "."), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace tarnwick
