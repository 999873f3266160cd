// tarnwick-index as people publish a tree with it: pages under the name a web server
// serves, titles without local paths, a tree split among several runs; and, without
// those options, the very pages it always wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "page/html_escape.h"
#include "platform/page_encoder.h"
#include "platform/system_clock.h"
#include "platform/utf8.h"
#include "tests/cli/page_reading.h"
#include "tests/cli/tool_run.h"
#include "tests/support/expected_page.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::RunningTool;
using test::RunTool;
using test::TempFolder;
using test::ToolRun;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool Exists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

std::vector<std::string> LinksDown(const std::string& page) {
    return test::LinksDown(test::ReadSavedPage(ReadWholeFile(page)));
}

// The text between <title> and </title> of a saved page.
std::string TitleOf(const std::string& page) {
    const std::string bytes = ReadWholeFile(page);
    const std::size_t start = bytes.find("<title>") + 7;
    return bytes.substr(start, bytes.find("</title>") - start);
}

// Every file the command writes below a folder (pages and pictures), with its bytes.
std::vector<std::pair<std::string, std::string>> WrittenFiles(const std::string& folder,
                                                              const std::string& pageName) {
    std::vector<std::pair<std::string, std::string>> written;
    for (const auto& [path, bytes] : test::Snapshot(folder)) {
        const std::string name = fs::path(path).filename().string();
        if (name == pageName || name == "logo.gif" || name == "folder.gif" || name == "file.gif")
            written.emplace_back(path, bytes);
    }
    return written;
}

void RemoveWrittenFiles(const std::string& folder, const std::string& pageName) {
    for (const auto& [path, bytes] : WrittenFiles(folder, pageName))
        fs::remove(folder + "/" + path);
}

TEST(CliPublishing, ThePageNameIsTheNameOfEveryPageAndOfEveryLinkToOne) {
    TempFolder temp;
    temp.MakeFolder("top/sub/deep");
    temp.WriteFile("top/notes.txt");
    temp.WriteFile("top/sub/file.txt");
    // A page of a run under the usual name is a file like any other now.
    temp.WriteFile("top/00_index.htm", test::PageOfAnEarlierRun());
    // A page of the user's own under the name asked for is kept, as 00_index.htm is.
    temp.WriteFile("top/sub/deep/index.html", "<html>my own</html>");
    // One an earlier run wrote is replaced.
    temp.WriteFile("top/sub/index.html", test::PageOfAnEarlierRun());
    const std::string top = temp / "top";

    const ToolRun dryRun =
        RunTool({"--dry-run", "-r", "--page-name", "index.html", top}, temp.Path());
    EXPECT_TRUE(Contains(dryRun.out, top + "/sub/deep/index.html: would be kept: a page that "
                                           "Tarnwick did not write"))
        << dryRun.out;

    const ToolRun run = RunTool({"-r", "-q", "--page-name", "index.html", top}, temp.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarnwick-index: " + top +
                           "/sub/deep/index.html: kept, not replaced: a page that Tarnwick did "
                           "not write (--force replaces it); the folder gets no page\n");
    EXPECT_EQ(ReadWholeFile(top + "/sub/deep/index.html"), "<html>my own</html>");
    EXPECT_EQ(
        LinksDown(top + "/index.html"),
        (std::vector<std::string>{"../index.html", "sub/index.html", "00_index.htm", "notes.txt"}));
    EXPECT_EQ(LinksDown(top + "/sub/index.html"),
              (std::vector<std::string>{"../index.html", "deep/index.html", "file.txt"}));
    EXPECT_FALSE(Exists(top + "/sub/00_index.htm"));
    EXPECT_EQ(ReadWholeFile(top + "/00_index.htm"), test::PageOfAnEarlierRun());

    // The check follows the name: every link of these pages resolves, none of the usual.
    EXPECT_EQ(RunTool({"--check", "-r", "--page-name", "index.html", top}, temp.Path()).status, 0);
    const ToolRun usual = RunTool({"--check", "-r", top}, temp.Path());
    EXPECT_EQ(usual.status, 1);
    EXPECT_TRUE(Contains(usual.out, top + "/sub/00_index.htm is missing: the folder has no page"))
        << usual.out;
}

