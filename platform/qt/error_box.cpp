#include "platform/qt/error_box.h"

#include <QLabel>
#include <QMessageBox>

namespace tarnwick {

void ShowErrorBox(const std::string& message) {
    // Owned by the application, not by a window: a window may go (the splash's deferred
    // release) while the box is up.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarnwick"),
                    QString::fromStdString(message + "."), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setWindowModality(Qt::ApplicationModal);
    // The stop icon is a picture without words; a screen reader says what it stands for.
    for (QLabel* label : box.findChildren<QLabel*>())
        if (!label->pixmap().isNull()) label->setAccessibleName(QStringLiteral("Error"));
    box.exec();
}

}  // namespace tarnwick
