/*
 * Tests the data behind the search page. ScriptString quotes names as JavaScript strings, and
 * UnescapeHtml reads escapes back. SearchNames derives the search page and part file names from
 * the page name, and LocalSeconds turns a calendar time into seconds. SearchFolderLine writes one
 * "tarnwickFolder(...)" call per folder whose arguments parse as JSON. SearchIndex keeps those
 * lines, spreads them over script parts with PartOfFolder, reports which parts changed, and drops
 * folders that are gone. Arguments and FillIndex are helpers shared by the tests.
 */
#include "search/search_data.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <map>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

struct ScriptStringCase {
    std::string text;
    bool asciiOnly;
    std::string expected;
};

TEST(ScriptString, NothingInANameLeavesTheString) {
    const std::vector<ScriptStringCase> cases = {
        {"plain.txt", false, "\"plain.txt\""},
        {"a\"b\\c", false, "\"a\\\"b\\\\c\""},
        {"x</script><script>alert(1)", false,
         "\"x\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\""},
        {"line\nbreak\r\x7f", false, "\"line\\u000abreak\\u000d\\u007f\""},
        {"sep\u2028para\u2029", false, "\"sep\\u2028para\\u2029\""},
        {"写真", false, "\"写真\""},
        {"R\xe9sum\xe9", false, "\"R\\ufffdsum\\ufffd\""},
        {"Mär", true, "\"M\\u00e4r\""},
        {"😀", true, "\"\\ud83d\\ude00\""},
    };
    for (const ScriptStringCase& c : cases)
        EXPECT_EQ(ScriptString(c.text, c.asciiOnly), c.expected) << c.text;
}

// The five named forms and hex references turn back into characters. A "&" that starts no known
// entity stays as it is.
TEST(UnescapeHtml, ReadsBackThePagesEscapes) {
    EXPECT_EQ(UnescapeHtml("a&amp;b&lt;c&gt;d&quot;e&#xA;f&#x2028;g"), "a&b<c>d\"e\nf\u2028g");
    EXPECT_EQ(UnescapeHtml("no entity & here;"), "no entity & here;");
}

struct NamesCase {
    std::string pageName;
    std::string page;
    std::string part;         // part 3 of a run in one shard
    std::string shardedPart;  // part 3 of shard 2 of 4
};

// ".search" goes before the last extension of the page name, or at the end when there is none. A
// part adds its number and ".js", and in a sharded run "<shard>of<count>." comes before the
// number. PartNumber gives -1 when the shard or count asked differs from the name's.
// ShardCountOfPart gives 1 for an unsharded part, the count for a sharded one, and 0 for the
// search page.
TEST(SearchNames, FollowThePageName) {
    const std::vector<NamesCase> cases = {
        {"00_index.htm", "00_index.search.htm", "00_index.search.3.js",
         "00_index.search.2of4.3.js"},
        {"index.html", "index.search.html", "index.search.3.js", "index.search.2of4.3.js"},
        {"index", "index.search", "index.search.3.js", "index.search.2of4.3.js"},
        {"a.b.htm", "a.b.search.htm", "a.b.search.3.js", "a.b.search.2of4.3.js"},
    };
    for (const NamesCase& c : cases) {
        const SearchNames names(c.pageName);
        EXPECT_EQ(names.page, c.page);
        EXPECT_EQ(names.PartName(3, 1, 1), c.part);
        EXPECT_EQ(names.PartName(3, 2, 4), c.shardedPart);
        for (const std::string& name : {c.page, c.part, c.shardedPart}) {
            EXPECT_TRUE(names.IsSearchFile(name)) << name;
        }
        EXPECT_FALSE(names.IsSearchFile(c.pageName));
        EXPECT_EQ(names.PartNumber(c.part, 1, 1), 3);
        EXPECT_EQ(names.PartNumber(c.shardedPart, 2, 4), 3);
        EXPECT_EQ(names.PartNumber(c.shardedPart, 1, 4), -1);
        EXPECT_EQ(names.PartNumber(c.part, 2, 4), -1);
        EXPECT_EQ(names.ShardCountOfPart(c.part), 1);
        EXPECT_EQ(names.ShardCountOfPart(c.shardedPart), 4);
        EXPECT_EQ(names.ShardCountOfPart(c.page), 0);
    }
    const SearchNames names("00_index.htm");
    // These are refused: a part number that is not digits, an empty number, another extension, "o"
    // instead of "of", and text before the base name.
    for (const char* other :
         {"00_index.search.x.js", "00_index.search..js", "00_index.search.1.txt",
          "00_index.search.2o4.1.js", "my 00_index.search.htm"})
        EXPECT_FALSE(names.IsSearchFile(other)) << other;
    // Names no run writes are parts still, of a setup that is no run's.
    for (const char* odd : {"00_index.search.1of1.0.js", "00_index.search.1of9999999.0.js"}) {
        // Both are taken as parts, but ShardCountOfPart reports more than 2^20 for them rather
        // than 1 or 9999999.
        EXPECT_TRUE(names.IsSearchFile(odd)) << odd;
        EXPECT_GT(names.ShardCountOfPart(odd), 1 << 20) << odd;
    }
}