// `web/index.html/` is a folder: `web` can never get its page under that name, and a
// link `web/index.html` would land on the page of the folder named like it, from which
// "Upper Folder" leads back to itself. Nothing is deleted for a page, --force or not; the
// top page links the folder `web/` itself, and the check says what an older page's link
// lands on.
TEST(CliPublishing, AFolderNamedLikeThePageIsNeverReplacedAndItsParentIsLinkedItself) {
    TempFolder temp;
    temp.MakeFolder("top/web/index.html");
    temp.WriteFile("top/web/index.html/kept.txt");
    temp.WriteFile("top/web/own.txt");
    const std::string top = temp / "top";
    const std::string error = "tarnwick-index: " + top +
                              "/web/index.html: a folder stands in the page's place and is never "
                              "replaced, not even with --force (nothing is deleted); the folder "
                              "gets no page (another --page-name gives it one)";
    for (const bool force : {false, true}) {
        std::vector<std::string> arguments = {"-r", "-q", "--page-name", "index.html", top};
        if (force) arguments.insert(arguments.begin(), "--force");
        const ToolRun run = RunTool(arguments, temp.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, error + "\n") << force;
        EXPECT_EQ(ReadWholeFile(top + "/web/index.html/kept.txt"), "");
        EXPECT_EQ(LinksDown(top + "/index.html"),
                  (std::vector<std::string>{"../index.html", "web/"}));
        // Its own "Upper Folder" would land on itself: it links the folder above.
        EXPECT_EQ(LinksDown(top + "/web/index.html/index.html"),
                  (std::vector<std::string>{"../", "kept.txt"}));
    }
    const ToolRun dryRun =
        RunTool({"--dry-run", "--force", "--page-name", "index.html", top + "/web"}, temp.Path());
    EXPECT_EQ(dryRun.out, top + "/web\n" + top +
                              "/web/index.html: would be kept: a folder, which is never "
                              "replaced; the folder would get no page\n");

    // The check: the folder without a page, and the link of a page written before, which
    // lands on the folder named like the page.
    ToolRun check = RunTool({"--check", "-r", "--page-name", "index.html", top}, temp.Path());
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, top +
                             "/web/index.html cannot be read as the folder's page: a folder "
                             "stands in its place\n")
        << check.out;
    std::string older = ReadWholeFile(top + "/index.html");
    older.replace(older.find("\"web/\""), 6, "\"web/index.html\"");
    temp.WriteFile("top/index.html", older);
    check = RunTool({"--check", "--page-name", "index.html", top}, temp.Path());
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out,
              top + "/index.html links to web/index.html, which is a folder, not a page\n")
        << check.out;

    // Under the usual name nothing of this is in the way.
    EXPECT_EQ(RunTool({"-r", "-q", top}, temp.Path()).status, 0);
    EXPECT_EQ(LinksDown(top + "/00_index.htm"),
              (std::vector<std::string>{"web/00_index.htm", "index.html"}));
}

