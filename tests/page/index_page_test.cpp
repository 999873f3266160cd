#include "page/index_page.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file_facts_posix.h"
#include "tests/support/expected_page.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

// Count is const, so countCalls is mutable to let a test see how often the builder asks for the
// size. At goes through vector::at, so an index past the end throws std::out_of_range instead of
// reading garbage.
class Names : public NameList {
public:
    Names(std::vector<std::string> names = {}) : names_(std::move(names)) {}
    int Count() const override {
        ++countCalls;
        return static_cast<int>(names_.size());
    }
    std::string At(int index) const override { return names_.at(index); }
    mutable int countCalls = 0;

private:
    std::vector<std::string> names_;
};

// Each view is copied into an owned string, so the recorded lines stay valid whatever becomes of
// the buffer the builder passed.
class Lines : public LineSink {
public:
    void Append(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// Every call gives the same moment, so the "Last Update" line of each page can be predicted.
class FixedClock : public Clock {
public:
    explicit FixedClock(LocalDateTime now) : now_(now) {}
    LocalDateTime Now() const override { return now_; }

private:
    LocalDateTime now_;
};

// Hour, minute and second default to zero, so Date(2001, 1, 1) is midnight.
constexpr LocalDateTime Date(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0) {
    return LocalDateTime{year, month, day, hour, minute, second};
}

// Dates and lengths by name; a name it does not know has neither. It notes each lookup
// with the number of lines the sink held at that moment.
class FakeFacts : public FileFacts {
public:
    // The facts keep a reference to the sink to log its size at each lookup. The sink must outlive
    // them, which the fixture ensures by declaring sink_ before facts_.
    explicit FakeFacts(const Lines& sink) : sink_(sink) {}
    // A later Add for the same name replaces the earlier facts, which the loop tests use to reuse
    // the single name "f".
    void Add(const std::string& name, LocalDateTime date, std::int64_t length) {
        facts_[name] = {date, length};
    }
    // A name never added gives no date. The builder then throws EConvertError, as
    // AFileWithoutADateStopsThePageAfterItsLinkRow shows.
    std::optional<LocalDateTime> LastWrite(const std::string& name) override {
        log.push_back("date " + name + " @" + std::to_string(sink_.lines.size()));
        const auto it = facts_.find(name);
        if (it == facts_.end()) return std::nullopt;
        return it->second.first;
    }
    // A name never added has length -1, which the size test shows as "1KB".
    std::int64_t Length(const std::string& name) override {
        log.push_back("length " + name + " @" + std::to_string(sink_.lines.size()));
        const auto it = facts_.find(name);
        return it == facts_.end() ? -1 : it->second.second;
    }
    // When false, the builder must not call Expect.
    // ALargeFoldersFileNamesAreExpectedBeforeTheirRows checks this by the unchanged size of
    // expected.
    bool LooksUpAhead() const override { return looksUpAhead; }
    void Expect(std::vector<std::string> names) override { expected.push_back(std::move(names)); }
    std::vector<std::string> log;
    std::vector<std::vector<std::string>> expected;
    bool looksUpAhead = true;

private:
    const Lines& sink_;
    std::map<std::string, std::pair<LocalDateTime, std::int64_t>> facts_;
};

// Build does not clear sink_ or the log, so a second Build in one test returns the first page's
// lines followed by its own. Tests that loop clear sink_.lines first.
class PageIndex : public ::testing::Test {
protected:
    std::vector<std::string> Build(std::string_view title, const Names& folders,
                                   const Names& files) {
        BuildIndexPage(title, folders, files, sink_, PagePlatform{facts_, clock_, months_});
        return sink_.lines;
    }

    Lines sink_;
    FakeFacts facts_{sink_};
    // This moment shows as "Nov/23/2001" in the Last Update line.
    FixedClock clock_{LocalDateTime{2001, 11, 23, 14, 5, 0}};
    // months_ is a copy held by the fixture, so a test may overwrite entries before calling Build.
    MonthNames months_ = FallbackMonthNames();
};

TEST_F(PageIndex, APageWithOneFolderAndOneFileLineByLine) {
    // 3000 bytes show as 3000 / 1024 + 1 = 3KB.
    facts_.Add("README.TXT", Date(1998, 1, 5, 12, 34, 56), 3000);
    const std::string title = "FILE LIST of &quotC:\\DOCS\\&quot";
    // The title holds "&quot" without a semicolon. It is passed as is, since the title is not
    // escaped.
    EXPECT_EQ(Build(title, Names({"IMAGES"}), Names({"README.TXT"})),
              test::ExpectedPage(title, "Nov/23/2001", test::ExpectedFolderRow("IMAGES"),
                                 test::ExpectedFileRow("README.TXT", "Jan/5/1998", "3KB")));
    // The date is asked after the link line's row reached "    </td>", the length
    // after the date's lines.
    EXPECT_EQ(facts_.log,
              (std::vector<std::string>{"date README.TXT @43", "length README.TXT @45"}));
}

// The file names of a large folder are told to the facts before the first file row, so
// they can be looked up at once; a small folder's are asked for one by one.
TEST_F(PageIndex, ALargeFoldersFileNamesAreExpectedBeforeTheirRows) {
    // Exactly NamesWorthExpecting names, each with facts, so the second Build reaches the size at
    // which names are handed over ahead.
    std::vector<std::string> many;
    for (int i = 0; i < FileFacts::NamesWorthExpecting; ++i) {
        many.push_back("file " + std::to_string(i));
        facts_.Add(many.back(), Date(2001, 1, 1), i);
    }
    facts_.Add("one.txt", Date(2001, 1, 1), 1);
    Build("", Names({"IMAGES"}), Names({"one.txt"}));
    // A single file name is below that size, so Expect is never called.
    EXPECT_TRUE(facts_.expected.empty());
    Build("", Names({"IMAGES"}), Names(many));
    ASSERT_EQ(facts_.expected.size(), 1u);
    EXPECT_EQ(facts_.expected[0], many);
    // The first Build logs one date and one length for one.txt, and the second logs two per name.
    // Handing the names over in advance does not replace the per-file lookups.
    EXPECT_EQ(facts_.log.size(), 2 + 2 * many.size()) << "each file's date and length asked still";
    // Facts that would not use them are spared the copy of the names.
    facts_.looksUpAhead = false;
    Build("", Names({"IMAGES"}), Names(many));
    EXPECT_EQ(facts_.expected.size(), 1u);
}

// With no rows, the page is the same fixed 43 lines.
TEST_F(PageIndex, EmptyListsGiveTheFortyThreeFixedLines) {
    EXPECT_EQ(Build("", Names(), Names()), test::ExpectedPage("", "Nov/23/2001"));
}

TEST_F(PageIndex, EachFolderAddsSevenLinesAndEachFileNine) {
    for (const std::string name : {"a", "b", "c"}) facts_.Add(name, Date(2000, 2, 29), 1);
    struct Case {
        std::vector<std::string> folders, files;
    };
    const Case cases[] = {
        {{"x"}, {}}, {{}, {"a"}}, {{"x", "y", "z"}, {"a", "b"}}, {{"x", "x"}, {"c", "c", "c"}}};
    for (const Case& c : cases) {
        sink_.lines.clear();
        const Names folders(c.folders), files(c.files);
        // For example, three folders and two files give 43 + 21 + 18 = 82 lines.
        const std::size_t expected = 43 + 7 * c.folders.size() + 9 * c.files.size();
        EXPECT_EQ(Build("t", folders, files).size(), expected);
        // The count is asked again before every row and once more at the end.
        EXPECT_EQ(folders.countCalls, static_cast<int>(c.folders.size()) + 1);
        EXPECT_EQ(files.countCalls, static_cast<int>(c.files.size()) + 1);
    }
    // A name given twice gives two identical rows.
    EXPECT_TRUE(
        std::equal(sink_.lines.begin() + 46, sink_.lines.begin() + 55, sink_.lines.begin() + 55));
}

// A size is length / 1024 + 1 with integer division. So 1023 gives 1KB, and 1024 gives 2KB. For -1
// the division truncates toward zero, so it also gives 1KB. 5,000,000,000,000 bytes give
// 4,882,812,500 + 1, a count beyond 32 bits.
TEST_F(PageIndex, SizesAreWholeKilobyteBlocksPlusOne) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "1KB"},
        {1023, "1KB"},
        {1024, "2KB"},
        {1025, "2KB"},
        {2047, "2KB"},
        {2048, "3KB"},
        {-1, "1KB"},
        {3000, "3KB"},
        {(2LL << 30) - 1, "2097152KB"},
        {3LL << 30, "3145729KB"},
        {5'000'000'000'000LL, "4882812501KB"},
    };
    for (const auto& [length, shown] : cases) {
        sink_.lines.clear();
        facts_.Add("f", Date(2010, 6, 1), length);
        Build("t", Names(), Names({"f"}));
        EXPECT_EQ(sink_.lines.at(38), "    <td><font size=\"2\">" + shown + "</font>") << length;
    }
}

