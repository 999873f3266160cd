// tarnwick-index --watch as a publisher runs it: the built program keeps a tree's pages
// current while the test changes the tree, then is ended by a signal. Every wait is for
// a state (a line of its output, a file), with a generous limit, never a fixed time.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli/indexer.h"
#include "cli/options.h"
#include "cli/tree_watch.h"
#include "platform/paths.h"
#include "tests/cli/page_reading.h"
#include "tests/cli/index_here.h"
#include "tests/cli/tool_run.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::RunningTool;
using test::RunTool;
using test::TempFolder;
using test::ToolRun;

constexpr const char* Page = "index.html";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The pages named by the "written: " lines of standard error from `from` on.
std::vector<std::string> WrittenSince(const std::string& err, std::size_t from) {
    std::vector<std::string> pages;
    static const std::string mark = "written: ";
    for (std::size_t at = err.find(mark, from); at != std::string::npos; at = err.find(mark, at)) {
        at += mark.size();
        const std::size_t end = err.find('\n', at);
        if (end == std::string::npos) break;
        pages.push_back(err.substr(at, end - at));
    }
    return pages;
}

// The temporary files of the command's writes left anywhere below the folder.
std::vector<std::string> LeftoverTemporaryFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (Contains(entry.path().filename().string(), ".tarnwick-"))
            found.push_back(entry.path().string());
    return found;
}

// When each page below the folder was last replaced: a page written again is a new file
// with a new time.
std::map<std::string, std::pair<ino_t, long long>> PageStamps(const std::string& folder) {
    std::map<std::string, std::pair<ino_t, long long>> stamps;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename() != Page) continue;
        struct stat facts {};
        ::lstat(entry.path().c_str(), &facts);
        stamps[entry.path().string()] = {
            facts.st_ino, facts.st_mtim.tv_sec * 1'000'000'000LL + facts.st_mtim.tv_nsec};
    }
    return stamps;
}

bool Exists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

// Waits until the file exists, for at most a minute.
bool WaitForFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> LinksDown(const std::string& page) {
    return test::LinksDown(test::ReadSavedPage(ReadWholeFile(page)));
}

// One change to the tree, and the folders (relative to the top, "" for the top itself)
// whose pages it must have written again.
struct Change {
    std::string what;
    std::function<void()> make;
    std::vector<std::string> folders;
};

