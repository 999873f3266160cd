// Tarnwick: writes an HTML index page for a folder. Starts in the current directory.
#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "shell/Unit1.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    new tarnwick::TForm1();
    tarnwick::TForm1& window = *tarnwick::Form1;
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           QGuiApplication::primaryScreen()->availableGeometry()));
    window.show();
    QApplication::exec();
    delete &window;
    return 0;
}