TEST_F(PageIndex, DatesUseTheGivenMonthNames) {
    // The fixture hands months_ to the builder at Build time, so these names replace the English
    // ones for this page.
    for (int month = 0; month < 12; ++month) months_[month] = std::to_string(month + 1) + "月";
    facts_.Add("a", Date(2107, 12, 31, 23, 59, 58), 0);
    facts_.Add("b", Date(1980, 1, 1), 0);
    // A year below 1000 is padded to four digits, so 987 shows as "0987".
    clock_ = FixedClock(LocalDateTime{987, 3, 4, 0, 0, 0});
    Build("t", Names(), Names({"a", "b"}));
    EXPECT_EQ(sink_.lines.at(10),
              "<center><font size=\"2\"><i>Last Update 3月/4/0987</i></font></center>");
    EXPECT_EQ(sink_.lines.at(36), "    <td><font size=\"2\">12月/31/2107</font>");
    // The second file's date is nine lines after the first's, at 36 + 9.
    EXPECT_EQ(sink_.lines.at(45), "    <td><font size=\"2\">1月/1/1980</font>");
}

TEST_F(PageIndex, AFileWithoutADateStopsThePageAfterItsLinkRow) {
    facts_.Add("first.txt", Date(2001, 1, 1), 10);
    facts_.Add("after.txt", Date(2001, 1, 1), 10);
    try {
        Build("t", Names({"sub"}), Names({"first.txt", "missing.txt", "after.txt"}));
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), DateConversionMessage);
    }
    // That is 52 lines: 32 fixed lines, the folder row (7), first.txt's whole row (9), and the
    // four lines of missing.txt up to its closing "</td>".
    ASSERT_EQ(sink_.lines.size(), 32u + 7 + 9 + 4);
    // 32 + 7 + 9 = 48 is missing.txt's "<tr>", 49 its image, and 50 its link.
    EXPECT_EQ(sink_.lines.at(50),
              "      <a href=\"missing.txt\"><font size=\"2\">missing.txt</font></a>");
    EXPECT_EQ(sink_.lines.back(), "    </td>");
    // The length of missing.txt and everything about after.txt is never asked.
    EXPECT_EQ(facts_.log.back(), "date missing.txt @52") << "nothing after the failed date";
}

