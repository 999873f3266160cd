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
        // Bytes of a name that is not UTF-8 (here Latin-1, Shift-JIS, a cut-off
        // character, an overlong "/", a surrogate) are percent-encoded in the link only;
        // the UTF-8 characters around them stay.
        {"caf\xE9 &.txt", "caf\xE9 &amp;.txt", "caf%E9 &amp;.txt"},
        {"\x83\x81\x83\x82 日本", "\x83\x81\x83\x82 日本", "%83%81%83%82 日本"},
        {"cut\xE6\x97", "cut\xE6\x97", "cut%E6%97"},
        {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80",
         "%C0%AF%ED%A0%80%F4%90%80%80"},
        {"😀\xFF", "😀\xFF", "😀%FF"},
        // What a browser would strip or change: blanks at the ends (inner ones stay), the
        // control characters U+0080 to U+009F (the page could hold them only as
        // references, and "&#x85;" reads as "…"), and the "|" of a drive letter "c|".
        {" lead and trail ", " lead and trail ", "%20lead and trail%20"},
        {" ", " ", "%20"},
        {"next\xC2\x85line\xC2\x9F\xC2\xA0", "next\xC2\x85line\xC2\x9F\xC2\xA0",
         "next%C2%85line%C2%9F\xC2\xA0"},
        {"c|", "c|", "c%7C"},
        {"Z|", "Z|", "Z%7C"},
        {"c|d", "c|d", "c|d"},
        {"1|", "1|", "1|"},
        {"", "", ""},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(EscapeHtml(c.name), c.html) << c.name;
        EXPECT_EQ(EscapeHref(c.name), c.href) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
