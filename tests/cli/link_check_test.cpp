// What --check takes a page's links to be: the names a browser asks for.
#include "cli/link_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/open_folder.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

// Each case pairs an href or src value with the file name BrowserTarget should give, or with
// nullptr where no file of the folder is meant.
TEST(CliLinkCheck, ALinkIsResolvedAsABrowserResolvesIt) {
    struct Case {
        const char* value;
        const char* target;  // nullptr: no file of the folder
    };
    // "1:b.txt" stays a file name because a scheme must start with a letter, while "a:b.txt" reads
    // as scheme "a"; malformed escapes such as %zz and a trailing %4 pass through unchanged.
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
        // On failure the message names the input and the target it wrongly gave.
        if (c.target == nullptr) {
            EXPECT_FALSE(target.has_value()) << c.value << " gives " << target.value_or("");
        } else {
            EXPECT_EQ(target.value_or("<none>"), c.target) << c.value;
        }
    }
}

// Many links of a tree looked up one after another, the folder of each resolved once for
// the links in it, give what each link resolved whole gives: links on the way or at the
// end followed only while they stay beneath the top, in any order of folders.
TEST(CliLinkCheck, LinksLookedUpTogetherResolveAsEachAlone) {
    // Under top the tree holds a plain file, a link to it, a link leaving top, a dangling link,
    // folder links inside and outside top, and a FIFO; outside/ is where the escaping links lead.
    test::TempFolder temp;
    temp.MakeFolder("top/a/b");
    temp.MakeFolder("outside");
    temp.WriteFile("top/a/file.txt");
    temp.WriteFile("top/a/b/deep.txt");
    temp.WriteFile("outside/secret.txt");
    ASSERT_EQ(::symlink("file.txt", (temp / "top/a/to file").c_str()), 0);
    ASSERT_EQ(::symlink("../../outside/secret.txt", (temp / "top/a/out").c_str()), 0);
    ASSERT_EQ(::symlink("gone", (temp / "top/a/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("a/b", (temp / "top/to b").c_str()), 0);
    ASSERT_EQ(::symlink("../outside", (temp / "top/away").c_str()), 0);
    ASSERT_EQ(::mkfifo((temp / "top/a/fifo").c_str(), 0600), 0);
    // Every lookup is made relative to this open descriptor of top, so ".." and absolute paths are
    // judged against it.
    const FolderDescriptor top = FolderDescriptor::Open(temp / "top");
    ASSERT_TRUE(top.IsOpen());

    // Paths repeat and revisit folders in mixed order, so a folder that KindsBeneath has already
    // resolved is checked on later visits too, not only on the first.
    const std::vector<std::string> paths = {"a/file.txt",
                                            "a/to file",
                                            "a/out",
                                            "a/dangling",
                                            "a/missing",
                                            "a/b",
                                            "a/fifo",
                                            "a/b/deep.txt",
                                            "to b/deep.txt",
                                            "to b/../file.txt",
                                            "away/secret.txt",
                                            "a/file.txt",
                                            "a",
                                            "to b",
                                            "away",
                                            "missing/x.txt",
                                            "a/file.txt/",
                                            "a/..",
                                            "a/.",
                                            "../top/a/file.txt",
                                            "/etc/passwd",
                                            "a/b/deep.txt",
                                            "to b/deep.txt"};
    KindsBeneath kinds(top);
    // Casting to int lets a mismatch print as a number.
    for (const std::string& path : paths)
        EXPECT_EQ(static_cast<int>(kinds.Of(path)), static_cast<int>(KindBeneath(top, path)))
            << path;
    // The cases that matter, spelled out.
    KindsBeneath again(top);
    EXPECT_EQ(again.Of("a/file.txt"), BeneathKind::File);
    EXPECT_EQ(again.Of("a/to file"), BeneathKind::File);
    // The link points to ../../outside, beyond top, so it counts as leaving rather than as a file.
    EXPECT_EQ(again.Of("a/out"), BeneathKind::Leaves);
    EXPECT_EQ(again.Of("a/dangling"), BeneathKind::Missing);
    EXPECT_EQ(again.Of("a/fifo"), BeneathKind::Other);
    // Here the escape happens through a folder link in the middle of the path, not at its end.
    EXPECT_EQ(again.Of("away/secret.txt"), BeneathKind::Leaves);
    // "to b" resolves to a/b, which is inside top, so the link on the way is followed.
    EXPECT_EQ(again.Of("to b/deep.txt"), BeneathKind::File);
}

TEST(CliLinkCheck, EveryHrefAndSrcOfEveryTagIsFoundAndNothingElse) {
    // The page mixes letter case, quoting styles, blanks around "=", a ">" inside a quoted value,
    // a repeated href, a comment, and links in plain text and in escaped text, so only real tag
    // attributes should count.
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
    // Only the first of two hrefs in one tag is kept. The &#32; becomes a blank that is then
    // stripped as a leading one, and &#x1F600; becomes four UTF-8 bytes. The http link is absent,
    // so RelativeLinksOfPage is expected to give the same count.
    EXPECT_EQ(shown, (std::vector<std::string>{"src logo.gif", "href upper.htm", "src bare.gif",
                                               "href after quoted.htm", "href first.htm",
                                               "href &<>\"\xf0\x9f\x98\x80.txt"}));
    EXPECT_EQ(RelativeLinksOfPage(page).size(), links.size());
}

TEST(CliLinkCheck, AnUnfinishedTagOrPageEndsTheLinks) {
    // Each truncated page may give at most one link; "<a href=x" gives its unquoted x as that one
    // relative link.
    for (const char* page : {"<a href=\"never closed", "<a href=x", "<", "<a", "<!--", "<a href="})
        EXPECT_LE(LinksOfPage(page).size(), 1u) << page;
    EXPECT_EQ(RelativeLinksOfPage("<a href=x"), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace tarnwick