TEST_F(PageIndex, DatesOfAnyYearAreShown) {
    const std::pair<LocalDateTime, std::string> cases[] = {
        {Date(1970, 1, 1), "Jan/1/1970"},   {Date(1979, 12, 31), "Dec/31/1979"},
        {Date(2108, 1, 1), "Jan/1/2108"},   {Date(2200, 7, 4), "Jul/4/2200"},
        {Date(12345, 3, 9), "Mar/9/12345"}, {Date(987, 3, 4), "Mar/4/0987"},
    };
    // Years above 9999 print all their digits, and years below 1000 are padded to four.
    for (const auto& [date, shown] : cases) {
        sink_.lines.clear();
        facts_.Add("f", date, 0);
        Build("t", Names(), Names({"f"}));
        EXPECT_EQ(sink_.lines.at(36), "    <td><font size=\"2\">" + shown + "</font>") << shown;
    }
}

TEST_F(PageIndex, NamesAreEscapedAndTheTitleIsNot) {
    facts_.Add("50% <off>?.txt", Date(2001, 1, 1), 0);
    const std::string title = "<b>R&D</b> \"docs\"";
    // The empty folder name still gets a row, and its link is just the slash and page name.
    Build(title, Names({"R&D #1", ""}), Names({"50% <off>?.txt"}));
    // The title goes into the title and heading lines byte for byte, tags and quotes included.
    EXPECT_EQ(sink_.lines.at(4), "<title>" + title + "</title>");
    EXPECT_EQ(sink_.lines.at(9), "<center><h3>" + title + "</h3></center><p>");
    // A folder link is the href-escaped name, then "/00_index.htm". So "#" becomes "%23", while
    // "&" becomes "&amp;" in both link and text.
    EXPECT_EQ(sink_.lines.at(24),
              "      <a href=\"R&amp;D %231/00_index.htm\"><font size=\"2\">R&amp;D #1</font></a>");
    EXPECT_EQ(sink_.lines.at(31), "      <a href=\"/00_index.htm\"><font size=\"2\"></font></a>");
    EXPECT_EQ(sink_.lines.at(48),
              "      <a href=\"50%25 &lt;off&gt;%3F.txt\"><font size=\"2\">50% &lt;off&gt;?.txt"
              "</font></a>");
}

