// Draws the pictures of the windows that the README shows. It starts the main window in
// the current folder as the program does, then walks through LIST作成, GO!, Save and the
// about box by clicking their buttons, and saves each window as a PNG: the window's own
// surface at its real size, with a plain title bar drawn above it where the window has
// one. It also reports any label or button whose text is wider than the widget.
//
// Usage: tarnwick_pictures OUTPUT_FOLDER   (run on the offscreen platform)
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QCursor>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "page/forms/ListView.h"
#include "page/forms/Title.h"
#include "page/forms/page_request.h"
#include "shell/Splash.h"
#include "shell/Unit1.h"

namespace tarnwick {
namespace {

QString outputFolder;

[[noreturn]] void Fail(const QString& message) {
    std::fprintf(stderr, "tarnwick_pictures: %s\n", qUtf8Printable(message));
    std::exit(1);
}

// Runs the event loop until the condition holds; a window that never comes is a failure.
// The limit is far beyond what a busy machine needs: it only ends a run that went wrong.
void WaitUntil(const std::function<bool()>& condition, const char* what) {
    QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired()) Fail(QStringLiteral("timed out waiting for %1").arg(what));
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Handles the layout and paint work already asked for before a window is drawn.
void Settle() {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
}

template <typename Window>
Window* WaitForModal(const char* what) {
    Window* window = nullptr;
    WaitUntil(
        [&] {
            window = qobject_cast<Window*>(QApplication::activeModalWidget());
            return window != nullptr && window->isVisible();
        },
        what);
    Settle();
    return window;
}

// Reports text that does not fit its widget: a cut-off label or button shows at once.
void ReportCutOffTexts(const QWidget& window, const char* name) {
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QSize needed = label->sizeHint();
        if (needed.width() > label->width() || needed.height() > label->height())
            std::printf("  %s: label %s \"%s\" needs %dx%d, has %dx%d\n", name,
                        qUtf8Printable(label->objectName()), qUtf8Printable(label->text()),
                        needed.width(), needed.height(), label->width(), label->height());
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                           (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        if (needed > button->width())
            std::printf("  %s: button %s \"%s\" needs %d wide, has %d\n", name,
                        qUtf8Printable(button->objectName()), qUtf8Printable(button->text()),
                        needed, button->width());
    }
}

// The window as the user sees it: its surface, under a plain title bar with its icon and
// caption unless it is a frameless window.
QPixmap Dressed(QWidget& window) {
    const QPixmap surface = window.grab();
    if (window.windowFlags() & Qt::FramelessWindowHint) return surface;
    const int border = 1;
    const int barHeight = 24;
    QPixmap picture(surface.width() + 2 * border, surface.height() + barHeight + border);
    picture.fill(QColor(0x70, 0x70, 0x70));
    QPainter painter(&picture);
    const QRect bar(border, border, surface.width(), barHeight - border);
    painter.fillRect(bar, QColor(0xd8, 0xdc, 0xe4));
    window.windowIcon().paint(&painter, QRect(bar.left() + 4, bar.top() + 3, 16, 16));
    QFont font = QApplication::font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.drawText(bar.adjusted(26, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.drawPixmap(border, barHeight, surface);
    return picture;
}

void Save(QWidget& window, const char* name) {
    // The family the layout's font resolved to: a Japanese one, or the texts fall back.
    std::printf("%s: %dx%d, font %s\n", name, window.width(), window.height(),
                qUtf8Printable(QFontInfo(window.font()).family()));
    ReportCutOffTexts(window, name);
    const QString path = QDir(outputFolder).filePath(QString::fromUtf8(name) + ".png");
    if (!Dressed(window).save(path)) Fail(QStringLiteral("cannot write %1").arg(path));
}

// The walk through the windows, run from inside the message loop as the program's own
// handlers are (the splash, released at start, goes only once the loop runs).
void TakePictures(TForm1& window) {
    // The file list fills its name list while the window comes up, and the splash goes.
    WaitUntil(
        [&] {
            const QString files = window.Memo2->toPlainText();
            const QWidgetList windows = QApplication::topLevelWidgets();
            return !files.isEmpty() && files != QStringLiteral("Memo2") &&
                   std::none_of(windows.begin(), windows.end(), [](QWidget* widget) {
                       return qobject_cast<TForm2*>(widget) != nullptr;
                   });
        },
        "the main window's lists");
    // The status text that pointing at LIST作成 shows.
    window.SpeedButton3MouseMove();
    Settle();
    Save(window, "main-window");

    // LIST作成 → the title dialog → GO! → the preview, which saves the page.
    QTimer::singleShot(0, [] {
        TForm4* title = WaitForModal<TForm4>("the title dialog");
        Save(*title, "title-dialog");
        QTimer::singleShot(0, [] {
            TForm3* preview = WaitForModal<TForm3>("the preview");
            WaitUntil([preview] { return preview->Loaded(); }, "the generated page");
            Settle();
            Save(*preview, "preview");
            preview->BitBtn1->click();
        });
        title->BitBtn1->click();
    });
    window.SpeedButton3->click();
    if (!QFile::exists(QStringLiteral("00_index.htm"))) Fail(QStringLiteral("no page was saved"));

    QTimer::singleShot(0, [] {
        TForm2* about = WaitForModal<TForm2>("the about box");
        Save(*about, "about");
        about->Button1->click();
    });
    window.SpeedButton6->click();
    QApplication::quit();
}

int Run() {
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    ProgramMonthNames();
    auto window = std::make_unique<TForm1>();
    // Centred as the program puts it, with the pointer away from it: a tool button under
    // the pointer would show raised.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window->setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(), screen));
    QCursor::setPos(screen.topLeft());
    window->show();
    QTimer::singleShot(0, [&window] { TakePictures(*window); });
    return QApplication::exec();
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    tarnwick::outputFolder = QString::fromLocal8Bit(argv[1]);
    return tarnwick::Run();
}
