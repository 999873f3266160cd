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
    EXPECT_EQ(NameListText({}), "");
    EXPECT_EQ(NameListText({"a", "", "b"}), "a\n\nb\n");
    EXPECT_EQ(NameListEntries(NameListText({"a", "", "b"})), (Names{"a", "", "b"}));
}

TEST(BrowseNameListText, DeletesLineZeroTheCountedNumberOfTimes) {
    const std::string text = NameListText({"/", "work", "docs", "images", "Old"});
    EXPECT_EQ(DeleteFirstLines(text, 3), "images\nOld\n");
    EXPECT_EQ(DeleteFirstLines(text, 0), text);
    EXPECT_EQ(DeleteFirstLines(text, 5), "");
    EXPECT_EQ(DeleteFirstLines(text, 9), "");
    EXPECT_EQ(DeleteFirstLines("a\n\nb", 1), "\nb");
    EXPECT_EQ(DeleteFirstLines("a", 1), "");
}

}  // namespace
}  // namespace tarnwick