TEST(CliWatch, EachChangeRewritesThePagesOfItsFoldersAndNothingElse) {
    TempFolder temp;
    for (const char* folder :
         {"top/docs/2024/q1", "top/photos", "top/lonely/sub", "top/still", "staging/album/raw"})
        temp.MakeFolder(folder);
    for (const char* file :
         {"top/notes.txt", "top/docs/old.txt", "top/docs/keep.txt", "top/docs/2024/q1/report.txt",
          "top/photos/a.jpg", "top/photos/#4242", "top/lonely/sub/x.txt", "top/still/here.txt",
          "staging/new.txt", "staging/sentinel.txt", "staging/album/cover.jpg"})
        temp.WriteFile(file, "some text");
    const std::string top = temp / "top";
    // New entries come by rename from beside the tree, so each is one change.
    const auto bringIn = [&](const std::string& staged, const std::string& target) {
        fs::rename(temp / ("staging/" + staged), top + "/" + target);
    };
    const std::vector<Change> changes = {
        {"a file comes", [&] { bringIn("new.txt", "docs/new.txt"); }, {"docs"}},
        {"a file is rewritten",
         [&] { temp.WriteFile("top/photos/a.jpg", std::string(5000, 'a')); },
         {"photos"}},
        // Named as the system names a file written before it is linked in, whose changes
        // (the command's own new pages) wake nothing.
        {"a file named \"#\" and digits is rewritten",
         [&] { temp.WriteFile("top/photos/#4242", std::string(3000, 'b')); },
         {"photos"}},
        {"a file is renamed",
         [&] { fs::rename(top + "/notes.txt", top + "/notes 2024.txt"); },
         {""}},
        {"a file goes", [&] { fs::remove(top + "/docs/old.txt"); }, {"docs"}},
        {"a folder comes",
         [&] { bringIn("album", "photos/album"); },
         {"photos", "photos/album", "photos/album/raw"}},
        {"a folder is renamed into another",
         [&] { fs::rename(top + "/docs/2024", top + "/photos/2024"); },
         {"docs", "photos", "photos/2024", "photos/2024/q1"}},
        {"a folder goes", [&] { fs::remove_all(top + "/lonely"); }, {""}},
        // Hidden names (the command's own temporary files among them) change no page: had
        // they woken the watch, "" and "docs" would be written before the sentinel.
        {"hidden names change, then a sentinel comes",
         [&] {
             temp.WriteFile("top/.hidden.txt", "x");
             temp.MakeFolder("top/docs/.cache");
             temp.WriteFile("top/docs/.cache/x", "x");
             bringIn("sentinel.txt", "photos/sentinel.txt");
         },
         {"photos"}},
    };

    RunningTool run({"--watch", "-r", "-j", "2", "--page-name", Page, top}, temp.Path());
    ASSERT_TRUE(run.WaitFor([](const std::string& err) { return Contains(err, "watching "); }))
        << run.Err();
    EXPECT_TRUE(Contains(run.Err(), "watching 8 folders")) << run.Err();
    const auto stampsBefore = PageStamps(top);
    ASSERT_EQ(stampsBefore.size(), 8u);

    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        std::vector<std::string> expected;
        for (const std::string& folder : change.folders)
            expected.push_back((folder.empty() ? top : top + "/" + folder) + "/" + Page);
        std::sort(expected.begin(), expected.end());
        const std::size_t from = run.Err().size();
        change.make();
        ASSERT_TRUE(run.WaitFor([&](const std::string& err) {
            const std::vector<std::string> written = WrittenSince(err, from);
            return std::all_of(expected.begin(), expected.end(), [&](const std::string& page) {
                return std::count(written.begin(), written.end(), page) > 0;
            });
        })) << run.Err();
        std::vector<std::string> written = WrittenSince(run.Err(), from);
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, expected);
    }

    // What the pages say now.
    EXPECT_EQ(LinksDown(top + "/" + Page),
              (std::vector<std::string>{"../index.html", "docs/index.html", "photos/index.html",
                                        "still/index.html", "notes 2024.txt"}));
    EXPECT_EQ(LinksDown(top + "/docs/" + Page),
              (std::vector<std::string>{"../index.html", "keep.txt", "new.txt"}));
    EXPECT_EQ(LinksDown(top + "/photos/" + Page),
              (std::vector<std::string>{"../index.html", "2024/index.html", "album/index.html",
                                        "#4242", "a.jpg", "sentinel.txt"}));
    EXPECT_TRUE(Contains(ReadWholeFile(top + "/photos/" + Page), "5KB</font>"));
    EXPECT_TRUE(Contains(ReadWholeFile(top + "/photos/" + Page), "3KB</font>"));
    EXPECT_TRUE(Contains(ReadWholeFile(top + "/photos/2024/q1/" + Page),
                         "<title>FILE LIST of &quot" + top + "/photos/2024/q1/&quot</title>"));
    // The folder nothing happened in kept its page as it was.
    EXPECT_EQ(PageStamps(top).at(top + "/still/" + Page), stampsBefore.at(top + "/still/" + Page));

    run.Signal(SIGTERM);
    const ToolRun ended = run.Wait();
    EXPECT_EQ(ended.status, 0);
    EXPECT_FALSE(Contains(ended.err, "tarnwick-index:")) << ended.err;
    EXPECT_EQ(LeftoverTemporaryFiles(top), std::vector<std::string>{});
    const ToolRun checked = RunTool({"--check", "-r", "--page-name", Page, top}, temp.Path());
    EXPECT_EQ(checked.status, 0) << checked.out;
}

// Ctrl+C, SIGTERM (systemd's stop) and SIGHUP (a closed terminal) end the watch with
// status 0 and leave no temporary file, whether they come during the first run or
// while it watches.
class CliWatchStop : public testing::TestWithParam<int> {};

TEST_P(CliWatchStop, TheSignalEndsTheWatchCleanly) {
    TempFolder temp;
    for (int i = 0; i < 60; ++i) {
        const std::string folder = "top/folder " + std::to_string(i);
        temp.MakeFolder(folder);
        for (int j = 0; j < 10; ++j) temp.WriteFile(folder + "/file " + std::to_string(j), "x");
    }
    const std::string top = temp / "top";
    RunningTool run({"--watch", "-r", "-j", "1", top}, temp.Path());
    // The first page is there once the walk has begun, after the signals are taken.
    ASSERT_TRUE(WaitForFile(top + "/00_index.htm"));
    run.Signal(GetParam());
    const ToolRun ended = run.Wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_FALSE(Contains(ended.err, "tarnwick-index:")) << ended.err;
    EXPECT_EQ(LeftoverTemporaryFiles(top), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, CliWatchStop, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT    ? "Interrupt"
                                                : info.param == SIGTERM ? "Terminate"
                                                                        : "HangUp");
                         });

// The system's limit of watches, made small for this run alone: a user namespace of its
// own (as root may make one) gets a limit of its own.
TEST(CliWatch, AtTheSystemsWatchLimitItSaysSoAndGoesOnWithTheRest) {
    TempFolder temp;
    const std::vector<std::string> wrapper = {
        "unshare", "--user", "--map-root-user",
        "sh",      "-c",     "echo 4 > /proc/sys/user/max_inotify_watches && exec \"$0\" \"$@\""};
    {
        RunningTool probe({"--version"}, temp.Path(), wrapper);
        if (probe.Wait().status != 0) GTEST_SKIP() << "no user namespace with a limit of its own";
    }
    for (const char* folder : {"top/a", "top/b", "top/c", "top/d", "top/e", "top/f"})
        temp.MakeFolder(folder);
    const std::string top = temp / "top";

    RunningTool run({"--watch", "-r", "-j", "1", top}, temp.Path(), wrapper);
    ASSERT_TRUE(run.WaitFor([](const std::string& err) { return Contains(err, "watching "); }))
        << run.Err();
    // The walk goes top, a, b, c: the fourth watch is the last.
    EXPECT_TRUE(Contains(
        run.Err(), "tarnwick-index: warning: " + top +
                       "/d and 2 more folders: not watched: the system's limit of inotify watches "
                       "(fs.inotify.max_user_watches) is reached"))
        << run.Err();
    EXPECT_TRUE(Contains(run.Err(), "watching 4 folders")) << run.Err();
    for (const char* folder : {"", "/a", "/d", "/f"})
        EXPECT_TRUE(Exists(top + folder + "/00_index.htm")) << folder;

    const std::size_t from = run.Err().size();
    temp.WriteFile("top/later.txt");
    ASSERT_TRUE(run.WaitFor([&](const std::string& err) {
        return !WrittenSince(err, from).empty();
    })) << run.Err();
    EXPECT_EQ(WrittenSince(run.Err(), from), std::vector<std::string>{top + "/00_index.htm"});
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait().status, 0);
}

// Another user swaps a folder for a link to a folder outside the tree just as the watch
// opens it again to write its page: nothing may be written through the link. The watch
// runs here, on a thread of this test, so the swap comes at the worst moment.
TEST(CliWatch, AFolderSwappedForALinkAsItIsOpenedGetsNoPageThroughIt) {
    TempFolder temp;
    temp.MakeFolder("top/a");
    temp.MakeFolder("decoy");
    temp.WriteFile("top/a/inside.txt");
    temp.WriteFile("decoy/mine.txt", "untouched");
    temp.WriteFile("new.txt");
    const std::string top = temp / "top";

    std::atomic<bool> armed{false};
    WalkSeam seam;
    seam.beforeOpeningSubfolder = [&](const std::string& path) {
        if (path != top + "/a" || !armed.exchange(false)) return;
        fs::rename(top + "/a", top + "/a-old");
        fs::create_directory_symlink(temp / "decoy", top + "/a");
    };
    test::WatchHere watch({"-r", "-j", "1", top}, seam);
    EXPECT_TRUE(watch.WaitFor("watching 2 folders"));
    armed = true;
    fs::rename(temp / "new.txt", top + "/a/new.txt");
    // The swap itself is a change: the folder moved away is indexed where it now is.
    EXPECT_TRUE(watch.WaitFor("written: " + top + "/a-old/00_index.htm"));
    EXPECT_EQ(watch.Stop(), 0) << watch.Errors();

    EXPECT_FALSE(armed) << "the watch never opened the folder again";
    EXPECT_EQ(test::Snapshot(temp / "decoy"),
              (std::vector<std::pair<std::string, std::string>>{{"mine.txt", "untouched"}}));
    EXPECT_EQ(LinksDown(top + "/00_index.htm"),
              (std::vector<std::string>{"a/00_index.htm", "a-old/00_index.htm"}));
    EXPECT_EQ(LinksDown(top + "/a-old/00_index.htm"),
              (std::vector<std::string>{"inside.txt", "new.txt"}));
}

}  // namespace
}  // namespace tarnwick
