#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/open_folder.h"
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

// A folder of another shard is skipped when its link count says it holds no folder: a
// wrong "none" would leave a whole branch without pages, so every doubt says "maybe".
TEST(PageFolderLinkCount, OnlyASureLeafFolderHoldsNoSubfolder) {
    test::TempFolder temp;
    temp.MakeFolder("leaf");
    temp.MakeFolder("branch/inner");
    temp.MakeFolder("linked");
    temp.WriteFile("leaf/file.txt");
    ASSERT_EQ(::symlink("../branch", (temp / "linked/to-branch").c_str()), 0);
    ASSERT_EQ(::symlink("branch", (temp / "link").c_str()), 0);
    temp.WriteFile("file.txt");
    struct statfs system {};
    ASSERT_EQ(::statfs(temp.Path().c_str(), &system), 0);
    // Where the file system keeps no count (btrfs), no folder is ever sure.
    const bool counts = FileSystemCountsSubfolders(static_cast<long>(system.f_type));
    const FolderDescriptor top = FolderDescriptor::Open(temp.Path());
    ASSERT_TRUE(top.IsOpen());
    EXPECT_EQ(HoldsNoSubfolder(top, "leaf"), counts);
    // A link to a folder is not entered, so it counts for nothing.
    EXPECT_EQ(HoldsNoSubfolder(top, "linked"), counts);
    EXPECT_FALSE(HoldsNoSubfolder(top, "branch"));
    EXPECT_FALSE(HoldsNoSubfolder(top, "link"));
    EXPECT_FALSE(HoldsNoSubfolder(top, "file.txt"));
    EXPECT_FALSE(HoldsNoSubfolder(top, "missing"));
    EXPECT_FALSE(HoldsNoSubfolder(top, std::string("leaf\0x", 6)));
}

TEST(PageFolderLinkCount, OnlyFileSystemsKnownToCountSubfoldersAreTrusted) {
    const struct {
        long magic;
        bool counts;
    } cases[] = {
        {0xEF53, true},                            // ext4
        {0x58465342, true},                        // XFS
        {0x01021994, true},                        // tmpfs
        {static_cast<long>(0x9123683EUL), false},  // btrfs: 1 for every folder
        {0xFF534D42, false},                       // CIFS: 2 for any folder
        {0x6969, false},                           // NFS
        {0x9FA0, false},                           // proc
        {0, false},
    };
    for (const auto& one : cases)
        EXPECT_EQ(FileSystemCountsSubfolders(one.magic), one.counts) << std::hex << one.magic;
}

}  // namespace
}  // namespace tarnwick