// The generator over a real folder: dates and sizes come from the files themselves.
TEST_F(PageIndex, RealFilesShowTheirDatesAndSizes) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // TZ is set to UTC above so the file times below read as the dates in their comments.
    test::TempFolder folder;
    // 3 << 30 bytes give 3145728 + 1 = 3145729KB.
    folder.WriteSizedFile("big.iso", 3LL << 30);
    folder.SetModified("big.iso", 884003696);  // 5 January 1998
    // Exactly 1024 bytes give 1024 / 1024 + 1 = 2KB.
    folder.WriteFile("日本語 & more.txt", std::string(1024, 'x'));
    folder.SetModified("日本語 & more.txt", 1006473600);  // 23 November 2001
    folder.MakeFolder("sub");
    FolderFileFacts facts(folder.Path());
    Lines sink;
    // "sub" is a folder listed as a file. It gets no date, so the page stops after its link row,
    // as with a missing file, and the test expects the throw.
    const Names files({"big.iso", "日本語 & more.txt", "sub"});
    EXPECT_THROW(BuildIndexPage("t", Names(), files, sink, PagePlatform{facts, clock_, months_}),
                 EConvertError);
    const std::vector<std::string> rows(sink.lines.begin() + 32, sink.lines.end());
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "  <tr>",
                        "    <td><img src=\"file.gif\" alt=\"file\">",
                        "      <a href=\"big.iso\"><font size=\"2\">big.iso</font></a>",
                        "    </td>",
                        "    <td><font size=\"2\">Jan/5/1998</font>",
                        "    </td>",
                        "    <td><font size=\"2\">3145729KB</font>",
                        "    </td>",
                        "  </tr>",
                        "  <tr>",
                        "    <td><img src=\"file.gif\" alt=\"file\">",
                        "      <a href=\"日本語 &amp; more.txt\"><font size=\"2\">日本語 &amp; "
                        "more.txt</font></a>",
                        "    </td>",
                        "    <td><font size=\"2\">Nov/23/2001</font>",
                        "    </td>",
                        "    <td><font size=\"2\">2KB</font>",
                        "    </td>",
                        "  </tr>",
                        "  <tr>",
                        "    <td><img src=\"file.gif\" alt=\"file\">",
                        "      <a href=\"sub\"><font size=\"2\">sub</font></a>",
                        "    </td>",
                    }));
}

// A folder standing where a subfolder's page would go can never become that page, and a
// server would answer a link to it with that folder's own page: the row links the
// subfolder itself. A link of that name (which a page may replace) and a plain subfolder
// keep the usual link.
TEST_F(PageIndex, ASubfolderWhosePagePlaceIsAFolderIsLinkedItself) {
    test::TempFolder folder;
    // The place of web's page is taken by a folder, so web's link is "web/".
    folder.MakeFolder("web/00_index.htm");
    folder.MakeFolder("linked/target");
    // linked's page place is a symbolic link to a folder, and it keeps the usual page link.
    ASSERT_EQ(::symlink("target", (folder / "linked/00_index.htm").c_str()), 0);
    // This folder only blocks the page place when the page is named index.html, as the second form
    // shows.
    folder.MakeFolder("docs/index.html");
    FolderFileFacts facts(folder.Path());
    const Names folders({"web", "linked", "docs", "missing"});
    // This collects the row links, which are the lines starting with six blanks and "<a href=\""
    // (15 characters). It takes the text up to the next quote. The Upper Folder link has two
    // leading blanks and is left out.
    const auto links = [&](const PageForm& form) {
        Lines sink;
        BuildIndexPage("t", folders, Names(), sink, PagePlatform{facts, clock_, months_}, form);
        std::vector<std::string> hrefs;
        for (const std::string& line : sink.lines)
            if (line.rfind("      <a href=\"", 0) == 0)
                hrefs.push_back(line.substr(15, line.find('"', 15) - 15));
        return hrefs;
    };
    // "missing" does not exist in the folder, yet it gets the usual page link.
    EXPECT_EQ(links({}), (std::vector<std::string>{"web/", "linked/00_index.htm",
                                                   "docs/00_index.htm", "missing/00_index.htm"}));
    PageForm indexHtml;
    indexHtml.pageName = "index.html";
    indexHtml.charset = "utf-8";
    EXPECT_EQ(links(indexHtml), (std::vector<std::string>{"web/index.html", "linked/index.html",
                                                          "docs/", "missing/index.html"}));

    // In the folder named like the page, "Upper Folder" would land on its own page: it
    // links the folder above.
    const auto upper = [&](const std::string& path) {
        FolderFileFacts inner(path);
        Lines sink;
        BuildIndexPage("t", Names(), Names(), sink, PagePlatform{inner, clock_, months_});
        return sink.lines.at(14);
    };
    EXPECT_EQ(upper(folder / "web/00_index.htm"),
              "  <a href=\"../\"><font size=\"3\">Upper Folder</font></a>");
    // docs is not named like the page, so its Upper Folder link goes to the parent's page as
    // usual.
    EXPECT_EQ(upper(folder / "docs"),
              "  <a href=\"../00_index.htm\"><font size=\"3\">Upper Folder</font></a>");
}

}  // namespace
}  // namespace tarnwick
