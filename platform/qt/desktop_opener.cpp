#include "platform/qt/desktop_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace tarnwick {

void DesktopOpener::OpenFile(const std::string& absolutePath) {
    // File names are the file system's bytes; decodeName keeps them as they are.
    QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(absolutePath)));
    if (QDesktopServices::openUrl(url)) return;
    std::string opener = FindOnPath("xdg-open");
    if (!opener.empty()) StartDetached({opener, absolutePath});
}

}  // namespace tarnwick
