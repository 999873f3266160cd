// What --check takes a page's links to be: the names a browser asks for.
#include "cli/link_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

TEST(CliLinkCheck, ALinkIsResolvedAsABrowserResolvesIt) {
    struct Case {
        const char* value;
        const char* target;  // nullptr: no file of the folder
    };
    const Case cases[] = {
        {"a.txt", "a.txt"},
        {" lead.txt", "lead.txt"},  // blanks at the ends are stripped ...
        {"trail.txt \t\r\n", "trail.txt"},
        {"%20lead.txt", " lead.txt"},  // ... unless escaped
        {"trail.txt%20", "trail.txt "},
        {"\x01\x1f"
         "ctl.txt\x7f",
         "ctl.txt\x7f"},                     // C0 controls, not DEL
        {"in\tner\n li\rne", "inner line"},  // tabs and line breaks inside are dropped
        {"a%09b%0Ac", "a\tb\nc"},
        {"a b", "a b"},
        {"%E6%97%A5%ff", "\xe6\x97\xa5\xff"},  // percent escapes undone to bytes
        {"%zz%4", "%zz%4"},
        {"sub\\00_index.htm", "sub/00_index.htm"},  // a backslash is a slash
        {"a.txt#part", "a.txt"},
        {"a.txt?x=1", "a.txt"},
        {"%23hash%3F.txt", "#hash?.txt"},
        {"http://example.com/", nullptr},
        {" mailto:x@example.com", nullptr},
        {"a:b.txt", nullptr},  // reads as a scheme
        {"1:b.txt", "1:b.txt"},
        {"#top", nullptr},
        {"  ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> target = BrowserTarget(c.value);
        if (c.target == nullptr) {
            EXPECT_FALSE(target.has_value()) << c.value << " gives " << target.value_or("");
        } else {
            EXPECT_EQ(target.value_or("<none>"), c.target) << c.value;
        }
    }
}

TEST(CliLinkCheck, EveryHrefAndSrcOfEveryTagIsFoundAndNothingElse) {
    const std::string page =
        "<html><head><title>href=\"title.txt\"</title></head>\r\n"
        "<body><img src=\"logo.gif\" alt=\"logo\" hspace=10>\r\n"
        "<A HREF='upper.htm'>x</A> <img SRC=bare.gif alt=x>\r\n"
        "<a title=\"a > b\" href = \"after quoted.htm\">y</a>\r\n"
        "<a href=\"first.htm\" href=\"second.htm\">z</a>\r\n"
        "<!-- <a href=\"commented.htm\"> -->\r\n"
        "text href=\"text.htm\" and src=text.gif &lt;a href=\"escaped.htm\"&gt;\r\n"
        "<a href=\"&#32;&amp;&lt;&gt;&quot;&#x1F600;.txt\">w</a>\r\n"
        "<a href=\"http://example.com/\">v</a></body></html>\r\n";
    const std::vector<PageLink> links = LinksOfPage(page);
    std::vector<std::string> shown;
    for (const PageLink& link : links)
        shown.push_back((link.kind == PageLink::Kind::Src ? "src " : "href ") + link.target);
    EXPECT_EQ(shown, (std::vector<std::string>{"src logo.gif", "href upper.htm", "src bare.gif",
                                               "href after quoted.htm", "href first.htm",
                                               "href &<>\"\xf0\x9f\x98\x80.txt"}));
    EXPECT_EQ(RelativeLinksOfPage(page).size(), links.size());
}

TEST(CliLinkCheck, AnUnfinishedTagOrPageEndsTheLinks) {
    for (const char* page : {"<a href=\"never closed", "<a href=x", "<", "<a", "<!--", "<a href="})
        EXPECT_LE(LinksOfPage(page).size(), 1u) << page;
    EXPECT_EQ(RelativeLinksOfPage("<a href=x"), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace tarnwick
