// Browser起動 and HELP hand the desktop a file URL made from the path's bytes, so a
// folder whose name is not valid UTF-8 still opens its own page.
#include "shell/Unit1.h"

#include <QDesktopServices>
#include <QObject>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

// Stands in for the desktop's handler of file URLs and keeps each URL it is handed.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    UrlRecorder() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler("file"); }

    std::vector<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

// What the desktop gets (the URL as text) and the bytes it names once decoded.
struct Handed {
    std::string text;
    std::string decoded;
};

Handed Hand(const QUrl& url) {
    const QByteArray text = url.toEncoded();
    return {text.toStdString(), QByteArray::fromPercentEncoding(text).toStdString()};
}

TEST(ShellPageUrl, BrowserAndHelpHandTheUrlOfTheExactBytes) {
    test::TempFolder root;
    const std::string odd = "bad\xff\xfename 日本";
    root.MakeFolder(odd);
    test::StartIn start(root / odd);
    const std::string folder = test::WorkingFolder();
    ASSERT_NE(folder.find("bad\xff\xfename"), std::string::npos);
    TForm1 window;
    window.show();
    ASSERT_TRUE(test::WaitUntilExposed(&window));
    UrlRecorder desktop;

    test::Click(window.SpeedButton4);
    test::Click(window.SpeedButton2);

    ASSERT_EQ(desktop.urls.size(), 2u);
    const Handed page = Hand(desktop.urls[0]);
    EXPECT_EQ(page.decoded, "file://" + folder + "/00_index.htm");
    EXPECT_NE(page.text.find("/bad%FF%FEname%20%E6%97%A5%E6%9C%AC/00_index.htm"), std::string::npos)
        << page.text;
    const Handed help = Hand(desktop.urls[1]);
    EXPECT_EQ(help.decoded, "file://" + FolderOfPath(ExecutableFullName()) + "tarnwick.htm");
    EXPECT_TRUE(std::filesystem::is_regular_file(help.decoded.substr(7)));
}

}  // namespace
}  // namespace tarnwick

#include "page_url_test.moc"
