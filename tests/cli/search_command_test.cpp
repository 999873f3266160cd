// tarnwick-index --search and --sortable: the search files written beside the top page
// under the pages' rules, the one line each option adds to a page, and the index kept
// current by later runs, shards and --watch.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/tool_run.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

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

ino_t InodeOf(const std::string& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return facts.st_ino;
}

// The lines of the search parts of a top folder that list folders.
std::set<std::string> FolderLines(const std::vector<std::string>& parts) {
    std::set<std::string> lines;
    for (const std::string& part : parts) {
        const std::string text = ReadWholeFile(part);
        for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            if (text.compare(at, 15, "tarnwickFolder(") == 0)
                lines.insert(text.substr(at, end - at));
        }
    }
    return lines;
}

// The page without the lines that hold `mark`.
std::string WithoutLinesHolding(const std::string& page, const std::string& mark) {
    std::string kept;
    for (std::size_t at = 0, end; at < page.size(); at = end + 1) {
        end = page.find('\n', at);
        if (end == std::string::npos) end = page.size();
        const std::string line = page.substr(at, end - at + 1);
        if (!Contains(line, mark)) kept += line;
    }
    return kept;
}

class CliSearch : public testing::Test {
protected:
    CliSearch() : top_(temp_ / "tree") {
        for (const char* folder : {"tree", "tree/a", "tree/a/b", "tree/c d"})
            temp_.MakeFolder(folder);
        for (const char* file :
             {"tree/top.txt", "tree/a/one.txt", "tree/a/b/two.txt", "tree/c d/3.txt"})
            temp_.WriteFile(file, "x");
    }
    std::string Part(int part = 0) const {
        return top_ + "/00_index.search." + std::to_string(part) + ".js";
    }
    std::string SearchPage() const { return top_ + "/00_index.search.htm"; }

    TempFolder temp_;
    std::string top_;
};

TEST_F(CliSearch, EachPageGetsOneLinePerOptionAndNothingElseChanges) {
    TempFolder plain;
    plain.MakeFolder("tree");
    ToolRun run = RunTool({"-q", "-r", top_}, temp_.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> pages = {"", "/a", "/a/b", "/c d"};
    std::vector<std::string> before;
    for (const std::string& folder : pages)
        before.push_back(ReadWholeFile(top_ + folder + "/00_index.htm"));

    run = RunTool({"-q", "-r", "--search", "--sortable", top_}, temp_.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i]);
        const std::string page = ReadWholeFile(top_ + pages[i] + "/00_index.htm");
        const std::string up = i == 0 ? "" : i == 2 ? "../../" : "../";
        EXPECT_TRUE(Contains(page, "<form action=\"" + up + "00_index.search.htm\"")) << page;
        EXPECT_EQ(WithoutLinesHolding(WithoutLinesHolding(page, "<form action="), "<script>"),
                  before[i]);
        // The search files are the tool's own, left out of the top page.
        EXPECT_FALSE(Contains(page, "00_index.search.0.js"));
    }
    EXPECT_TRUE(Contains(ReadWholeFile(SearchPage()), "Tarnwick version"));
    const std::set<std::string> lines = FolderLines({Part()});
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return Contains(line, "\"c d/\",0,[\"3.txt\",");
    }));
}

TEST_F(CliSearch, AnUnchangedIndexIsLeftAsItIsAndAChangedOneRewritten) {
    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    const ino_t page = InodeOf(SearchPage());
    const ino_t part = InodeOf(Part());
    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    EXPECT_EQ(InodeOf(SearchPage()), page);
    EXPECT_EQ(InodeOf(Part()), part);

    temp_.WriteFile("tree/a/b/new.txt", "x");
    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    EXPECT_TRUE(Contains(ReadWholeFile(Part()), "\"new.txt\""));
    EXPECT_EQ(InodeOf(SearchPage()), page);
}

TEST_F(CliSearch, KeepsSearchFilesItDidNotWriteUnlessForced) {
    temp_.WriteFile("tree/00_index.search.htm", "my own page");
    temp_.WriteFile("elsewhere.js", "my own script");
    ASSERT_EQ(::symlink((temp_.Path() + "/elsewhere.js").c_str(), Part().c_str()), 0);

    ToolRun run = RunTool({"-q", "-r", "--search", top_}, temp_.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "00_index.search.htm: kept, not replaced")) << run.err;
    EXPECT_TRUE(Contains(run.err, "00_index.search.0.js: kept, not replaced: a symbolic link"))
        << run.err;
    EXPECT_EQ(ReadWholeFile(SearchPage()), "my own page");

    run = RunTool({"--dry-run", "-r", "--search", top_}, temp_.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(
        Contains(run.out, "00_index.search.htm: would be kept: a page that Tarnwick did not write"))
        << run.out;

    run = RunTool({"-q", "-r", "--search", "--force", top_}, temp_.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(ReadWholeFile(SearchPage()), "Tarnwick version"));
    struct stat facts {};
    ASSERT_EQ(::lstat(Part().c_str(), &facts), 0);
    EXPECT_TRUE(S_ISREG(facts.st_mode));  // the link replaced, not followed
    EXPECT_EQ(ReadWholeFile(temp_.Path() + "/elsewhere.js"), "my own script");
}