// Whatever the page is named, the search page and its parts are other files than the
// page and its pictures, in any letter case (a volume may ignore it).
TEST(SearchNames, NeverNameThePageOrAPicture) {
    // Lowers ASCII letters only, enough to compare these ASCII names case-blind.
    const auto lowered = [](std::string name) {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return name;
    };
    // The page names are chosen to collide if derived naively: ones already containing ".search"
    // or a part's form, and ones named like a picture or its stem.
    for (const std::string pageName :
         {"00_index.htm", "INDEX.HTML", "index", "x.search.htm", "x.search", "a.search.1.js",
          "00_index.search.0.js", "logo", "file.search.gif", "folder", "p.gif"}) {
        const SearchNames names(pageName);
        // Checks the search page, the first unsharded part, and a high part of a sharded run.
        std::vector<std::string> own = {names.page, names.PartName(0, 1, 1),
                                        names.PartName(63, 12, 64)};
        for (const std::string& name : own) {
            for (const char* other : {pageName.c_str(), "logo.gif", "folder.gif", "file.gif"})
                EXPECT_NE(lowered(name), lowered(other)) << pageName;
        }
        EXPECT_FALSE(names.IsSearchFile(pageName)) << pageName;
    }
}

// Calendar fields count from 1970-01-01 with no time zone. For 2000-03-01 12:00 that is 10957 days
// to 2000, plus 31 + 29 = 11017 days, times 86400, plus 43200 = 951912000. Times before 1970 go
// negative, and 2200 needs more than 32 bits.
TEST(LocalSeconds, CountsTheDaysOfTheCalendar) {
    EXPECT_EQ(LocalSeconds({1970, 1, 1, 0, 0, 0}), 0);
    EXPECT_EQ(LocalSeconds({2000, 3, 1, 12, 0, 0}), 951912000);
    EXPECT_EQ(LocalSeconds({1969, 12, 31, 23, 59, 59}), -1);
    EXPECT_EQ(LocalSeconds({2200, 1, 1, 0, 0, 0}), 7258118400);
}

// The arguments of a folder's line, read as the browser reads them (they are JSON).
QJsonArray Arguments(const std::string& line) {
    const std::string head = "tarnwickFolder(";
    EXPECT_EQ(line.substr(0, head.size()), head);
    EXPECT_EQ(line.substr(line.size() - 3), ");\n");
    // What lies between "tarnwickFolder(" and the closing ");\n" is a comma-separated argument
    // list. Wrapping it in brackets lets it parse as one JSON array.
    const std::string inner = line.substr(head.size(), line.size() - head.size() - 3);
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString("[" + inner + "]"), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    return document.array();
}

struct EntryCase {
    std::string name;
    std::string href;   // as the page links it
    std::string shown;  // "" when the href reads as the shown text
};

// The line's arguments are the folder's href, its shown path or 0, and a flat list of three values
// per file: name, seconds and length. A name is a plain href string when the href reads as the
// shown text, else an [href, shown] pair. Unlike the page, "&", "<" and quotes stay unescaped in
// the href, as JSON carries them.
TEST(SearchFolderLine, HoldsEachFileAsThePageLinksAndShowsIt) {
    const std::vector<EntryCase> cases = {
        {"plain.txt", "plain.txt", ""},
        {"50% #1?.txt", "50%25 %231%3F.txt", ""},
        {" lead.txt", "%20lead.txt", ""},
        {"a&b<c>\"d'.txt", "a&b<c>\"d'.txt", ""},
        {"new\nline", "new%0Aline", ""},
        {"sep\u2028.txt", "sep\u2028.txt", ""},
        {"R\xe9sum\xe9.txt", "R%E9sum%E9.txt", "R\ufffdsum\ufffd.txt"},
        {"写真.txt", "写真.txt", ""},
        {"it's (1) Ünï.txt", "it's (1) Ünï.txt", ""},
        {"\u0085next", "%C2%85next", ""},
        {"c|", "c%7C", ""},
        {"tab\tin", "tab%09in", ""},
        {"trail ", "trail%20", ""},
    };
    // File i gets second i and length i + 1, so each triple can be matched to its case.
    std::vector<SearchFile> files;
    for (std::size_t i = 0; i < cases.size(); ++i)
        files.push_back({cases[i].name,
                         {2000, 3, 1, 12, 0, static_cast<int>(i)},
                         static_cast<std::int64_t>(i + 1)});
    const std::string line = SearchFolderLine("/", files);
    // Raw "</" and U+2028 must not appear anywhere in the script line, even though hrefs hold "<".
    EXPECT_EQ(line.find("</"), std::string::npos);
    EXPECT_EQ(line.find("\u2028"), std::string::npos);
    const QJsonArray arguments = Arguments(line);
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[0].toString(), "");
    EXPECT_EQ(arguments[1].toInt(-1), 0);  // the top reads as "/"
    const QJsonArray entries = arguments[2].toArray();
    ASSERT_EQ(entries.size(), static_cast<qsizetype>(cases.size() * 3));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QJsonValue name = entries[static_cast<qsizetype>(i * 3)];
        SCOPED_TRACE(cases[i].name);
        if (cases[i].shown.empty()) {
            EXPECT_EQ(name.toString().toStdString(), cases[i].href);
        } else {
            EXPECT_EQ(name.toArray()[0].toString().toStdString(), cases[i].href);
            EXPECT_EQ(name.toArray()[1].toString().toStdString(), cases[i].shown);
        }
        EXPECT_EQ(entries[static_cast<qsizetype>(i * 3 + 1)].toDouble(), 951912000.0 + i);
        EXPECT_EQ(entries[static_cast<qsizetype>(i * 3 + 2)].toInt(), static_cast<int>(i + 1));
    }
}

