#include "platform/qt/error_box.h"

#include <QApplication>
#include <QMessageBox>

namespace tarnwick {

void ShowErrorBox(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarnwick"),
                    QString::fromStdString(message + "."), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace tarnwick