TEST_F(CliSearch, ADryRunListsTheSearchFilesAndWritesNothing) {
    const ToolRun run = RunTool({"--dry-run", "-r", "--search", top_}, temp_.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, SearchPage() + "\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, Part() + " and the other parts\n")) << run.out;
    EXPECT_FALSE(Exists(SearchPage()));
    EXPECT_FALSE(Exists(Part()));
}

// Shards together write the index of one run. Moving between the two setups removes the
// parts of the other one, which no search page reads any more, but only Tarnwick's.
TEST_F(CliSearch, ShardsWriteTogetherTheIndexOfOneRun) {
    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    const std::set<std::string> whole = FolderLines({Part()});
    const std::string foreign = top_ + "/00_index.search.1of3.0.js";
    temp_.WriteFile("tree/00_index.search.1of3.0.js", "my own script");
    std::string pages[2];
    for (int shard = 1; shard <= 2; ++shard) {
        const ToolRun run = RunTool(
            {"-q", "-r", "--search", "--shard", std::to_string(shard) + "/2", top_}, temp_.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        pages[shard - 1] = ReadWholeFile(SearchPage());
    }
    EXPECT_EQ(pages[0], pages[1]);
    EXPECT_TRUE(Contains(pages[0], "\"shards\": 2"));
    const std::vector<std::string> shardParts = {top_ + "/00_index.search.1of2.0.js",
                                                 top_ + "/00_index.search.2of2.0.js"};
    EXPECT_EQ(FolderLines(shardParts), whole);
    EXPECT_FALSE(Exists(Part()));

    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    EXPECT_EQ(FolderLines({Part()}), whole);
    for (const std::string& part : shardParts) EXPECT_FALSE(Exists(part)) << part;
    EXPECT_EQ(ReadWholeFile(foreign), "my own script");
}

TEST_F(CliSearch, ACheckFollowsEveryLinkOfTheIndex) {
    temp_.MakeFolder("tree/写真");
    temp_.WriteFile("tree/写真/旅 #1.txt", "x");
    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    ToolRun run = RunTool({"--check", "-r", "--search", top_}, temp_.Path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");

    // A file gone since: its page's link and the index's are broken.
    ASSERT_EQ(::unlink((top_ + "/写真/旅 #1.txt").c_str()), 0);
    run = RunTool({"--check", "-r", "--search", top_}, temp_.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.out, Part() + ": broken link: 写真/旅 #1.txt\n")) << run.out;

    ASSERT_EQ(::unlink(SearchPage().c_str()), 0);
    run = RunTool({"--check", "-r", "--search", top_}, temp_.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.out, "broken link: 00_index.search.htm\n")) << run.out;
}

// A part grown far past anything the program writes, by another writer of the top
// folder, its data going on across the first piece that --check reads: it is read a
// piece at a time, in little memory (here under a limit of the address space that a read
// of the whole part would break), and the links of the line across two pieces checked.
TEST_F(CliSearch, ACheckReadsAPartOfAnySizeInLittleMemory) {
    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    std::string part = ReadWholeFile(Part());
    constexpr std::size_t Piece = 64 * 1024;
    ASSERT_LT(part.size(), Piece - 8);
    part.append(Piece - 8 - part.size(), ' ');
    const std::string gone = "gone " + std::string(100, 'x') + ".txt";
    part += "tarnwickFolder(\"a/\",0,[\"" + gone + "\",0,1]);\n";
    temp_.WriteFile("tree/00_index.search.0.js", part);
    ASSERT_EQ(::truncate(Part().c_str(), off_t{2} << 30), 0);

    RunningTool run({"--check", "-r", "--search", top_}, temp_.Path(),
                    test::AddressSpaceCap(1u << 30));
    const ToolRun checked = run.Wait(std::chrono::seconds(180));
    EXPECT_EQ(checked.status, 1) << checked.err;
    EXPECT_EQ(checked.out, Part() + ": broken link: a/" + gone + "\n");
}

// A part 0 that claims more parts than the program ever writes is not read as asking
// for them: its count is reported as unreadable, not as thousands of missing parts.
TEST_F(CliSearch, ACheckDoesNotTakeAnImpossibleNumberOfPartsFromPartZero) {
    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    std::string part = ReadWholeFile(Part());
    const std::size_t at = part.find("tarnwickParts(1,1);");
    ASSERT_NE(at, std::string::npos);
    part.replace(at, 19, "tarnwickParts(1,1000000);");
    temp_.WriteFile("tree/00_index.search.0.js", part);
    const ToolRun run = RunTool({"--check", "-r", "--search", top_}, temp_.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Part() + ": broken link: (the data cannot be read)\n");
}

// The names in the top folder that start with `prefix`.
std::set<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (const std::string name = entry.path().filename().string(); name.starts_with(prefix))
            names.insert(name);
    return names;
}

