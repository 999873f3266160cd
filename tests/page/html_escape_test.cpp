#include "page/html_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/page_encoder.h"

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
        // Bytes of a name that is not UTF-8 (here Latin-1, Shift-JIS beside UTF-8, a cut-off
        // character, an overlong "/", a surrogate) are percent-encoded in the link and
        // shown as U+FFFD, one for each byte; the UTF-8 characters around them stay.
        {"caf\xE9 &.txt", "caf\uFFFD &amp;.txt", "caf%E9 &amp;.txt"},
        {"\x83\x81\x83\x82 日本", "\uFFFD\uFFFD\uFFFD\uFFFD 日本", "%83%81%83%82 日本"},
        {"日本 cut\xE6\x97", "日本 cut\uFFFD\uFFFD", "日本 cut%E6%97"},
        {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80",
         "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "%C0%AF%ED%A0%80%F4%90%80%80"},
        {"😀\xFF", "😀\uFFFD", "😀%FF"},
        // A name that is not UTF-8 but reads whole as Shift-JIS (CP932) shows as its
        // characters, escaped as any; its link keeps the exact bytes. A lead byte cut off
        // at the end, a code of the user-defined area, or one that a Shift-JIS page would
        // not give back as the same bytes is no Shift-JIS name. "caf\xE9s" reads as
        // Shift-JIS too: bytes alone cannot tell Latin-1 from it.
        {"\x93\xFA\x96\x7B\x8C\xEA.txt", "日本語.txt", "%93%FA%96{%8C%EA.txt"},
        {"\x83\x5C&<\xB1>", "ソ&amp;&lt;ｱ&gt;", "%83%5C&amp;&lt;%B1&gt;"},
        {"\x83\x5C\n", "ソ&#xA;", "%83%5C%0A"},
        {"caf\xE9s", "caf駸", "caf%E9s"},
        {"\x93\xFA\x93", "\uFFFD\uFFFD\uFFFD", "%93%FA%93"},
        {"\xF0\x40", "\uFFFD@", "%F0@"},
        {"\xED\x40", "\uFFFD@", "%ED@"},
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

// A path is read part by part: a Shift-JIS name in a UTF-8 folder shows as both.
TEST(PageEscape, EachPartOfAPathIsReadOnItsOwn) {
    EXPECT_EQ(EscapeHtml("/srv/写真/\x93\xFA\x96\x7B/caf\xE9"), "/srv/写真/日本/caf\uFFFD");
    EXPECT_EQ(EscapeHtml("/"), "/");
    EXPECT_EQ(EscapeHtml("a//b/"), "a//b/");
}

// A Shift-JIS name shows in a Shift-JIS page as its very bytes, as Windows wrote them,
// and in a UTF-8 page as its characters.
TEST(PageEscape, AShiftJisNameIsItsOwnBytesInAShiftJisPage) {
    for (const std::string name : {"\x93\xFA\x96\x7B\x8C\xEA", "\x83\x5C\x83\x74\x83\x67.txt",
                                   "\x95\x5C \xB1\xDF", "\x81\x60\x81\x5F"}) {
        EXPECT_EQ(EncodePageText(EscapeHtml(name), PageEncoding::ShiftJis), name);
        EXPECT_EQ(EncodePageText(EscapeHtml(name), PageEncoding::Utf8), EscapeHtml(name));
    }
    EXPECT_EQ(EscapeHtml("\x81\x60\x81\x5F"), "～＼");
}

}  // namespace
}  // namespace tarnwick
