/*
 * Tests FolderFileFacts, which answers two questions for names relative to one folder. LastWrite
 * gives the modification time as a LocalDateTime in the current zone, or nothing. Length gives a
 * size, or -1. A name holding "*" or "?" is taken as a pattern only when no entry has that exact
 * name. A pattern yields the date of its first match but never a length. Expect looks up many
 * names ahead of time, and the facts must match those found one by one. The fixture pins TZ to UTC
 * before each test. MatchesSearchPattern is checked on its own.
 */
#include "platform/file_facts_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/exceptions.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::TempFolder;

// 5 January 1998 12:34:56 UTC.
constexpr std::int64_t kJan5th1998 = 884003696;
// The date kJan5th1998 shows under the UTC zone the fixture sets.
constexpr LocalDateTime kJan5th1998Utc{1998, 1, 5, 12, 34, 56};

// Dates are local time; the tests pin the zone so they hold anywhere.
class PageFileFacts : public ::testing::Test {
protected:
    // TZ is set again before every test, so a test that switches zones affects only itself.
    PageFileFacts() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Each test gets a new, empty folder.
    TempFolder folder_;
};

TEST_F(PageFileFacts, LengthIsTheSizeOfEachFileAlsoBeyondFourGigabytes) {
    // The sizes sit on either side of 1 KiB and 2 KiB, and two of them go past 2^31 and 2^32
    // bytes.
    const std::int64_t sizes[] = {0, 1023, 1024, 2047, 2048, 3LL << 30, 5LL << 30};
    for (const std::int64_t size : sizes)
        folder_.WriteSizedFile("file" + std::to_string(size), size);
    FolderFileFacts facts(folder_.Path());
    for (const std::int64_t size : sizes) {
        const std::string name = "file" + std::to_string(size);
        EXPECT_TRUE(facts.LastWrite(name)) << name;
        EXPECT_EQ(facts.Length(name), size) << name;
        // A second call for the same name must give the same size.
        EXPECT_EQ(facts.Length(name), size) << name << " asked again";
    }
}

TEST_F(PageFileFacts, LastWriteIsTheLocalDateAndTime) {
    folder_.WriteFile("README.TXT", std::string(3000, 'x'));
    folder_.SetModified("README.TXT", kJan5th1998);
    FolderFileFacts facts(folder_.Path());
    EXPECT_EQ(facts.LastWrite("README.TXT"), kJan5th1998Utc);

    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    // The same facts object reflects the new zone: 12:34:56 UTC reads as 21:34:56 under JST-9.
    EXPECT_EQ(facts.LastWrite("README.TXT"), (LocalDateTime{1998, 1, 5, 21, 34, 56}))
        << "9 hours later";
}

// Files dated 1970 (unpacked archives, reproducible builds) or far ahead are as much
// files as any: every moment local time can show is a date.
TEST_F(PageFileFacts, EveryDateTheClockCanShowIsADate) {
    struct Case {
        std::int64_t epochSeconds;
        LocalDateTime date;
    };
    // The pairs fall on either side of the 1980 and 2108 year changes, reach 2200, and include one
    // second before the epoch.
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},          {315532799, {1979, 12, 31, 23, 59, 59}},
        {315532800, {1980, 1, 1, 0, 0, 0}},  {4354819199, {2107, 12, 31, 23, 59, 59}},
        {4354819200, {2108, 1, 1, 0, 0, 0}}, {7258118400, {2200, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
    };
    FolderFileFacts facts(folder_.Path());
    for (const Case& c : cases) {
        // One facts object is reused while the file is redated, so no earlier date may be kept.
        folder_.WriteFile("dated");
        folder_.SetModified("dated", c.epochSeconds);
        EXPECT_EQ(facts.LastWrite("dated"), c.date) << c.epochSeconds;
    }
}