// A run killed while it writes a part (by the file size limit, as a full quota or a kill
// does it) leaves the part that was there whole, and no temporary file; the next run
// writes it.
TEST_F(CliSearch, ARunKilledWhileWritingAPartLeavesTheOldOneWhole) {
    const std::string longName(120, 'n');
    for (int folder = 0; folder < 40; ++folder) {
        temp_.MakeFolder("tree/f" + std::to_string(folder));
        for (int file = 0; file < 5; ++file)
            temp_.WriteFile("tree/f" + std::to_string(folder) + "/" + longName +
                            std::to_string(file));
    }
    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    const std::string before = ReadWholeFile(Part());
    constexpr std::int64_t Limit = 16384;  // above every page, below the part
    ASSERT_GT(static_cast<std::int64_t>(before.size()), Limit);
    ASSERT_LT(static_cast<std::int64_t>(ReadWholeFile(top_ + "/f0/00_index.htm").size()), Limit);

    temp_.WriteFile("tree/f7/added.txt", "x");
    const ToolRun killed =
        RunTool({"-q", "-r", "--search", top_}, temp_.Path(), test::As::Caller, Limit);
    EXPECT_EQ(killed.status, 128 + SIGXFSZ) << killed.err;
    EXPECT_EQ(ReadWholeFile(Part()), before);
    EXPECT_EQ(NamesStartingWith(top_, ".00_index.search"), std::set<std::string>{});

    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    EXPECT_TRUE(Contains(ReadWholeFile(Part()), "\"added.txt\""));
}

// 25,000 files more in the tree: more than one part holds.
void AddManyFiles(const TempFolder& temp) {
    for (int folder = 0; folder < 100; ++folder) {
        temp.MakeFolder("tree/many " + std::to_string(folder));
        for (int file = 0; file < 250; ++file)
            temp.WriteFile("tree/many " + std::to_string(folder) + "/" + std::to_string(file));
    }
}

// A check of an index in several parts, read side by side: each broken link is reported
// by the part that holds it, in that part's order, and a missing part by the search page.
TEST_F(CliSearch, ACheckOfAnIndexInPartsReportsEachBrokenLinkInPartOrder) {
    AddManyFiles(temp_);
    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    ASSERT_TRUE(Exists(Part(1)));
    ASSERT_FALSE(Exists(Part(2)));
    for (int folder = 0; folder < 100; ++folder)
        ASSERT_EQ(::unlink((top_ + "/many " + std::to_string(folder) + "/7").c_str()), 0);
    // Part 0's folders in its order; part 1 goes, so only part 0's links are read.
    const std::string part = ReadWholeFile(Part());
    std::vector<std::pair<std::size_t, std::string>> byPlace;
    for (int folder = 0; folder < 100; ++folder)
        if (const std::size_t at =
                part.find("tarnwickFolder(\"many " + std::to_string(folder) + "/\"");
            at != std::string::npos)
            byPlace.push_back(
                {at, Part() + ": broken link: many " + std::to_string(folder) + "/7"});
    std::sort(byPlace.begin(), byPlace.end());
    ASSERT_GT(byPlace.size(), 10u);
    ASSERT_LT(byPlace.size(), 90u);
    ASSERT_EQ(::unlink(Part(1).c_str()), 0);

    const ToolRun run = RunTool({"--check", "-r", "--search", "-j", "4", top_}, temp_.Path());
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> fromPart;
    for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
        if (const std::string line = run.out.substr(at, end - at); line.starts_with(Part() + ":"))
            fromPart.push_back(line);
    std::vector<std::string> expected;
    for (const auto& [place, line] : byPlace) expected.push_back(line);
    EXPECT_EQ(fromPart, expected);
    EXPECT_TRUE(Contains(run.out, SearchPage() + ": broken link: 00_index.search.1.js\n"))
        << run.out;
}