bool IsUtf8(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = DecodeUtf8(bytes, at).length;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// A tree of Japanese names, emoji, HTML and names that are not UTF-8, published as a web
// server wants it: UTF-8 pages named index.html, titled by their place in the tree.
TEST(CliPublishing, AUtf8TreeForAWebServerHasEveryLinkResolving) {
    TempFolder temp;
    // "\x93\xfa\x96\x7b" is 日本 in Shift-JIS: the UTF-8 page shows its characters.
    for (const char* folder : {"top/写真 2024/😀 深い & 遠い", "top/\x93\xfa\x96\x7b"})
        temp.MakeFolder(folder);
    for (const char* file : {"top/メモ ～¥−.txt", "top/😀 emoji.txt", "top/R\xe9sum\xe9.txt",
                             "top/a&b <c> #1?.txt", "top/写真 2024/😀 深い & 遠い/最後.txt"})
        temp.WriteFile(file, "text");
    const std::string top = temp / "top";
    const std::vector<std::string> publish = {"--charset",  "utf-8",   "--page-name",
                                              "index.html", "--title", "{relative}"};
    const auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), publish.begin(), publish.end());
        arguments.push_back(top);
        return arguments;
    };

    const ToolRun run = RunTool(with({"-r", "-q"}), temp.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const ToolRun checked = RunTool(with({"--check", "-r"}), temp.Path());
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, "");

    const std::vector<std::pair<std::string, std::string>> pages = {
        {"", "/"},
        {"/写真 2024", "/写真 2024"},
        {"/写真 2024/😀 深い & 遠い", "/写真 2024/😀 深い &amp; 遠い"},
        {"/\x93\xfa\x96\x7b", "/日本"},
    };
    for (const auto& [folder, title] : pages) {
        SCOPED_TRACE(folder);
        const std::string page = ReadWholeFile(top + folder + "/index.html");
        EXPECT_TRUE(IsUtf8(page));
        EXPECT_TRUE(Contains(page,
                             "\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
                             "charset=utf-8\">\r\n"));
        EXPECT_EQ(TitleOf(top + folder + "/index.html"), title);
        EXPECT_EQ(test::ReadSavedPage(page).problems, std::vector<std::string>{});
        EXPECT_FALSE(Exists(top + folder + "/00_index.htm"));
    }
    // Every name as it is, no character written as a reference; a name that is not
    // UTF-8 links by its bytes.
    const std::string page = ReadWholeFile(top + "/index.html");
    EXPECT_FALSE(Contains(page, "&#x"));
    EXPECT_TRUE(Contains(page, ">😀 emoji.txt</font></a>"));
    EXPECT_TRUE(Contains(page, ">メモ ～¥−.txt</font></a>"));
    const std::vector<std::string> links = LinksDown(top + "/index.html");
    EXPECT_EQ(std::set<std::string>(links.begin(), links.end()),
              (std::set<std::string>{"../index.html", "\x93\xfa\x96\x7b/index.html",
                                     "写真 2024/index.html", "a&b <c> #1?.txt", "R\xe9sum\xe9.txt",
                                     "メモ ～¥−.txt", "😀 emoji.txt"}));

    // The page on standard output is the same text, which grep finds as it is.
    const ToolRun toStdout = RunTool({"--stdout", "--charset", "utf-8", "--page-name", "index.html",
                                      "--title", "{relative}", top},
                                     temp.Path());
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_TRUE(toStdout.out == page);
}

// A name that a link must escape ("#" starts a fragment, "?" a query, a blank at the end
// is stripped) still leads to every page.
TEST(CliPublishing, APageNameThatLinksMustEscapeStillLeadsToEveryPage) {
    TempFolder temp;
    temp.MakeFolder("top/sub/deep");
    const std::string top = temp / "top";
    const std::string name = "Ü #1?&.html ";
    ASSERT_EQ(RunTool({"-r", "-q", "--page-name", name, top}, temp.Path()).status, 0);
    const std::string page = ReadWholeFile(top + "/sub/" + name);
    EXPECT_TRUE(Contains(page,
                         "<a href=\"../&#xDC; %231%3F&amp;.html%20\"><font size=\"3\">"
                         "Upper Folder</font></a>"))
        << page;
    EXPECT_EQ(LinksDown(top + "/sub/" + name),
              (std::vector<std::string>{"../" + name, "deep/" + name}));
    EXPECT_EQ(RunTool({"--check", "-r", "--page-name", name, top}, temp.Path()).status, 0);
}

