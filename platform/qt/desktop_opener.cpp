#include "platform/qt/desktop_opener.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace tarnwick {

std::string LocalFileUrl(const std::string& absolutePath) {
    return "file://" + QByteArray::fromStdString(absolutePath).toPercentEncoding("/").toStdString();
}

void DesktopOpener::OpenFile(const std::string& absolutePath) {
    // A path read as text turns bytes that are not UTF-8 into U+FFFD and so names another
    // file; the URL is made from the bytes themselves.
    const QUrl url =
        QUrl::fromEncoded(QByteArray::fromStdString(LocalFileUrl(absolutePath)), QUrl::StrictMode);
    if (url.isValid() && QDesktopServices::openUrl(url)) return;
    std::string opener = FindOnPath("xdg-open");
    if (!opener.empty()) StartDetached({opener, absolutePath});
}

}  // namespace tarnwick