// A folder's href has the leading slash dropped and a trailing slash added. Its shown path is 0
// when the href reads as the path itself, and otherwise it is the path as the pages show it.
TEST(SearchFolderLine, NamesTheFolderByItsHrefAndItsShownPath) {
    struct FolderCase {
        std::string relative;
        std::string href;
        QJsonValue shown;
    };
    const std::vector<FolderCase> cases = {
        {"/a b/写真", "a b/写真/", QJsonValue(0)},
        {"/x</script>'\"q", "x</script>'\"q/", QJsonValue(0)},
        {"/#1 50%", "%231 50%25/", QJsonValue(0)},
        // Not UTF-8: shown as its Shift-JIS characters where it reads as such, as the
        // pages show it, else with U+FFFD.
        {"/caf\xe9s/in", "caf%E9s/in/", QJsonValue(QStringLiteral("/caf\u99f8/in"))},
        {"/caf\xe9/in", "caf%E9/in/", QJsonValue(QStringLiteral("/caf\ufffd/in"))},
    };
    for (const FolderCase& c : cases) {
        const QJsonArray arguments = Arguments(SearchFolderLine(c.relative, {}));
        EXPECT_EQ(arguments[0].toString().toStdString(), c.href) << c.relative;
        EXPECT_EQ(arguments[1], c.shown) << c.relative;
    }
}

// A tree of `folders` folders with `each` files each, as lines of the index.
void FillIndex(SearchIndex& index, int folders, std::size_t each) {
    for (int i = 0; i < folders; ++i) {
        const std::string relative = i == 0 ? "/" : "/folder " + std::to_string(i);
        index.SetFolder(relative, SearchFolderLine(relative, {}), each);
    }
}

TEST(SearchIndex, SpreadsTheFoldersOverPartsByTheirNumberOfFiles) {
    // 20 folders of 10 files, 200 in all, fit one part, while 100,000 files give five.
    SearchIndex small;
    FillIndex(small, 20, 10);
    EXPECT_EQ(small.PartCount(), 1);

    SearchIndex large;
    FillIndex(large, 100, 1000);  // 100,000 files
    const int parts = large.PartCount();
    EXPECT_EQ(parts, 5);
    // Every folder lies in exactly one part, and each part holds some.
    int lines = 0;
    for (int part = 0; part < parts; ++part) {
        const std::string text = large.PartText(part, 1);
        EXPECT_TRUE(IsSearchPartHead(text));
        // Only part 0 carries the tarnwickParts call that names the part count.
        EXPECT_EQ(text.find("tarnwickParts(1,5);\n") != std::string::npos, part == 0) << part;
        int here = 0;
        for (std::size_t at = text.find("tarnwickFolder("); at != std::string::npos;
             at = text.find("tarnwickFolder(", at + 1))
            ++here;
        EXPECT_GT(here, 0) << part;
        lines += here;
    }
    EXPECT_EQ(lines, 100);
    // On a first fill, all five parts count as changed.
    EXPECT_EQ(large.TakeChangedParts().size(), 5u);
}

