#include "shell/startup.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <memory>

#include "page/forms/page_request.h"
#include "platform/qt/error_box.h"
#include "shell/Unit1.h"

namespace tarnwick {

int RunTarnwick() {
    Guarded([] {
        // The title is the caption of every error box. It is not set as the display
        // name, which some platforms would append to the window's own caption.
        QApplication::setApplicationName(QStringLiteral("Tarnwick"));
        // The month names are the locale's at start, not at the first page.
        ProgramMonthNames();
        std::unique_ptr<TForm1> window;
        try {
            window = std::make_unique<TForm1>();
        } catch (...) {
            Form1 = nullptr;
            throw;
        }
        window->setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                QGuiApplication::primaryScreen()->availableGeometry()));
        window->show();
        QApplication::exec();
        Form1 = nullptr;
    });
    return 0;
}

}  // namespace tarnwick
