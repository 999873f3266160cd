#include "page/html_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

struct EscapeCase {
    std::string name;
    std::string html;
    std::string href;
};

TEST(PageEscape, NamesAsTextAndAsLinkTargets) {
    const EscapeCase cases[] = {
        {"README.TXT", "README.TXT", "README.TXT"},
        {"R&D <draft> \"v2\".txt", "R&amp;D &lt;draft&gt; &quot;v2&quot;.txt",
         "R&amp;D &lt;draft&gt; &quot;v2&quot;.txt"},
        {"50% off?.txt", "50% off?.txt", "50%25 off%3F.txt"},
        {"#1 a:b\\c", "#1 a:b\\c", "%231 a%3Ab%5Cc"},
        {"line\nbreak\ttab\x7F\x01", "line\nbreak\ttab\x7F\x01", "line%0Abreak%09tab%7F%01"},
        {"it's 日本 語.txt", "it's 日本 語.txt", "it's 日本 語.txt"},
        {"%&%", "%&amp;%", "%25&amp;%25"},
        {"", "", ""},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(EscapeHtml(c.name), c.html) << c.name;
        EXPECT_EQ(EscapeHref(c.name), c.href) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
