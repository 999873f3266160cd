/*
 * Checks the text the search-page helpers emit. The sorting script must fit on one ASCII line
 * inside its own script element. The search form must point back to the top page's search page
 * from any folder depth. The search page must carry its settings as escaped data with no
 * placeholders left.
 */
#include "search/search_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tarnwick {
namespace {

MonthNames JapaneseMonths() {
    MonthNames months;
    for (int i = 0; i < 12; ++i) months[static_cast<std::size_t>(i)] = std::to_string(i + 1) + "月";
    return months;
}

TEST(SortScriptLine, IsOneAsciiLineOfScript) {
    const std::string line = SortScriptLine(JapaneseMonths());
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_TRUE(std::all_of(line.begin(), line.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_EQ(line.rfind("<script>", 0), 0u);
    // The closing tag is nine characters long, so this pins it to the very end of the line.
    EXPECT_EQ(line.find("</script>"), line.size() - 9);
    EXPECT_NE(line.find("\"1\\u6708\""), std::string::npos);  // "1月"
    EXPECT_EQ(line.find("/*"), std::string::npos);
}

TEST(SearchFormLine, OpensTheTopsSearchPageFromEachDepth) {
    const SearchNames names("00_index.htm");
    const struct {
        std::string relative;
        std::string action;
    } cases[] = {
        {"/", "action=\"00_index.search.htm\""},
        {"/a", "action=\"../00_index.search.htm\""},
        {"/a b/写真/c", "action=\"../../../00_index.search.htm\""},
    };
    // Each path segment adds one "../": "/" gives none and "/a b/写真/c" gives three, with blank and
    // non-ASCII segments counting like any other.
    for (const auto& c : cases)
        EXPECT_NE(SearchFormLine(c.relative, names).find(c.action), std::string::npos)
            << c.relative;
    // '#' and '%' in the page name become %23 and %25, while the blank is left as it is.
    EXPECT_NE(SearchFormLine("/", SearchNames("p#1 %.htm")).find("action=\"p%231 %25.search.htm\""),
              std::string::npos);
}

TEST(SearchPageText, CarriesItsSettingsAsData) {
    const std::string page =
        SearchPageText("a</script>\".htm", SearchNames("a</script>\".htm"), 3, JapaneseMonths());
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
    EXPECT_NE(page.find("\"page\": \"a\\u003c/script\\u003e\\\".htm\""), std::string::npos);
    EXPECT_NE(page.find("\"parts\": \"a\\u003c/script\\u003e\\\".search.\""), std::string::npos);
    EXPECT_NE(page.find("\"shards\": 3"), std::string::npos);
    EXPECT_NE(page.find("\"1月\""), std::string::npos);
    EXPECT_EQ(page.find("tarnwick:settings"), std::string::npos);
    EXPECT_EQ(page.find("tarnwick:script"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