// Folders whose paths differ only at their ends, as most do, spread evenly over any
// number of parts: each part holds between half and twice its share.
TEST(SearchIndex, FoldersSpreadEvenlyOverAnyNumberOfParts) {
    // With 100 folders per part on average, every part must get between 51 and 199, for short
    // names and for ones under a long shared prefix.
    for (const int count : {2, 3, 4, 8, 16, 50, 64}) {
        for (const char* prefix : {"/many ", "/2024/photos/set "}) {
            std::vector<int> held(static_cast<std::size_t>(count));
            const int folders = 100 * count;
            for (int i = 0; i < folders; ++i) {
                const int part = PartOfFolder(prefix + std::to_string(i), count);
                ASSERT_GE(part, 0);
                ASSERT_LT(part, count);
                ++held[static_cast<std::size_t>(part)];
            }
            for (const int each : held) {
                EXPECT_GT(each, 50) << prefix << " in " << count << " parts";
                EXPECT_LT(each, 200) << prefix << " in " << count << " parts";
            }
        }
    }
}

TEST(SearchIndex, RewritesOnlyThePartsOfChangedFolders) {
    SearchIndex index;
    FillIndex(index, 100, 1000);
    const int parts = index.PartCount();
    index.TakeChangedParts();

    // Setting the same lines again marks no part changed.
    FillIndex(index, 100, 1000);  // the same again
    EXPECT_TRUE(index.TakeChangedParts().empty());

    const std::string changed = "/folder 7";
    index.SetFolder(changed, SearchFolderLine(changed, {{"new.txt", {}, 1}}), 1);
    // Replacing one folder's line marks only the part PartOfFolder puts it in.
    EXPECT_EQ(index.TakeChangedParts(), std::set<int>{PartOfFolder(changed, parts)});
    EXPECT_NE(index.PartText(PartOfFolder(changed, parts), 1).find("new.txt"), std::string::npos);

    // More files later do not move the folders between parts.
    FillIndex(index, 100, 100000);
    // The part count found earlier is kept though the file total grows a hundredfold.
    EXPECT_EQ(index.PartCount(), parts);
}

TEST(SearchIndex, ForgetsTheFoldersThatWent) {
    SearchIndex index;
    for (const char* relative : {"/", "/a", "/a/b", "/a/b/c", "/ab", "/d", "/d/e"})
        index.SetFolder(relative, SearchFolderLine(relative, {}), 1);
    index.PartCount();
    index.TakeChangedParts();
    const auto all = [&] {
        std::string text;
        for (int part = 0; part < index.PartCount(); ++part) text += index.PartText(part, 1);
        return text;
    };

    // Removes "/a", "/a/b" and "/a/b/c", but not "/ab", whose path only shares the letters.
    index.RemoveFolderAndBelow("/a");
    // Hrefs have no leading slash, so "\"a/" would match the start of any href under a.
    EXPECT_EQ(all().find("\"a/"), std::string::npos);
    EXPECT_NE(all().find("\"ab/\""), std::string::npos);
    EXPECT_FALSE(index.TakeChangedParts().empty());

    // Among the top's subfolders only "ab" stays. So "/d" and "/d/e" go, while "/" itself and
    // "/ab" remain.
    index.KeepOnlySubfolders("/", {"ab"});
    EXPECT_EQ(all().find("\"d/"), std::string::npos);
    EXPECT_NE(all().find("\"ab/\""), std::string::npos);
    // The top folder's line begins with an empty href.
    EXPECT_NE(all().find("(\"\","), std::string::npos);  // the top itself stays
}

// A long watch replaces the same folders' lines again and again: the lines it holds must
// stay whole after their old bytes are given back, and a line larger than any block of
// memory fits too.
TEST(SearchIndex, KeepsEveryLineWholeThroughManyChanges) {
    // Sixty rounds rewrite ten folders of 1000 files each. Only round 59's lines must remain, and
    // a single 600,000-file line is added on top.
    SearchIndex index;
    const auto lineOf = [](const std::string& relative, int round, std::size_t files) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < files; ++i)
            names.push_back("round " + std::to_string(round) + " file " + std::to_string(i));
        std::vector<SearchFile> entries;
        for (const std::string& name : names) entries.push_back({name, {}, 1});
        return SearchFolderLine(relative, entries);
    };
    std::map<std::string, std::string> expected;
    for (int round = 0; round < 60; ++round)
        for (int i = 0; i < 10; ++i) {
            const std::string relative = "/folder " + std::to_string(i);
            expected[relative] = lineOf(relative, round, 1000);  // about 30 KB each
            index.SetFolder(relative, expected[relative], 1000);
        }
    const std::string huge = "/huge";
    expected[huge] = lineOf(huge, 0, 600000);  // larger than a block
    index.SetFolder(huge, expected[huge], 600000);

    std::string all;
    for (int part = 0; part < index.PartCount(); ++part) all += index.PartText(part, 1);
    for (const auto& [relative, line] : expected)
        EXPECT_NE(all.find(line), std::string::npos) << relative;
    // No line of an earlier round may linger, for example round 58's.
    EXPECT_EQ(all.find("round 58 file"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
