#include "browse/name_list_text.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using Names = std::vector<std::string>;

TEST(BrowseNameListText, ReadsLinesAsEntriesWithoutAnEmptyLastLine) {
    const std::vector<std::pair<std::string, Names>> cases = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"\na", {"", "a"}},
        {"名前 1\nb c\n", {"名前 1", "b c"}},
    };
    for (const auto& [text, entries] : cases) {
        EXPECT_EQ(NameListEntries(text), entries) << text;
        const TextNameList list(text);
        ASSERT_EQ(list.Count(), static_cast<int>(entries.size()));
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.At(i), entries[static_cast<std::size_t>(i)]);
    }
}

TEST(BrowseNameListText, ReplacesAllLinesEachWithItsLineBreak) {
    ShownNames shown;
    EXPECT_EQ(shown.Show({}), "");
    EXPECT_EQ(shown.Show({"a", "", "b"}), "a\n\nb\n");
    EXPECT_EQ(NameListEntries(shown.Show({"a", "", "b"})), (Names{"a", "", "b"}));
}

TEST(BrowseNameListText, DeletesLineZeroTheCountedNumberOfTimes) {
    const std::string text = ShownNames().Show({"/", "work", "docs", "images", "Old"});
    EXPECT_EQ(DeleteFirstLines(text, 3), "images\nOld\n");
    EXPECT_EQ(DeleteFirstLines(text, 0), text);
    EXPECT_EQ(DeleteFirstLines(text, 5), "");
    EXPECT_EQ(DeleteFirstLines(text, 9), "");
    EXPECT_EQ(DeleteFirstLines("a\n\nb", 1), "\nb");
    EXPECT_EQ(DeleteFirstLines("a", 1), "");
}

TEST(BrowseNameListText, NamesShowAsTheyAreUnlessALineCannotHoldThemPlainly) {
    const std::pair<std::string, std::string> cases[] = {
        {"README.TXT", "README.TXT"},
        {" lead and trail ", " lead and trail "},
        {"sub\u00A0nb 日本語 😀 *?", "sub\u00A0nb 日本語 😀 *?"},
        {"tab\there", "tab\\there"},
        {"a\nb\rc\r\n", "a\\nb\\rc\\r\\n"},
        {"esc\x1B del\x7F \x01", "esc\\x1B del\\x7F \\x01"},
        {"back\\slash", "back\\\\slash"},
        {"bad\xFF\xFEname", "bad\\xFF\\xFEname"},
        {"cut\xE6\x97", "cut\\xE6\\x97"},
        {"\x83\x81\x83\x82.txt", "\\x83\\x81\\x83\\x82.txt"},
        {"nel\u0085 ls\u2028 ps\u2029 \uFDD0\uFDD1",
         "nel\\u0085 ls\\u2028 ps\\u2029 \\uFDD0\\uFDD1"},
    };
    for (const auto& [name, line] : cases) EXPECT_EQ(ShownName(name), line) << line;
}

// Each listed name comes back as its exact bytes from its shown line, even where another
// name's real bytes look like an escape; a line that reads as no listed name is typed.
TEST(BrowseNameListText, EveryShownLineLeadsBackToItsOwnName) {
    const Names names = {
        "plain",
        "tab\tname",
        "tab\\tname",
        "tab\\\\tname",
        "\xFF",
        "\\xFF",
        "\\xff",
        "\u2028",
        "\\u2028",
        "a\nb",
        "a\\nb",
        "\\",
        "\\\\",
        "sub\u00A0nb",
        " edge ",
        "",
        "bad\xFF\xFEname",
        "bad\xFE\xFFname",
    };
    ShownNames shown;
    const std::string text = shown.Show(names);
    const Names lines = NameListEntries(text);
    ASSERT_EQ(lines.size(), names.size()) << "every name is one line";
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(shown.NameOf(lines[i]), names[i]) << lines[i];
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(lines[i], lines[j]) << names[i];
    }
    const TextNameList list(text, &shown);
    ASSERT_EQ(list.Count(), static_cast<int>(names.size()));
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.At(i), names[static_cast<std::size_t>(i)]);

    // Typed lines are taken as typed, escapes and all.
    EXPECT_EQ(shown.NameOf("new\\x41"), "new\\x41");
    EXPECT_EQ(shown.NameOf("tab\\\\\\tname"), "tab\\\\\\tname");
    // A new filling forgets the names shown before.
    shown.Show({"other"});
    EXPECT_EQ(shown.NameOf("bad\\xFF\\xFEname"), "bad\\xFF\\xFEname");
}

// A folder name holding a line break on the way down is one line like any other, so
// deleting the way and the current folder leaves exactly the subfolders.
TEST(BrowseNameListText, AFolderWithALineBreakOnTheWayIsOneLine) {
    ShownNames shown;
    const Names entries = {"/", "tmp", "a\nb", "c\rd", "sub one", "sub\ntwo"};
    const std::string text = DeleteFirstLines(shown.Show(entries), 4);
    EXPECT_EQ(text, "sub one\nsub\\ntwo\n");
    const TextNameList list(text, &shown);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(1), "sub\ntwo");
}

}  // namespace
}  // namespace tarnwick
