#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/paths.h"
#include "platform/system_clock.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace tarnwick {
namespace {

TEST(PageSystemClock, NowIsTheCurrentLocalTime) {
    const time_t before = std::time(nullptr);
    const LocalDateTime now = SystemClock().Now();
    const time_t after = std::time(nullptr);
    std::tm local{};
    local.tm_year = now.year - 1900;
    local.tm_mon = now.month - 1;
    local.tm_mday = now.day;
    local.tm_hour = now.hour;
    local.tm_min = now.minute;
    local.tm_sec = now.second;
    local.tm_isdst = -1;
    const time_t moment = std::mktime(&local);
    EXPECT_GE(moment, before);
    EXPECT_LE(moment, after);
}

TEST(PageMonthNames, TheCLocaleAndAnUnknownLocaleGiveTheEnglishNames) {
    const MonthNames english = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    EXPECT_EQ(FallbackMonthNames(), english);
    EXPECT_EQ(MonthNamesOfLocale("C"), english);
    EXPECT_EQ(MonthNamesOfLocale("xx_NOWHERE.UTF-8"), english);
}

// glibc's Japanese names carry a leading blank (" 1月") and, in EUC-JP, other bytes;
// the page wants them trimmed and in UTF-8. The locale is compiled for the test.
TEST(PageMonthNames, AJapaneseLocaleGivesTrimmedUtf8Names) {
    test::TempFolder locales;
    const std::string target = locales / "ja_JP.EUC-JP";
    const char* arguments[] = {"localedef", "-i", "ja_JP", "-f", "EUC-JP", target.c_str(), nullptr};
    pid_t child = 0;
    int status = -1;
    if (::posix_spawnp(&child, "localedef", nullptr, nullptr, const_cast<char**>(arguments),
                       environ) != 0 ||
        ::waitpid(child, &status, 0) != child || status != 0)
        GTEST_SKIP() << "localedef cannot compile ja_JP here";
    ::setenv("LOCPATH", locales.Path().c_str(), 1);
    const MonthNames names = MonthNamesOfLocale("ja_JP.EUC-JP");
    ::unsetenv("LOCPATH");
    EXPECT_EQ(names[0], "1月");
    EXPECT_EQ(names[10], "11月");
    EXPECT_EQ(names[11], "12月");
}

TEST(PagePaths, FolderOfPathKeepsEverythingUpToTheLastSlash) {
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/tarnwick/bin/tarnwick", "/opt/tarnwick/bin/"},
        {"/opt/tarnwick/bin/", "/opt/tarnwick/bin/"},
        {"/tarnwick", "/"},
        {"/", "/"},
        {"tarnwick", ""},
        {"", ""},
        {"日本/語", "日本/"},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOfPath(path), folder) << path;
}

TEST(PagePaths, ExecutableFullNameIsThisTestProgram) {
    const std::string name = ExecutableFullName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.front(), '/');
    EXPECT_EQ(name.substr(FolderOfPath(name).size()), "page_tests");
    EXPECT_EQ(::access(name.c_str(), X_OK), 0);
}

}  // namespace
}  // namespace tarnwick
