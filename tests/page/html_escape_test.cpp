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
        // A line break in a name would split its line of the page; the text shows it
        // as a reference to the same character.
        {"line\nbreak\ttab\x7F\x01\r", "line&#xA;break\ttab\x7F\x01&#xD;",
         "line%0Abreak%09tab%7F%01%0D"},
        {"it's 日本 語.txt", "it's 日本 語.txt", "it's 日本 語.txt"},
        {"%&%", "%&amp;%", "%25&amp;%25"},
        // A blank at either end of a name is stripped from a link by the browser.
        {" lead.txt", " lead.txt", "%20lead.txt"},
        {"trail.txt ", "trail.txt ", "trail.txt%20"},
        {"  ", "  ", "%20%20"},
        {"   ", "   ", "%20 %20"},
        {" a b ", " a b ", "%20a b%20"},
        {"\xC2\xA0nbsp\xC2\xA0", "\xC2\xA0nbsp\xC2\xA0", "\xC2\xA0nbsp\xC2\xA0"},
        // Characters an editable text takes for a break become references everywhere.
        {"a\u2028b\u2029c\uFDD0d\uFDD1", "a&#x2028;b&#x2029;c&#xFDD0;d&#xFDD1;",
         "a&#x2028;b&#x2029;c&#xFDD0;d&#xFDD1;"},
        // Bytes of a name that is not UTF-8 (here Latin-1, Shift-JIS, a cut-off
        // character, an overlong "/", a surrogate) are percent-encoded in the link and
        // shown as U+FFFD, one for each byte; the UTF-8 characters around them stay.
        {"caf\xE9 &.txt", "caf\uFFFD &amp;.txt", "caf%E9 &amp;.txt"},
        {"\x83\x81\x83\x82 日本", "\uFFFD\uFFFD\uFFFD\uFFFD 日本", "%83%81%83%82 日本"},
        {"cut\xE6\x97", "cut\uFFFD\uFFFD", "cut%E6%97"},
        {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80",
         "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "%C0%AF%ED%A0%80%F4%90%80%80"},
        {"😀\xFF", "😀\uFFFD", "😀%FF"},
        // What a browser would change: the control characters U+0080 to U+009F (the page
        // could hold them only as references, and "&#x85;" reads as "…"), and the "|" of
        // a drive letter "c|".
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