// What a template makes of the title of the top folder, of a folder two levels down,
// and of a folder whose name is HTML.
struct TitleCase {
    std::string name;
    std::string titleTemplate;
    std::string top, deep, awkward;
};

void PrintTo(const TitleCase& titleCase, std::ostream* out) {
    *out << titleCase.name;
}

class CliTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(CliTitle, TheTemplateNamesEachFolderEscaped) {
    TempFolder temp;
    temp.MakeFolder("top/docs/2024");
    temp.MakeFolder("top/a<b & \"c\"");
    const std::string top = temp / "top";
    const TitleCase& expected = GetParam();
    const auto withTop = [&](std::string text) {
        for (std::size_t at; (at = text.find("TOP")) != std::string::npos;)
            text.replace(at, 3, EscapeHtml(top));
        return text;
    };
    ASSERT_EQ(RunTool({"-r", "-q", "--title", expected.titleTemplate, top}, temp.Path()).status, 0);
    EXPECT_EQ(TitleOf(top + "/00_index.htm"), withTop(expected.top));
    EXPECT_EQ(TitleOf(top + "/docs/2024/00_index.htm"), withTop(expected.deep));
    EXPECT_EQ(TitleOf(top + "/a<b & \"c\"/00_index.htm"), withTop(expected.awkward));
    // The heading shows the same title.
    EXPECT_TRUE(Contains(ReadWholeFile(top + "/docs/2024/00_index.htm"),
                         "<center><h3>" + withTop(expected.deep) + "</h3></center>"));
}

