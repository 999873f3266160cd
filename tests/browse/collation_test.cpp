#include "platform/collation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnwick {
namespace {

using Names = std::vector<std::string>;

TEST(BrowseCollation, OrdersIgnoringCaseAndKeepsEqualNamesInByteOrder) {
    const Collation root("");
    Names names = {"b.txt", "Old", "A.TXT", "images", "notes", "a.txt", "OLD", "old"};
    root.Sort(names);
    EXPECT_EQ(names, (Names{"A.TXT", "a.txt", "b.txt", "images", "notes", "OLD", "Old", "old"}));
}

TEST(BrowseCollation, KeepsNamesThatAreNotValidUtf8) {
    const Collation root("");
    const std::string broken1 = "a\xff";
    const std::string broken2 = "a\xfe";
    Names names = {broken1, "b", broken2, "A", "\xc3"};
    root.Sort(names);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "A");
    EXPECT_EQ(names[3], "b");
    // Both unreadable names sort alike and stay distinct, in byte order.
    EXPECT_EQ(names[1], broken2);
    EXPECT_EQ(names[2], broken1);
    EXPECT_EQ(names[4], "\xc3");
}

TEST(BrowseCollation, FollowsTheLocaleOrder) {
    // Accents count after the base letter, case does not; Japanese sorts after Latin.
    Names names = {"名前", "éa", "Eb", "ea", "z"};
    Collation("").Sort(names);
    EXPECT_EQ(names, (Names{"ea", "éa", "Eb", "z", "名前"}));
    // Swedish puts "ö" after "z".
    Names swedish = {"ö", "z", "o"};
    Collation("sv").Sort(swedish);
    EXPECT_EQ(swedish, (Names{"o", "z", "ö"}));
}

// Sorting a folder's worth of names gives the order that comparing them one by one gives:
// names that share long beginnings, differ only in case or accents, are short, Japanese,
// or not valid UTF-8.
TEST(BrowseCollation, SortsAsCompareOrders) {
    const std::vector<std::string> stems = {"a_really_long_common_beginning_of_a_name_",
                                            "A_REALLY_LONG_COMMON_BEGINNING_OF_A_NAME_",
                                            "資料_日本語のファイル名_",
                                            "Photo ",
                                            "photo ",
                                            "é",
                                            "e",
                                            "x\xff",
                                            "x\xfe",
                                            "",
                                            "_"};
    // A small folder, and one large enough to be sorted in two halves at once.
    for (const int count : {1200, 40000}) {
        Names names;
        for (int i = 0; i < count; ++i)
            names.push_back(stems[static_cast<std::size_t>(i) % stems.size()] +
                            std::to_string(i * 7919 % (count - 1)));
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        std::reverse(names.begin(), names.end());
        for (const char* locale : {"", "ja_JP", "sv"}) {
            SCOPED_TRACE(std::string(locale) + ", " + std::to_string(count) + " names");
            const Collation collation(locale);
            Names sorted = names;
            collation.Sort(sorted);
            ASSERT_EQ(sorted.size(), names.size());
            for (std::size_t i = 1; i < sorted.size(); ++i)
                ASSERT_LT(collation.Compare(sorted[i - 1], sorted[i]), 0)
                    << sorted[i - 1] << " | " << sorted[i];
        }
    }
}

TEST(BrowseCollation, MapsPosixLocaleNamesAndComparesIgnoringCase) {
    EXPECT_EQ(IcuLocaleOfPosixLocale("ja_JP.UTF-8"), "ja_JP");
    EXPECT_EQ(IcuLocaleOfPosixLocale("de_DE@euro"), "de_DE");
    EXPECT_EQ(IcuLocaleOfPosixLocale("C.UTF-8"), "");
    EXPECT_EQ(IcuLocaleOfPosixLocale("POSIX"), "");
    EXPECT_TRUE(EqualIgnoringCase("/Work/DOCS", "/work/docs"));
    EXPECT_FALSE(EqualIgnoringCase("/work/docs", "/work/doc"));
    EXPECT_FALSE(EqualIgnoringCase("a\xff", "a\xfe"));
    EXPECT_EQ(LowerCase("SYSTEM Ä"), "system ä");
    EXPECT_LT(Collation("").Compare("a", "B"), 0);
    EXPECT_LT(Collation("").Compare("A", "a"), 0);
    EXPECT_EQ(Collation("").Compare("a", "a"), 0);
}

}  // namespace
}  // namespace tarnwick
