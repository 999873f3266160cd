#include "platform/qt/desktop_opener.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarnwick
