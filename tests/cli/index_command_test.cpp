// tarnwick-index run as a user runs it: the built program as a child process, real
// folders, the pages it writes read back and their links followed.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/cli/page_reading.h"
#include "tests/cli/tool_run.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::As;
using test::ReadSavedPage;
using test::ReadWholeFile;
using test::RunTool;
using test::TempFolder;
using test::ToolRun;

// Reads the page the tool writes in the given folder.
std::string PageOf(const std::string& folder) {
    return ReadWholeFile(folder + "/00_index.htm");
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0;
}

std::set<std::string> AsSet(const std::vector<std::string>& names) {
    return {names.begin(), names.end()};
}

// Creates a socket file at path, a name in the folder that is neither a regular file nor a folder.
void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-filled and copy adds no terminator, so the path must be strictly shorter
    // than sun_path to keep a zero byte after it.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    // bind creates the socket file; closing the descriptor afterwards leaves that file on disk.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Starts at the top page and follows every link down the tree, checking each page read
// on the way; returns the folders whose pages were reached.
std::set<std::string> FollowLinks(const std::string& top) {
    // reached holds canonical folder paths, once each; pending is a stack, so the walk goes depth
    // first, which does not change the set returned.
    std::set<std::string> reached;
    std::vector<std::string> pending = {top};
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        // A folder reached a second time, as through a linked loop, is not read again, which is
        // what ends the walk.
        if (!reached.insert(folder).second) continue;
        const test::PageReading page = ReadSavedPage(PageOf(folder));
        EXPECT_TRUE(page.problems.empty()) << folder << ": " << page.problems.front();
        if (folder != top) {
            // Every page but the top one must have a page in the folder above, for its link back
            // up.
            EXPECT_TRUE(Exists(folder + "/../00_index.htm")) << folder;
        }
        for (const std::string& link : test::LinksDown(page)) {
            EXPECT_TRUE(Exists(folder + "/" + link)) << folder << " links to " << link;
            const std::string page = "/00_index.htm";
            // Only links ending in /00_index.htm lead to a subfolder: "one/00_index.htm" has 16
            // characters, the suffix 13, leaving "one"; weakly_canonical then resolves .. and
            // links, so a looping link maps onto a folder already reached.
            if (link.size() > page.size() && link.substr(link.size() - page.size()) == page)
                pending.push_back(
                    fs::weakly_canonical(folder + "/" + link.substr(0, link.size() - page.size()))
                        .string());
        }
    }
    return reached;
}

// top and every real folder under it, leaving out links to folders and names starting with a dot:
// the set FollowLinks is expected to reach.
std::set<std::string> FoldersBelow(const std::string& top) {
    std::set<std::string> folders = {top};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
        if (entry.is_directory() && !entry.is_symlink() &&
            entry.path().filename().string()[0] != '.')
            folders.insert(entry.path().string());
    return folders;
}

TEST(CliIndex, AThreeLevelTreeIsIndexedCheckedAndEveryLinkLeadsOn) {
    TempFolder temp;
    for (const char* folder : {"top/Alpha/one/deep", "top/Alpha/two", "top/beta", "top/.hidden"})
        temp.MakeFolder(folder);
    temp.WriteFile("top/read me.txt", "top file");
    temp.WriteFile("top/Alpha/a.txt", std::string(5000, 'a'));
    temp.WriteFile("top/Alpha/one/deep/bottom.txt", "bottom");
    temp.WriteFile("top/beta/b.txt");
    temp.WriteFile("top/.hidden/secret.txt");
    const std::string top = temp / "top";

    const ToolRun indexed = RunTool({"-r", top}, temp.Path());
    EXPECT_EQ(indexed.status, 0) << indexed.err;
    // Indexing writes nothing to standard output; stderr gets one summary line.
    EXPECT_EQ(indexed.out, "");
    // Six folders are top, Alpha, one, deep, two and beta, and four files are all but secret.txt,
    // since .hidden is left out; the seconds carry one decimal.
    EXPECT_TRUE(std::regex_match(indexed.err, std::regex("6 folders, 4 files, [0-9]+\\.[0-9] s\n")))
        << indexed.err;
    const ToolRun checked = RunTool({"--check", "-r", top}, temp.Path());
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out, "");

    // Following links from the top page reaches every visible folder and no other.
    EXPECT_EQ(FollowLinks(top), FoldersBelow(top));
    EXPECT_FALSE(Exists(temp / "top/.hidden/00_index.htm"));
    // The source pictures sit beside the running test program; every indexed folder must hold
    // byte-identical copies under the shorter names.
    const std::string programFolder = FolderOfPath(ExecutableFullName());
    for (const std::string& folder : FoldersBelow(top))
        for (const auto& [source, copy] : {std::pair{"logo_org.gif", "logo.gif"},
                                           {"fold_org.gif", "folder.gif"},
                                           {"file_org.gif", "file.gif"}})
            EXPECT_EQ(ReadWholeFile(folder + "/" + copy), ReadWholeFile(programFolder + source))
                << folder << "/" << copy;

    // The file table of the middle folder, in the page's order.
    const test::PageReading alpha = ReadSavedPage(PageOf(temp / "top/Alpha"));
    // Subfolders come before files in the table.
    EXPECT_EQ(test::LinksDown(alpha),
              (std::vector<std::string>{"one/00_index.htm", "two/00_index.htm", "a.txt"}));
}

// Every character a Linux name may hold, FIFOs and sockets beside them.
TEST(CliIndex, AwkwardNamesGiveWellFormedPagesWhoseLinksAllResolve) {
    TempFolder temp;
    // Names with blanks, HTML and URL special characters, control bytes, invalid or cut-short
    // UTF-8, Shift-JIS bytes, multibyte and emoji text, an already percent-encoded name and one
    // close to the page's own name.
    const std::vector<std::string> files = {
        "a b  c.txt",
        " leading and trailing blank ",
        "&<>\"'#%?:\\.txt",
        "new\nline.txt",
        "tab\tand\x01\x1b\x7f.txt",
        "\xff\xfe not UTF-8.txt",
        "\x83\x81\x83\x82 Shift-JIS bytes.txt",
        "cut short \xe6\x97",
        "日本語のファイル.txt",
        "emoji 😀🎉.txt",
        "〜¥‾−～.txt",
        "a%20b%2Fc.txt",
        "00_index.htm.bak",
    };
    const std::vector<std::string> folders = {
        "folder &<>\"'#%?:\\ 日本 😀",
        "new\nfolder",
        "\xff folder",
        "#only",
    };
    temp.MakeFolder("top");
    // Each file holds its own name as content.
    for (const std::string& name : files) temp.WriteFile("top/" + name, name);
    for (const std::string& name : folders) {
        temp.MakeFolder("top/" + name);
        // Each folder holds one file named after the folder.
        temp.WriteFile("top/" + name + "/" + name + ".txt", "inside");
    }
    const std::string top = temp / "top";
    ASSERT_EQ(::mkfifo((top + "/a fifo").c_str(), 0644), 0);
    MakeSocket(top + "/a socket");
    temp.WriteFile("top/.hidden.txt");

    // With -q stderr must stay empty, so any warning about a name fails the test.
    const ToolRun indexed = RunTool({"-r", "-q", top}, temp.Path());
    EXPECT_EQ(indexed.status, 0) << indexed.err;
    EXPECT_EQ(indexed.err, "");
    const ToolRun checked = RunTool({"--check", "-r", "-q", top}, temp.Path());
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

    // The expected links are the raw names; the FIFO, the socket and .hidden.txt are not among
    // them.
    std::set<std::string> expected(files.begin(), files.end());
    for (const std::string& name : folders) expected.insert(name + "/00_index.htm");
    const test::PageReading page = ReadSavedPage(PageOf(top));
    EXPECT_EQ(page.problems, std::vector<std::string>{});
    EXPECT_EQ(AsSet(test::LinksDown(page)), expected);
    EXPECT_EQ(FollowLinks(top), FoldersBelow(top));
}

TEST(CliIndex, OwnFilesAreLeftOutUnlessKeptAndExcludedNamesAreNotEntered) {
    TempFolder temp;
    temp.MakeFolder("top/keep");
    temp.MakeFolder("top/skip this");
    temp.WriteFile("top/notes.txt");
    temp.WriteFile("top/debug.log");
    temp.WriteFile("top/keep/inner.log");
    const std::string top = temp / "top";

    // Twice, so the second run finds the first one's page and pictures.
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(
            RunTool({"-r", "-q", "--exclude", "*.log", "--exclude", "skip*", top}, temp.Path())
                .status,
            0);
    // The excluded .log names and the page and pictures left by the first run stay out of top's
    // page; keep/inner.log is excluded too, so keep's page has no links.
    EXPECT_EQ(test::LinksDown(ReadSavedPage(PageOf(top))),
              (std::vector<std::string>{"keep/00_index.htm", "notes.txt"}));
    EXPECT_EQ(test::LinksDown(ReadSavedPage(PageOf(top + "/keep"))), std::vector<std::string>{});
    // A folder matching an exclude pattern is not entered, so it gets no page.
    EXPECT_FALSE(Exists(top + "/skip this/00_index.htm"));
    // The check with the same patterns passes, as it does not look into skip this, which has no
    // page.
    EXPECT_EQ(
        RunTool({"--check", "-r", "--exclude", "*.log", "--exclude", "skip*", top}, temp.Path())
            .status,
        0);

    // One non-recursive run without the patterns and with --keep-own-files lists everything: skip
    // this and debug.log come back, and so do the page and three pictures of the earlier runs.
    ASSERT_EQ(RunTool({"--keep-own-files", "-q", top}, temp.Path()).status, 0);
    // Folders first, then files in byte order, which puts 00_index.htm first among them.
    EXPECT_EQ(
        test::LinksDown(ReadSavedPage(PageOf(top))),
        (std::vector<std::string>{"keep/00_index.htm", "skip this/00_index.htm", "00_index.htm",
                                  "debug.log", "file.gif", "folder.gif", "logo.gif", "notes.txt"}));
}

TEST(CliIndex, ADryRunPrintsTheFoldersInTreeOrderAndWritesNothing) {
    TempFolder temp;
    for (const char* folder : {"top/b/b2", "top/a/a1", "top/C", "top/.hidden", "top/new\nline"})
        temp.MakeFolder(folder);
    // a1/up links back to a; the dry run does not follow it.
    ASSERT_EQ(::symlink("..", (temp / "top/a/a1/up").c_str()), 0);
    const std::string top = temp / "top";

    const ToolRun run = RunTool({"--dry-run", "-r", top}, temp.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    // One line per folder, depth first, names ordered without regard to case (a, b, C); the
    // newline in a name prints as backslash n so each folder stays one line, and .hidden is left
    // out.
    EXPECT_EQ(run.out, top + "\n" + top + "/a\n" + top + "/a/a1\n" + top + "/b\n" + top +
                           "/b/b2\n" + top + "/C\n" + top + "/new\\nline\n")
        << run.out;
    // An empty snapshot means no file was written under top.
    EXPECT_TRUE(test::Snapshot(top).empty());
}

TEST(CliIndex, TheCheckWritesNothingAndReportsEachBrokenLinkWithItsPage) {
    TempFolder temp;
    temp.MakeFolder("top/sub");
    temp.WriteFile("top/gone.txt");
    temp.WriteFile("top/sub/kept.txt");
    const std::string top = temp / "top";
    // Indexed first, then broken in three ways: gone.txt removed so its link dangles, sub's page
    // removed, and later made with no page at all.
    ASSERT_EQ(RunTool({"-r", "-q", top}, temp.Path()).status, 0);
    fs::remove(top + "/gone.txt");
    fs::remove(top + "/sub/00_index.htm");
    temp.MakeFolder("top/later");
    // Taken before the check so its result can show the check changed nothing.
    const auto before = test::Snapshot(top);

    const ToolRun run = RunTool({"--check", "-r", top}, temp.Path());
    EXPECT_EQ(run.status, 1);
    // Each line says which page links where, and what is wrong with the target; a
    // missing page is no page holding a bad link.
    EXPECT_EQ(run.out, top + "/00_index.htm links to sub/00_index.htm, which is missing\n" + top +
                           "/00_index.htm links to gone.txt, which is missing\n" + top +
                           "/later/00_index.htm is missing: the folder has no page\n" + top +
                           "/sub/00_index.htm is missing: the folder has no page\n")
        << run.out;
    EXPECT_EQ(test::Snapshot(top), before);
}

TEST(CliIndex, OneJobOrFourGiveTheSameTreeAndTheSameOutput) {
    TempFolder temp;
    // 6 parts of 4 sections of 5 files gives 120 files; since j*700+k stays under 3000 every size
    // differs, e.g. part 2, section 3, file 4 has 2*3000+3*700+4 = 8104 bytes.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) {
            const std::string folder =
                "top/part " + std::to_string(i) + "/section " + std::to_string(j);
            temp.MakeFolder(folder);
            for (int k = 0; k < 5; ++k)
                temp.WriteSizedFile(folder + "/file " + std::to_string(k), i * 3000 + j * 700 + k);
        }
    // Two folders that fail, so the error lines are compared too: a read-only page of
    // an earlier run, and a page of the user's own. A file from 1970 is listed like any
    // other.
    temp.WriteFile("top/part 2/00_index.htm", test::PageOfAnEarlierRun());
    ::chmod((temp / "top/part 2/00_index.htm").c_str(), 0444);
    // A page not made by the tool, expected to be reported as kept, not replaced.
    temp.WriteFile("top/part 4/section 1/00_index.htm", "<html>my own page</html>");
    temp.WriteFile("top/part 3/section 2/old.txt");
    // One day past the epoch, a 1970 date in any time zone.
    temp.SetModified("top/part 3/section 2/old.txt", 86400);
    const std::string top = temp / "top";

    // runs[0] holds the one-job runs and runs[1] the four-job ones, each in the order index,
    // check, dry run.
    std::vector<std::vector<ToolRun>> runs;
    std::vector<decltype(test::Snapshot(top))> trees;
    // The four-job round runs over the tree the one-job round already indexed, so trees[1] is the
    // tree after a second indexing.
    for (const char* jobs : {"1", "4"}) {
        runs.push_back({RunTool({"-r", "-j", jobs, top}, temp.Path()),
                        RunTool({"--check", "-r", "-j", jobs, top}, temp.Path()),
                        RunTool({"--dry-run", "-r", "-j", jobs, top}, temp.Path())});
        trees.push_back(test::Snapshot(top));
    }
    // 121 files of the fixture, the two pages that stay, and a page with three pictures
    // in each of the 31 folders but the two that failed.
    EXPECT_EQ(trees[0].size(), 121u + 2 + 4 * (31 - 2));
    EXPECT_TRUE(trees[0] == trees[1]);
    for (size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_EQ(runs[0][i].status, runs[1][i].status) << i;
        EXPECT_EQ(runs[0][i].out, runs[1][i].out) << i;
        // Elapsed times differ between runs, so the seconds are masked before stderr is compared.
        EXPECT_EQ(test::WithoutSeconds(runs[0][i].err), test::WithoutSeconds(runs[1][i].err)) << i;
    }
    // The index run exits 1 because of the two folders that fail.
    EXPECT_EQ(runs[0][0].status, 1);
    EXPECT_NE(runs[0][0].err.find("part 2: cannot write the page"), std::string::npos)
        << runs[0][0].err;
    EXPECT_NE(runs[0][0].err.find("section 1/00_index.htm: kept, not replaced"), std::string::npos)
        << runs[0][0].err;
}

// Where a file was replaced, and when: a file left as it is keeps both.
std::map<std::string, std::pair<ino_t, std::int64_t>> IdentitiesBelow(const std::string& top) {
    // Keyed by path, regular files only; lstat reads a link's own entry rather than its target.
    std::map<std::string, std::pair<ino_t, std::int64_t>> identities;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        struct stat facts {};
        ::lstat(entry.path().c_str(), &facts);
        if (S_ISREG(facts.st_mode))
            identities[entry.path().string()] = {
                facts.st_ino, facts.st_mtim.tv_sec * 1000000000LL + facts.st_mtim.tv_nsec};
    }
    return identities;
}

// Run again over a tree (as from cron), the command leaves every page and picture that
// would not change as it is, and replaces the page of the folder that changed.
TEST(CliIndex, ARunAgainLeavesWhatWouldNotChangeAsItIs) {
    TempFolder temp;
    temp.MakeFolder("top/same");
    temp.MakeFolder("top/changed");
    temp.WriteFile("top/same/a.txt", "a");
    temp.WriteFile("top/changed/b.txt", "b");
    const std::string top = temp / "top";
    ASSERT_EQ(RunTool({"-r", "-q", top}, temp.Path()).status, 0);
    const auto before = IdentitiesBelow(top);
    const std::string changedPage = PageOf(top + "/changed");

    // A new file changes the listing of changed and of no other folder.
    temp.WriteFile("top/changed/new.txt", "new");
    const ToolRun run = RunTool({"-r", "-q", top}, temp.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    auto after = IdentitiesBelow(top);
    // The changed folder's page now has another inode or time than before.
    EXPECT_NE(after.at(top + "/changed/00_index.htm"), before.at(top + "/changed/00_index.htm"));
    EXPECT_NE(PageOf(top + "/changed"), changedPage);
    EXPECT_EQ(test::LinksDown(ReadSavedPage(PageOf(top + "/changed"))),
              (std::vector<std::string>{"b.txt", "new.txt"}));
    // Drops the two entries expected to differ; everything left, top's page, same's page and every
    // picture, must keep its inode and time.
    after.erase(top + "/changed/00_index.htm");
    after.erase(top + "/changed/new.txt");
    auto unchanged = before;
    // before has no new.txt, so only the page is dropped from it.
    unchanged.erase(top + "/changed/00_index.htm");
    EXPECT_EQ(after, unchanged);
}

// A page larger than the 1 MiB chunks it goes out in: to standard output it is the page
// that is saved, and a change far into it (the last file's date) replaces the saved page
// with exactly the page --stdout gives.
TEST(CliIndex, APageOfSeveralChunksIsTheSameSavedOrWrittenOut) {
    TempFolder temp;
    temp.MakeFolder("top");
    char name[64];
    for (int i = 0; i < 6000; ++i) {
        // Zero-padding to five digits makes byte order match number order, so 05999 is the last
        // row of the page.
        std::snprintf(name, sizeof name, "top/a file of a big folder %05d.txt", i);
        temp.WriteFile(name);
    }
    const std::string top = temp / "top";
    ASSERT_EQ(RunTool({"-q", top}, temp.Path()).status, 0);
    const std::string saved = PageOf(top);
    // 1u << 20 is 1048576 bytes, one MiB, so the page spans more than one chunk.
    ASSERT_GT(saved.size(), 1u << 20);
    const ToolRun written = RunTool({"--stdout", "-q", top}, temp.Path());
    EXPECT_EQ(written.status, 0) << written.err;
    // Compared with == inside EXPECT_TRUE, a mismatch reports no page content of over a megabyte.
    EXPECT_TRUE(written.out == saved);

    // A new date on the last file changes bytes far past the first chunk.
    temp.SetModified("top/a file of a big folder 05999.txt", 86400);
    ASSERT_EQ(RunTool({"-q", top}, temp.Path()).status, 0);
    const std::string resaved = PageOf(top);
    EXPECT_FALSE(resaved == saved);
    EXPECT_TRUE(RunTool({"--stdout", "-q", top}, temp.Path()).out == resaved);
    // 6000 files plus the page and its three pictures.
    EXPECT_EQ(test::Snapshot(top).size(), 6000u + 4);
}

TEST(CliIndex, BadUsageExitsWithTwoAndAShortUsage) {
    TempFolder temp;
    // Unknown option, a job count of zero, not a number or missing, --stdout with -r or with two
    // folders, options that cannot go together, and an empty folder name.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"-j", "0"},
        {"--jobs", "many"},
        {"--jobs"},
        {"--stdout", "-r"},
        {"--stdout", ".", "."},
        {"--stdout", "--check"},
        {"--dry-run", "--check"},
        {"--force", "--check"},
        {"--force", "--stdout"},
        {""},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ToolRun run = RunTool(arguments, temp.Path());
        // The first argument names the failing case in the message.
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("\nUsage: tarnwick-index [OPTIONS] [FOLDER...]\n"),
                  std::string::npos)
            << run.err;
    }
    // No bad usage left any file behind.
    EXPECT_TRUE(test::Snapshot(temp.Path()).empty());

    const ToolRun help = RunTool({"--help"}, temp.Path());
    EXPECT_EQ(help.status, 0);
    // The help text must mention each of these options and the sysctl name.
    for (const char* option :
         {"--recursive", "--keep-own-files", "--exclude <PATTERN>", "--stdout", "--dry-run",
          "--force", "--check", "--jobs <N>", "--quiet", "--version", "--page-name <NAME>",
          "--title <TEMPLATE>", "--shard <K/N>", "--watch", "fs.inotify.max_user_watches",
          "--charset <CHARSET>"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const ToolRun version = RunTool({"--version"}, temp.Path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tarnwick-index (Tarnwick) 0.5\n");
}

// "-dashdir" reads as the options d, a, s, d, i; the error says how to give such a folder.
TEST(CliIndex, AFolderNamedLikeOptionsIsGivenAfterTwoDashes) {
    TempFolder temp;
    temp.MakeFolder("-dashdir");
    // Without --, -dashdir is parsed as a bundle of short options.
    const ToolRun wrong = RunTool({"--stdout", "-dashdir"}, temp.Path());
    EXPECT_EQ(wrong.status, 2);
    // Each unknown letter is listed in order, so d appears twice.
    EXPECT_EQ(wrong.err,
              "tarnwick-index: Unknown options: d, a, s, d, i.\n"
              "\"--\" ends the options; a FOLDER whose name starts with \"-\" follows it: "
              "tarnwick-index [OPTIONS] -- -dashdir\n"
              "Usage: tarnwick-index [OPTIONS] [FOLDER...]\n"
              "Try 'tarnwick-index --help' for more information.\n");
    // The example names the argument that holds the unknown options, past the values of
    // the options before it; a mistyped long option names no folder.
    const struct {
        // The arguments given and the argument the error's example must name.
        std::vector<std::string> arguments;
        std::string example;
    } cases[] = {
        {{"-rq", "-j", "-2", "--exclude", "-x", "--title=-t", "-dashdir", "-other"}, "-dashdir"},
        {{"-j4", "-xyz", "--", "-dashdir"}, "-xyz"},
        {{"--colour", "-dashdir"}, "FOLDER"},
    };
    // In the first case -j takes -2 and --exclude takes -x as values and --title=-t holds its own,
    // so -dashdir is the first argument with unknown options; in the second -j4 holds its value
    // and -xyz comes before --; a misspelt long option gives FOLDER as the placeholder.
    for (const auto& [arguments, example] : cases) {
        const ToolRun run = RunTool(arguments, temp.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("follows it: tarnwick-index [OPTIONS] -- " + example + "\n"),
                  std::string::npos)
            << run.err;
    }

    // After --, -dashdir is taken as a folder.
    const ToolRun right = RunTool({"--stdout", "-q", "--", "-dashdir"}, temp.Path());
    EXPECT_EQ(right.status, 0) << right.err;
    // The folder's name shows in the page written out, followed by an escaped double quote.
    EXPECT_NE(right.out.find("-dashdir/&quot"), std::string::npos);

    const ToolRun help = RunTool({"--help"}, temp.Path());
    EXPECT_NE(help.out.find("A FOLDER whose name starts with \"-\" follows \"--\""),
              std::string::npos)
        << help.out;
}

TEST(CliIndex, TheCurrentFolderIsTheDefaultAndQuietSaysNothing) {
    TempFolder temp;
    temp.WriteFile("here.txt");
    // With no folder given, the working folder is indexed, and -q silences the summary line.
    const ToolRun run = RunTool({"-q"}, temp.Path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(test::LinksDown(ReadSavedPage(PageOf(temp.Path()))),
              std::vector<std::string>{"here.txt"});
}

}  // namespace
}  // namespace tarnwick
