#include "shell/startup.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <cstdio>
#include <memory>

#include "browse/name_list_text.h"
#include "page/forms/page_request.h"
#include "platform/directory.h"
#include "platform/open_folder.h"
#include "platform/exceptions.h"
#include "platform/qt/error_box.h"
#include "platform/qt/modal_focus.h"
#include "shell/Unit1.h"

namespace tarnwick {

namespace {

// The error box says only what the described program says ("ﾌｧｲﾙが見つかりません"); one
// line on standard error names the folder, the reason and where the window opens.
void EnterStartFolder(const std::string& startFolder) {
    try {
        SystemDirectory().SetCurrent(startFolder);
    } catch (const EInOutError& error) {
        std::string here;
        try {
            here = ShownName(SystemDirectory().Current());
        } catch (const Exception&) {
            here = "the current directory";
        }
        const std::string reason = error.Errno() != 0
                                       ? ErrnoText(error.Errno())
                                       : "I/O error " + std::to_string(error.ErrorCode());
        std::fprintf(stderr, "tarnwick: cannot open the folder %s (%s); the window opens in %s\n",
                     ShownName(startFolder).c_str(), reason.c_str(), here.c_str());
        std::fflush(stderr);
        throw;
    }
}

}  // namespace

int RunTarnwick(const std::string& startFolder) {
    // The title is the caption of every error box. It is not set as the display name,
    // which some platforms would append to the window's own caption.
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    ReturnFocusWhenModalsClose(*qApp);
    // The folder is entered before the window reads it, as if the program had been
    // started there; one that cannot be entered leaves the current directory as it was.
    if (!startFolder.empty()) Guarded([&] { EnterStartFolder(startFolder); });
    Guarded([] {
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