TEST_F(PageFileFacts, NamesWithoutAFileHaveNoDateNorLength) {
    folder_.MakeFolder("sub");
    folder_.WriteFile("sub/inner.txt", "abc");
    FolderFileFacts facts(folder_.Path());
    const std::string names[] = {
        "", ".", "..", "sub", "sub/", "missing.txt", "sub/", std::string("sub/inner.txt\0x", 15)};
    for (const std::string& name : names) {
        EXPECT_FALSE(facts.LastWrite(name)) << name;
        EXPECT_EQ(facts.Length(name), -1) << name;
    }
    // A relative path reaches into a subfolder, as its link in the page does.
    EXPECT_TRUE(facts.LastWrite("sub/inner.txt"));
    EXPECT_EQ(facts.Length("sub/inner.txt"), 3);
}

// A large folder's names are looked up at once when the page is about to ask for them;
// the facts must be those that looking each up as it comes gives, whatever the names
// and in whatever order they are then asked for.
TEST_F(PageFileFacts, ExpectedNamesHaveTheFactsTheyHaveOneByOne) {
    folder_.MakeFolder("sub");
    folder_.WriteFile("sub/inner.txt", "abc");
    folder_.WriteFile("alpha.txt", "a");
    folder_.SetModified("alpha.txt", kJan5th1998);
    ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("nowhere", (folder_ / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink("alpha.txt", (folder_ / "link").c_str()), 0);
    std::vector<std::string> names = {
        "sub",  "sub/inner.txt", "alpha.txt", "pipe", "dangling",
        "link", "missing.txt",   "*.txt",     "",     std::string("alpha.txt\0x", 11)};
    // File names are added until the list is 100 past FileFacts::NamesWorthExpecting. Sizes are
    // i*37 mod 5000 (i=200 gives 2400). Dates advance by one day plus 13 seconds, so each file
    // differs in both date and time of day.
    for (int i = 0; names.size() < FileFacts::NamesWorthExpecting + 100u; ++i) {
        const std::string name = "file " + std::to_string(i);
        folder_.WriteSizedFile(name, i * 37 % 5000);
        folder_.SetModified(name, kJan5th1998 + i * 86'413LL);
        names.push_back(name);
    }
    using Facts = std::pair<std::optional<LocalDateTime>, std::int64_t>;
    // Builds a new facts object for each run, optionally calls Expect with every name, then asks
    // for each name in the given order.
    const auto factsOf = [&](const std::vector<std::string>& asked, bool expectAll) {
        FolderFileFacts facts(folder_.Path());
        if (expectAll) facts.Expect(names);
        std::vector<Facts> found;
        for (const std::string& name : asked) {
            const std::optional<LocalDateTime> date = facts.LastWrite(name);
            found.emplace_back(date, facts.Length(name));
        }
        return found;
    };
    const std::vector<Facts> oneByOne = factsOf(names, false);
    EXPECT_EQ(oneByOne[2], (Facts{kJan5th1998Utc, 1}));
    // "*.txt" matches only alpha.txt at the top level, so it takes alpha.txt's date but has no
    // length of its own.
    EXPECT_EQ(oneByOne[7], (Facts{kJan5th1998Utc, -1})) << "a pattern, its first match";
    EXPECT_EQ(factsOf(names, true), oneByOne);

    std::vector<std::string> reversed(names.rbegin(), names.rend());
    std::vector<Facts> expectedReversed(oneByOne.rbegin(), oneByOne.rend());
    // Asking in reverse order after Expect must give the one-by-one facts, reversed.
    EXPECT_EQ(factsOf(reversed, true), expectedReversed);
}

TEST_F(PageFileFacts, SpecialFilesHaveADateButAreNeverOpened) {
    const std::string fifo = folder_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    FolderFileFacts facts(folder_.Path());
    // Opening the FIFO for reading would wait here for a writer forever.
    EXPECT_TRUE(facts.LastWrite("pipe"));
    // The pipe and the absolute device path both report -1, since neither size is read.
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
    EXPECT_EQ(facts.LastWrite("*.txt"), kJan5th1998Utc);
    EXPECT_EQ(facts.LastWrite("?lpha.*"), kJan5th1998Utc);
    EXPECT_EQ(facts.LastWrite("sub/*.log"), kJan5th1998Utc);
    // A pattern whose only match is a folder gives no date.
    EXPECT_FALSE(facts.LastWrite("*.dir")) << "the match is a folder";
    EXPECT_FALSE(facts.LastWrite("*.none"));
    // The length is of the name itself, and no file is called "*.txt".
    EXPECT_EQ(facts.Length("*.txt"), -1);
}

// On Linux "*" and "?" are ordinary name characters: an entry of exactly that name is
// the file meant, and only a name that no entry has is a pattern.
TEST_F(PageFileFacts, AnEntryOfTheExactNameComesBeforeAnyPatternMatch) {
    constexpr std::int64_t kJune2010 = 1275350400;  // 1 June 2010 00:00:00 UTC
    // starA.txt also matches "star*.txt" as a pattern but has a different date and size. So the
    // 2010 date and the length of 2 prove that the exact entry was chosen.
    folder_.WriteFile("starA.txt", std::string(5000, 'a'));
    folder_.SetModified("starA.txt", kJan5th1998);
    folder_.WriteFile("star*.txt", "12");
    folder_.SetModified("star*.txt", kJune2010);
    folder_.WriteFile("*", "123");
    folder_.WriteFile("??", "1234");
    folder_.SetModified("??", kJune2010);
    folder_.MakeFolder("dir?");
    folder_.WriteFile("dirs", "");
    ASSERT_EQ(::symlink("nowhere", (folder_ / "gone?").c_str()), 0);
    folder_.WriteFile("gone1", "");
    FolderFileFacts facts(folder_.Path());
    EXPECT_EQ(facts.LastWrite("star*.txt"), (LocalDateTime{2010, 6, 1, 0, 0, 0}));
    EXPECT_EQ(facts.Length("star*.txt"), 2);
    EXPECT_TRUE(facts.LastWrite("*"));
    EXPECT_EQ(facts.Length("*"), 3);
    EXPECT_EQ(facts.LastWrite("??"), (LocalDateTime{2010, 6, 1, 0, 0, 0}));
    EXPECT_EQ(facts.Length("??"), 4);
    // "dirs" would match "dir?" as a pattern, yet the exact entry wins even though it is a folder,
    // and it gives no date; "gone?" versus "gone1" is the same case with a dangling link.
    EXPECT_FALSE(facts.LastWrite("dir?")) << "the exact entry is a folder";
    EXPECT_FALSE(facts.LastWrite("gone?")) << "the exact entry is a dangling link";
    // Typed names that no entry has still work as patterns.
    EXPECT_EQ(facts.LastWrite("st?rA.*"), kJan5th1998Utc);
    EXPECT_EQ(facts.Length("st?rA.*"), -1);
}

TEST_F(PageFileFacts, ALengthAfterADateIsNotKeptForLaterLookups) {
    folder_.WriteFile("a", "1");
    folder_.WriteFile("b", "22");
    FolderFileFacts facts(folder_.Path());
    ASSERT_TRUE(facts.LastWrite("a"));
    EXPECT_EQ(facts.Length("b"), 2) << "another name";
    ASSERT_TRUE(facts.LastWrite("a"));
    EXPECT_EQ(facts.Length("a"), 1);
    folder_.WriteFile("a", "4444");
    EXPECT_EQ(facts.Length("a"), 4) << "looked up afresh";
}

// Each failed check returns its own code, so a nonzero result shows which one failed.
int LookUpUnreadable(void* argument) {
    const auto& folder = *static_cast<const std::string*>(argument);
    FolderFileFacts facts(folder);
    if (!facts.LastWrite("secret.txt")) return 1;
    if (facts.Length("secret.txt") != 5'000'000) return 2;
    if (facts.Length("open.txt") != 5) return 3;
    return 0;
}

// The size needs no reading: a file the user may not read shows its own size.
TEST_F(PageFileFacts, AFileThatCannotBeReadHasItsDateAndItsSize) {
    folder_.WriteSizedFile("secret.txt", 5'000'000);
    folder_.WriteFile("open.txt", "hello");
    // Mode 0 removes every permission from the file, yet its date and its 5,000,000-byte size must
    // still be found.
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
    // A missing path and a plain file both make the constructor throw EInOutError, each with its
    // own code.
    for (const Case& c : {Case{folder_ / "missing", 2}, Case{folder_ / "plain", 3}}) {
        try {
            FolderFileFacts facts(c.folder);
            // Reached only if the constructor returned instead of throwing.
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