INSTANTIATE_TEST_SUITE_P(
    Templates, CliTitle,
    testing::Values(
        TitleCase{"Relative", "{relative}", "/", "/docs/2024", "/a&lt;b &amp; &quot;c&quot;"},
        TitleCase{"NameInHtml", "<b>{name}</b> &amp; more", "<b>top</b> &amp; more",
                  "<b>2024</b> &amp; more", "<b>a&lt;b &amp; &quot;c&quot;</b> &amp; more"},
        TitleCase{"TodaysTitle", "FILE LIST of &quot{path}/&quot", "FILE LIST of &quotTOP/&quot",
                  "FILE LIST of &quotTOP/docs/2024/&quot",
                  "FILE LIST of &quotTOP/a&lt;b &amp; &quot;c&quot;/&quot"},
        TitleCase{"BracesThatNameNothing", "{} {{name}} {", "{} {top} {", "{} {2024} {",
                  "{} {a&lt;b &amp; &quot;c&quot;} {"}),
    [](const testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

// A tree of many folders, some failing, indexed once whole and once by four shards run
// at the same time: the same files with the same bytes, the same failures.
TEST(CliShards, FourShardsWriteTogetherTheBytesOfOneRun) {
    TempFolder temp;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) {
            const std::string folder =
                "top/part " + std::to_string(i) + "/section " + std::to_string(j);
            temp.MakeFolder(folder);
            temp.WriteSizedFile(folder + "/data", i * 1000 + j);
            temp.SetModified(folder + "/data", test::LocalEpoch(2020, 1 + i, 1 + j, 12));
        }
    temp.WriteFile("top/part 3/00_index.htm", "<html>my own</html>");
    const std::string top = temp / "top";
    const std::vector<std::string> options = {"-r", "--page-name", "00_index.htm"};

    const auto withShard = [&](const std::string& shard, std::vector<std::string> arguments) {
        if (!shard.empty()) arguments.insert(arguments.end(), {"--shard", shard});
        arguments.push_back(top);
        return arguments;
    };
    const ToolRun whole = RunTool(withShard("", options), temp.Path());
    const auto pagesOfOneRun = WrittenFiles(top, "00_index.htm");
    const ToolRun dryRun = RunTool(withShard("", {"--dry-run", "-r"}), temp.Path());
    // 41 folders, of which the one whose page is its owner's gets none (its page is listed).
    ASSERT_EQ(pagesOfOneRun.size(), 4u * 40 + 1);
    RemoveWrittenFiles(top, "00_index.htm");
    temp.WriteFile("top/part 3/00_index.htm", "<html>my own</html>");

    std::vector<std::unique_ptr<RunningTool>> shards;
    for (const char* shard : {"1/4", "2/4", "3/4", "4/4"})
        shards.push_back(std::make_unique<RunningTool>(withShard(shard, options), temp.Path()));
    std::string errors;
    int folders = 0;
    int failed = 0;
    for (const auto& shard : shards) {
        const ToolRun run = shard->Wait();
        failed += run.status;
        errors += test::ErrorLines(run.err).empty() ? "" : test::ErrorLines(run.err).front() + "\n";
        const int count = test::SummaryFolders(run.err);
        EXPECT_GT(count, 0) << "a shard with no folder tells nothing";
        folders += count;
    }
    EXPECT_TRUE(WrittenFiles(top, "00_index.htm") == pagesOfOneRun);
    EXPECT_EQ(folders, 40);
    EXPECT_EQ(failed, whole.status);
    EXPECT_EQ(errors, test::ErrorLines(whole.err).front() + "\n");

    // Each folder is listed by one shard; together they list what one run lists.
    std::multiset<std::string> listed;
    for (const char* shard : {"1/4", "2/4", "3/4", "4/4"}) {
        const ToolRun run = RunTool(withShard(shard, {"--dry-run", "-r"}), temp.Path());
        for (std::size_t at = 0; at < run.out.size();) {
            const std::size_t end = run.out.find('\n', at);
            listed.insert(run.out.substr(at, end - at));
            at = end + 1;
        }
    }
    std::multiset<std::string> listedByOne;
    for (std::size_t at = 0; at < dryRun.out.size();) {
        const std::size_t end = dryRun.out.find('\n', at);
        listedByOne.insert(dryRun.out.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(listed, listedByOne);
}

// The split goes by each folder's path from the FOLDER given, so machines that mount the
// shared tree in different places split it alike.
TEST(CliShards, TheSplitIsTheSameWhereverTheTreeIsMounted) {
    TempFolder temp;
    for (const char* folder : {"here/tree/a/b", "here/tree/c", "here/tree/d e/f", "here/tree/g"})
        temp.MakeFolder(folder);
    temp.MakeFolder("elsewhere/mount");
    fs::copy(temp / "here", temp / "elsewhere/mount", fs::copy_options::recursive);
    std::size_t listed = 0;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const auto folders = [&](const std::string& top) {
            std::string out = RunTool({"--dry-run", "-r", "--shard", shard, top}, temp.Path()).out;
            for (std::size_t at; (at = out.find(top)) != std::string::npos;)
                out.erase(at, top.size());
            return out;
        };
        const std::string here = folders(temp / "here/tree");
        EXPECT_EQ(here, folders(temp / "elsewhere/mount/tree")) << shard;
        listed += static_cast<std::size_t>(std::count(here.begin(), here.end(), '\n'));
    }
    EXPECT_EQ(listed, 7u);
}

// Without the options of publishing, or with their defaults given, the page is the one
// the command always wrote: the fixed lines, the proposed title, Shift-JIS.
TEST(CliPublishing, WithoutTheNewOptionsThePageIsTodaysByteForByte) {
    TempFolder temp;
    temp.MakeFolder("資料 & <1>/写真");
    temp.WriteSizedFile("資料 & <1>/メモ 😀.txt", 3000);
    temp.SetModified("資料 & <1>/メモ 😀.txt", test::LocalEpoch(2001, 11, 23, 12));
    const std::string folder = temp / "資料 & <1>";
    const LocalDateTime today = SystemClock().Now();
    const MonthNames months = SystemMonthNames();
    const std::string expected = EncodePageText(test::SavedPageText(
        test::ExpectedPage("FILE LIST of &quot" + EscapeHtml(folder) + "/&quot",
                           months[today.month - 1] + "/" + std::to_string(today.day) + "/" +
                               std::to_string(today.year),
                           test::ExpectedFolderRow("写真"),
                           test::ExpectedFileRow("メモ 😀.txt", months[10] + "/23/2001", "3KB"))));

    const std::vector<std::vector<std::string>> ways = {
        {},
        {"--page-name", "00_index.htm", "--title", "FILE LIST of &quot{path}/&quot", "--shard",
         "1/1", "--charset", "shift-jis"},
    };
    for (const std::vector<std::string>& way : ways) {
        std::vector<std::string> arguments = way;
        arguments.push_back("--stdout");
        arguments.push_back(folder);
        const ToolRun toStdout = RunTool(arguments, temp.Path());
        EXPECT_EQ(toStdout.status, 0) << toStdout.err;
        EXPECT_TRUE(toStdout.out == expected) << toStdout.out << "\n-----\n" << expected;
        arguments.erase(arguments.end() - 2);
        arguments.push_back("-q");
        ASSERT_EQ(RunTool(arguments, temp.Path()).status, 0);
        EXPECT_TRUE(ReadWholeFile(folder + "/00_index.htm") == expected);
    }
}

// Each option of publishing refuses what it cannot do with a message that says why.
TEST(CliPublishing, BadValuesAreRefusedWithAClearMessage) {
    TempFolder temp;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--page-name", ""}, "--page-name needs a file name"},
        {{"--page-name", "www/index.html"}, "is a file name in each folder, not a path"},
        {{"--page-name", "/index.html"}, "is a file name in each folder, not a path"},
        {{"--page-name", ".."}, "cannot start with \".\""},
        {{"--page-name", "."}, "cannot start with \".\""},
        {{"--page-name", ".index.html"}, "the page would be hidden"},
        {{"--page-name", "logo.gif"}, "the name of a picture beside each page"},
        {{"--page-name", "File.GIF"}, "the name of a picture beside each page"},
        {{"--page-name", "new\nline.html"}, "cannot hold a control character"},
        {{"--page-name", std::string(233, 'x')}, "is too long (at most 232 bytes)"},
        {{"--title", "{folder}"}, "--title knows {path}, {relative} and {name}, not {folder}"},
        {{"--title", "two\nlines"}, "--title is one line of HTML"},
        {{"--shard", "0/4"}, "--shard needs K/N with whole numbers 1 <= K <= N, not '0/4'"},
        {{"--shard", "5/4"}, "not '5/4'"},
        {{"--shard", "1/0"}, "not '1/0'"},
        {{"--shard", "+1/4"}, "not '+1/4'"},
        {{"--shard", "1/4/2"}, "not '1/4/2'"},
        {{"--shard", "1/99999999999"}, "not '1/99999999999'"},
        {{"--shard", "2/4", "--stdout"}, "cannot be combined with --shard"},
        {{"--watch", "--check"}, "--watch keeps written pages current"},
        {{"--watch", "--dry-run"}, "--watch keeps written pages current"},
        {{"--watch", "--stdout"}, "--watch keeps written pages current"},
        {{"--watch", "--shard", "1/2"}, "a watch sees only the changes made on its own machine"},
        {{"--charset", "latin1"}, "--charset knows shift-jis and utf-8, not 'latin1'"},
        {{"--charset", "utf-8", "--title", "caf\xe9"}, "--title is not UTF-8"},
    };
    for (const auto& [arguments, message] : cases) {
        const ToolRun run = RunTool(arguments, temp.Path());
        EXPECT_EQ(run.status, 2) << arguments[1];
        EXPECT_TRUE(Contains(run.err, message)) << run.err;
        EXPECT_TRUE(Contains(run.err, "\nUsage: tarnwick-index [OPTIONS] [FOLDER...]\n"));
    }
    EXPECT_TRUE(test::Snapshot(temp.Path()).empty());
}

}  // namespace
}  // namespace tarnwick
