#include "platform/qt/desktop_opener.h"

#include <QByteArray>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "settings/launch_commands.h"
#include "tests/settings/launch_support.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::TempFolder;
using Lines = std::vector<std::string>;

// The desktop's handler is xdg-open; a stand-in of that name first on PATH shows what
// the real opener hands over, on any Qt platform.
TEST(SettingsDesktopOpener, BrowserCommandHandsThePageToTheDesktop) {
    TempFolder folder;
    folder.MakeFolder("Pages 日本");
    test::WriteRecorder(folder / "bin/xdg-open", folder / "record");
    test::ScopedEnvironment environment;
    environment.Set("PATH", folder / "bin");
    test::ScopedCurrentFolder inPageFolder(folder / "Pages 日本");
    const std::string pageFolder = test::CurrentFolderPath();

    DesktopOpener opener;
    OpenPageInBrowser(opener);
    EXPECT_EQ(test::WaitForRecord(folder / "record"),
              (Lines{pageFolder, pageFolder + "/00_index.htm"}));
}

struct UrlCase {
    const char* name;
    std::string path;
    std::string url;
};
// A failure names the case, not the bytes of its parameter.
void PrintTo(const UrlCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SettingsLocalFileUrl : public ::testing::TestWithParam<UrlCase> {};

// The URL names the path's exact bytes, and Qt hands it on unchanged.
TEST_P(SettingsLocalFileUrl, EncodesEveryByteThatNeedsIt) {
    EXPECT_EQ(LocalFileUrl(GetParam().path), GetParam().url);
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(GetParam().url), QUrl::StrictMode);
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.toEncoded().toStdString(), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    , SettingsLocalFileUrl,
    ::testing::Values(
        UrlCase{"Plain", "/home/ann/00_index.htm", "file:///home/ann/00_index.htm"},
        UrlCase{"NotUtf8", "/bad\xff\xfename/00_index.htm", "file:///bad%FF%FEname/00_index.htm"},
        UrlCase{"Utf8", "/日本/a", "file:///%E6%97%A5%E6%9C%AC/a"},
        UrlCase{"BlankAndPercent", "/a b/100%/c", "file:///a%20b/100%25/c"},
        UrlCase{"FragmentQueryAndScheme", "/x#y/p?q/c:d", "file:///x%23y/p%3Fq/c%3Ad"},
        UrlCase{"LineBreakAndBackslash", "/a\nb/c\\d", "file:///a%0Ab/c%5Cd"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarnwick
