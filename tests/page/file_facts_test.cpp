#include "platform/file_facts_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/exceptions.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::TempFolder;

// 5 January 1998 12:34:56 UTC.
constexpr std::int64_t kJan5th1998 = 884003696;
// The packed DOS date and time of that moment.
constexpr std::int32_t kJan5th1998Stamp =
    ((18 << 9 | 1 << 5 | 5) << 16) | (12 << 11 | 34 << 5 | 56 / 2);

// Dates are local time; the tests pin the zone so they hold anywhere.
class PageFileFacts : public ::testing::Test {
protected:
    PageFileFacts() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    TempFolder folder_;
};

TEST_F(PageFileFacts, LengthIsTheSizeOfEachFileAlsoBeyondFourGigabytes) {
    const std::int64_t sizes[] = {0, 1023, 1024, 2047, 2048, 3LL << 30, 5LL << 30};
    for (const std::int64_t size : sizes)
        folder_.WriteSizedFile("file" + std::to_string(size), size);
    FolderFileFacts facts(folder_.Path());
    for (const std::int64_t size : sizes) {
        const std::string name = "file" + std::to_string(size);
        EXPECT_NE(facts.DateStamp(name), -1) << name;
        EXPECT_EQ(facts.Length(name), size) << name;
        EXPECT_EQ(facts.Length(name), size) << name << " asked again";
    }
}

TEST_F(PageFileFacts, DateStampPacksTheLocalLastWriteTime) {
    folder_.WriteFile("README.TXT", std::string(3000, 'x'));
    folder_.SetModified("README.TXT", kJan5th1998);
    FolderFileFacts facts(folder_.Path());
    EXPECT_EQ(facts.DateStamp("README.TXT"), kJan5th1998Stamp);

    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    EXPECT_EQ(facts.DateStamp("README.TXT"), kJan5th1998Stamp + (9 << 11)) << "9 hours later";
}

TEST_F(PageFileFacts, DatesOutsideNineteenEightyToTwentyOneHundredSevenHaveNoStamp) {
    struct Case {
        std::int64_t epochSeconds;
        std::int32_t stamp;
    };
    const Case cases[] = {
        {315532799, -1},                                      // 31 Dec 1979 23:59:59
        {315532800, 0x00210000},                              // 1 Jan 1980 00:00:00
        {4354819198, static_cast<std::int32_t>(0xFF9FBF7D)},  // 31 Dec 2107 23:59:58
        {4354819200, -1},                                     // 1 Jan 2108 00:00:00
    };
    FolderFileFacts facts(folder_.Path());
    for (const Case& c : cases) {
        folder_.WriteFile("dated");
        folder_.SetModified("dated", c.epochSeconds);
        EXPECT_EQ(facts.DateStamp("dated"), c.stamp) << c.epochSeconds;
    }
}

TEST_F(PageFileFacts, NamesWithoutAFileHaveNoDateNorLength) {
    folder_.MakeFolder("sub");
    folder_.WriteFile("sub/inner.txt", "abc");
    FolderFileFacts facts(folder_.Path());
    const std::string names[] = {
        "", ".", "..", "sub", "sub/", "missing.txt", "sub/", std::string("sub/inner.txt\0x", 15)};
    for (const std::string& name : names) {
        EXPECT_EQ(facts.DateStamp(name), -1) << name;
        EXPECT_EQ(facts.Length(name), -1) << name;
    }
    // A relative path reaches into a subfolder, as its link in the page does.
    EXPECT_NE(facts.DateStamp("sub/inner.txt"), -1);
    EXPECT_EQ(facts.Length("sub/inner.txt"), 3);
}

TEST_F(PageFileFacts, SpecialFilesHaveADateButAreNeverOpened) {
    const std::string fifo = folder_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    FolderFileFacts facts(folder_.Path());
    // Opening the FIFO for reading would wait here for a writer forever.
    EXPECT_NE(facts.DateStamp("pipe"), -1);
    EXPECT_EQ(facts.Length("pipe"), -1);
    EXPECT_EQ(facts.Length("/dev/zero"), -1);
}

TEST_F(PageFileFacts, WildcardNamesTakeTheFirstMatchInTheFolder) {
    folder_.WriteFile("alpha.txt");
    folder_.SetModified("alpha.txt", kJan5th1998);
    folder_.MakeFolder("only.dir");
    folder_.MakeFolder("sub");
    folder_.WriteFile("sub/deep.log");
    folder_.SetModified("sub/deep.log", kJan5th1998);
    FolderFileFacts facts(folder_.Path());
    EXPECT_EQ(facts.DateStamp("*.txt"), kJan5th1998Stamp);
    EXPECT_EQ(facts.DateStamp("?lpha.*"), kJan5th1998Stamp);
    EXPECT_EQ(facts.DateStamp("sub/*.log"), kJan5th1998Stamp);
    EXPECT_EQ(facts.DateStamp("*.dir"), -1) << "the match is a folder";
    EXPECT_EQ(facts.DateStamp("*.none"), -1);
    // The length is of the name itself, and no file is called "*.txt".
    EXPECT_EQ(facts.Length("*.txt"), -1);
}

TEST_F(PageFileFacts, ALengthAfterADateIsNotKeptForLaterLookups) {
    folder_.WriteFile("a", "1");
    folder_.WriteFile("b", "22");
    FolderFileFacts facts(folder_.Path());
    ASSERT_NE(facts.DateStamp("a"), -1);
    EXPECT_EQ(facts.Length("b"), 2) << "another name";
    ASSERT_NE(facts.DateStamp("a"), -1);
    EXPECT_EQ(facts.Length("a"), 1);
    folder_.WriteFile("a", "4444");
    EXPECT_EQ(facts.Length("a"), 4) << "looked up afresh";
}

int LookUpUnreadable(void* argument) {
    const auto& folder = *static_cast<const std::string*>(argument);
    FolderFileFacts facts(folder);
    if (facts.DateStamp("secret.txt") == -1) return 1;
    if (facts.Length("secret.txt") != -1) return 2;
    if (facts.Length("open.txt") != 5) return 3;
    return 0;
}

TEST_F(PageFileFacts, AFileThatCannotBeReadHasADateButNoLength) {
    folder_.WriteFile("secret.txt", "hidden");
    folder_.WriteFile("open.txt", "hello");
    ASSERT_EQ(::chmod((folder_ / "secret.txt").c_str(), 0), 0);
    std::string path = folder_.Path();
    EXPECT_EQ(test::RunUnprivileged(folder_.Path(), LookUpUnreadable, &path), 0);
}

TEST_F(PageFileFacts, AFolderThatCannotBeOpenedIsAnInOutError) {
    folder_.WriteFile("plain");
    struct Case {
        std::string folder;
        int code;
    };
    for (const Case& c : {Case{folder_ / "missing", 2}, Case{folder_ / "plain", 3}}) {
        try {
            FolderFileFacts facts(c.folder);
            ADD_FAILURE() << c.folder << " opened";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), c.code) << c.folder;
        }
    }
}

TEST(PageSearchPattern, MatchesStarAndQuestionMarkOnly) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*", "abc", true},
        {"*", ".hidden", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"*.txt", "a.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*a*b", "xaab", true},
        {"a*b*c", "abxbyc", true},
        {"a*b*c", "abxbyd", false},
        {"?", "日", true},
        {"??", "日", false},
        {"日*", "日本.txt", true},
        {"[a]", "[a]", true},
        {"[a]", "a", false},
        {"a*", "A", false},
        {"", "", true},
        {"", "a", false},
        {"**", "", true},
        {"a\\b", "a\\b", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesSearchPattern(c.pattern, c.name), c.matches)
            << c.pattern << " / " << c.name;
}

}  // namespace
}  // namespace tarnwick