// A tree larger than a part: its index is split, and a --watch that sees one folder change
// rewrites the one part that holds it, leaving the others and the search page as they are.
TEST_F(CliSearch, AWatchRewritesOnlyThePartOfAChangedFolder) {
    AddManyFiles(temp_);
    RunningTool run({"--watch", "-r", "--search", top_}, temp_.Path());
    ASSERT_TRUE(run.WaitFor([](const std::string& err) { return Contains(err, "watching "); },
                            std::chrono::seconds(300)))
        << run.Err();
    const std::set<std::string> parts = NamesStartingWith(top_, "00_index.search.");
    ASSERT_EQ(parts.size(), 3u);  // the page and two parts of 25,000 files
    std::map<std::string, ino_t> inodes;
    for (const std::string& name : parts) inodes[name] = InodeOf(top_ + "/" + name);

    temp_.WriteFile("tree/many 42/later.txt", "x");
    std::string changed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (changed.empty() && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : parts)
            if (name.ends_with(".js") && Contains(ReadWholeFile(top_ + "/" + name), "later.txt"))
                changed = name;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(changed.empty()) << run.Err();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait().status, 0) << run.Err();
    for (const std::string& name : parts) {
        if (name == changed) continue;
        EXPECT_EQ(InodeOf(top_ + "/" + name), inodes[name]) << name;
    }
    EXPECT_NE(InodeOf(top_ + "/" + changed), inodes[changed]);
}

// A run over fewer files writes fewer parts and removes the parts of its own that no
// search page reads any more (they would still publish the names of files that went);
// a file of such a name that Tarnwick did not write stays, as does a link's target.
TEST_F(CliSearch, PartsThatNoPageReadsAnyMoreAreRemovedIfOurs) {
    AddManyFiles(temp_);
    ASSERT_EQ(RunTool({"-q", "-r", "--search", top_}, temp_.Path()).status, 0);
    ASSERT_TRUE(Exists(Part(1)));
    temp_.WriteFile("tree/00_index.search.5.js", "my own script");
    temp_.WriteFile("elsewhere.js", ReadWholeFile(Part(1)));
    ASSERT_EQ(::symlink((temp_.Path() + "/elsewhere.js").c_str(), Part(6).c_str()), 0);
    for (int folder = 0; folder < 100; ++folder)
        std::filesystem::remove_all(top_ + "/many " + std::to_string(folder));

    const ToolRun run = RunTool({"-q", "-r", "--search", top_}, temp_.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(ReadWholeFile(Part()), "tarnwickParts(1,1);"));
    EXPECT_FALSE(Exists(Part(1)));
    EXPECT_EQ(ReadWholeFile(Part(5)), "my own script");
    EXPECT_TRUE(std::filesystem::is_symlink(Part(6)));
    EXPECT_TRUE(Exists(temp_.Path() + "/elsewhere.js"));
}

TEST_F(CliSearch, SearchNeedsATree) {
    const ToolRun run = RunTool({"--search", top_}, temp_.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "--search indexes a whole tree")) << run.err;
}

// A page name that is allowed, but longer than a file name can be once the search's part
// is added, is refused as a page name that is not allowed is, before anything is written.
TEST_F(CliSearch, APageNameThatLeavesNoNameForTheSearchFilesIsRefused) {
    const std::string pageName = std::string(228, 'p') + ".htm";
    ASSERT_EQ(RunTool({"-q", "-r", "--page-name", pageName, top_}, temp_.Path()).status, 0);
    const ToolRun run = RunTool({"-r", "--search", "--page-name", pageName, top_}, temp_.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "leaves no name for the search page or its parts")) << run.err;
    EXPECT_TRUE(NamesStartingWith(top_, std::string(228, 'p') + ".search").empty());
}

TEST_F(CliSearch, AWatchKeepsTheIndexCurrent) {
    RunningTool run({"--watch", "-r", "--search", top_}, temp_.Path());
    ASSERT_TRUE(run.WaitFor([](const std::string& err) { return Contains(err, "watching "); }))
        << run.Err();
    const auto waitForPart = [&](const std::function<bool(const std::string&)>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (holds(ReadWholeFile(Part()))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    temp_.WriteFile("tree/a/b/later.txt", "x");
    EXPECT_TRUE(
        waitForPart([](const std::string& part) { return Contains(part, "\"later.txt\""); }));
    std::filesystem::remove_all(top_ + "/a");
    EXPECT_TRUE(waitForPart([](const std::string& part) {
        return !Contains(part, "\"a/") && Contains(part, "\"c d/\"");
    }));
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait().status, 0) << run.Err();
}

}  // namespace
}  // namespace tarnwick
