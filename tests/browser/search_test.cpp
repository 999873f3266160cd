// The search page and the ordering scripts tried where they run: a tree of awkward names
// gets its pages, its search page and its index from tarnwick-index -r --search
// --sortable, and headless Chromium (search_pages.py) searches it from file://, or from
// nginx serving the tree as a subfolder of a site: every file by its name, landing on it
// by its result's link, its folder, date and size as its page has them; a folder path;
// the width, composition, case and wildcard rules; the results and each page's tables
// ordered by each column; and no name that tries runs as script.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QProcess>

#include "tests/cli/tool_run.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

const std::string kTop = "公開 & <木>";

const std::vector<std::string> kFolders = {
    "写真 2024",
    "写真 2024/😀 深い & 遠い",
    " blank ends ",
    "caf\xe9s",      // not UTF-8
    "#1 50% ?:\\x",  // a fragment, an escape, a query, a scheme, a backslash
    "x<",            // with the next, a path that holds "</script>" and quotes
    "x</script>'\"q",
    "x</script><script>tarnwickInjected=1<",
    "x</script><script>tarnwickInjected=1</script>",
    "order",
};
const std::vector<std::string> kFiles = {
    "メモ ～¥−.txt",
    "😀 emoji.txt",
    "& < > \" ' # % ? :.txt",
    "back\\slash.txt",
    " lead.txt",
    "trail.txt ",
    "in  ner.txt",
    "no\u00a0break.txt",
    "R\xe9sum\xe9.txt",
    "line\u2028sep.txt",
    "データ full.txt",
    "ﾃﾞｰﾀ half.txt",
    "テ\u3099ータ combining.txt",
    "Data CASE.txt",
    "写真 2024/写真.txt",
    "写真 2024/😀 深い & 遠い/最後 ～.txt",
    "写真 2024/😀 深い & 遠い/\"quoted\" 'too'.txt",
    " blank ends / x .txt",
    "caf\xe9s/menu.txt",
    "#1 50% ?:\\x/in.txt",
    "x</script>'\"q/inside.txt",
    "x</script><script>tarnwickInjected=1</script>/script.txt",
    "<img src=x onerror=tarnwickInjected=1>.txt",
    "\");tarnwickInjected=1;(\".txt",
    "');tarnwickInjected=1;('.txt",
};

// The files ordered by the browser: their sizes and dates read in another order as
// text than by value ("1KB" "49KB" "9KB"; "Dec/1/2001" "Jan/5/2020" "Mar/9/1999").
struct OrderedFile {
    std::string name;
    std::int64_t size;
    int year, month, day;
};
const std::vector<OrderedFile> kOrdered = {
    {"order/order-a.txt", 9000, 2001, 12, 1},
    {"order/order-b.txt", 10, 2020, 1, 5},
    {"order/order-c.txt", 50000, 1999, 3, 9},
};

void SetDate(const std::string& path, int year, int month, int day) {
    struct tm date = {};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_hour = 12;
    date.tm_isdst = -1;
    const struct timespec times[2] = {{mktime(&date), 0}, {mktime(&date), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct Publishing {
    std::string name;
    std::vector<std::string> options = {};
    std::string pageName = "00_index.htm";
    bool fromAWebServer = false;  // else from file://
};

void PrintTo(const Publishing& publishing, std::ostream* out) {
    *out << publishing.name;
}

class SearchInTheBrowser : public testing::TestWithParam<Publishing> {
protected:
    SearchInTheBrowser() : top_(root_ / kTop) {
        root_.MakeFolder(kTop);
        for (const std::string& folder : kFolders) root_.MakeFolder(kTop + "/" + folder);
        for (const std::string& file : kFiles)
            root_.WriteFile(kTop + "/" + file, "The file " + file + "\n");
        for (const OrderedFile& file : kOrdered) {
            root_.WriteSizedFile(kTop + "/" + file.name, file.size);
            SetDate(top_ + "/" + file.name, file.year, file.month, file.day);
        }
    }

    test::TempFolder root_;
    std::string top_;
};

TEST_P(SearchInTheBrowser, FindsEveryFileAndOrdersByEachColumn) {
    std::vector<std::string> arguments = GetParam().options;
    for (const char* argument : {"-q", "-r", "--search", "--sortable"})
        arguments.push_back(argument);
    arguments.push_back(top_);
    const test::ToolRun run = test::RunTool(arguments, root_.Path());
    ASSERT_EQ(run.status, 0) << run.err;

    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    QStringList checks = {TARNWICK_SEARCH_PAGES, QString::fromStdString(top_), "--page-name",
                          QString::fromStdString(GetParam().pageName)};
    if (GetParam().fromAWebServer) checks << "--site" << QString::fromStdString(root_.Path());
    checker.start(TARNWICK_BROWSER_PYTHON, checks);
    ASSERT_TRUE(checker.waitForStarted()) << checker.errorString().toStdString();
    if (!checker.waitForFinished(600000)) {
        checker.kill();
        checker.waitForFinished();
        FAIL() << "the browser's checks did not end: " << checker.readAll().toStdString();
    }
    const std::string report = checker.readAll().toStdString();
    std::printf("%s", report.c_str());
    EXPECT_EQ(checker.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(checker.exitCode(), 0) << "the browser found the faults above";
}

INSTANTIATE_TEST_SUITE_P(
    Publishings, SearchInTheBrowser,
    testing::Values(Publishing{.name = "ShiftJis"},
                    Publishing{.name = "Utf8IndexHtml",
                               .options = {"--charset", "utf-8", "--page-name", "index.html"},
                               .pageName = "index.html"},
                    Publishing{.name = "ShiftJisFromAWebServer", .fromAWebServer = true}),
    [](const testing::TestParamInfo<Publishing>& info) { return info.param.name; });

}  // namespace
}  // namespace tarnwick
