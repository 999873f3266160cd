// tarnwick-index run by root (as from cron) over a tree where another user ("nobody")
// owns folders and does what they can to turn the run against root: links out of the
// tree, folders swapped for links during the walk, files of their own under the
// command's names. Nothing outside the tree may change, nothing of theirs may be
// replaced without --force, and every failure must show in the exit status.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli/indexer.h"
#include "cli/options.h"
#include "cli/tree_watch.h"
#include "platform/paths.h"
#include "tests/cli/index_here.h"
#include "tests/cli/page_reading.h"
#include "tests/cli/tool_run.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ErrorLines;
using test::ReadWholeFile;
using test::RunIndexHere;
using test::RunningTool;
using test::RunTool;
using test::TempFolder;
using test::ToolRun;

const char* const PictureSources[] = {"logo_org.gif", "fold_org.gif", "file_org.gif"};
const char* const PictureCopies[] = {"logo.gif", "folder.gif", "file.gif"};

std::string ProgramPicture(int index) {
    return ReadWholeFile(FolderOfPath(ExecutableFullName()) + PictureSources[index]);
}

bool IsLink(const std::string& path) {
    return fs::is_symlink(fs::symlink_status(path));
}

bool IsRegularFile(const std::string& path) {
    return fs::is_regular_file(fs::symlink_status(path));
}

// Every entry below a folder, links not followed, with its bytes (a file), its target
// (a link) or nothing (a folder), its mode and its owner: a folder outside the tree
// must come out of a run exactly as it went in.
std::vector<std::string> Everything(const std::string& folder) {
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        struct stat facts {};
        ::lstat(entry.path().c_str(), &facts);
        std::string line = entry.path().string() + " " + std::to_string(facts.st_mode) + " " +
                           std::to_string(facts.st_uid) + " ";
        if (S_ISREG(facts.st_mode)) line += ReadWholeFile(entry.path().string());
        if (S_ISLNK(facts.st_mode)) line += fs::read_symlink(entry.path()).string();
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Root's files that another user would like to overwrite.
struct Outside {
    TempFolder folder;
    Outside() {
        folder.WriteFile("victim.conf", "secret\n");
        ::chmod((folder / "victim.conf").c_str(), 0600);
        folder.MakeFolder("decoy/deep");
    }
    std::string Victim() const { return folder / "victim.conf"; }
};

// Links named as the page and the pictures, pointing at root's file: the page's link
// is kept and its folder gets no page; the pictures' links are kept with a warning.
// With --force every link is replaced by the file itself. The victim never changes.
TEST(CliAttack, LinksOfThePageAndPictureNamesNeverLeadAWriteOutOfTheTree) {
    Outside outside;
    TempFolder temp;
    temp.MakeFolder("tree/u/page");
    temp.MakeFolder("tree/u/pictures");
    // A line break in a name would put a line of the user's choosing into the victim.
    temp.WriteFile("tree/u/page/x\r\nroot::0:0::: injected");
    ASSERT_EQ(::symlink(outside.Victim().c_str(), (temp / "tree/u/page/00_index.htm").c_str()), 0);
    for (const char* copy : PictureCopies)
        ASSERT_EQ(::symlink(outside.Victim().c_str(),
                            (temp / ("tree/u/pictures/" + std::string(copy))).c_str()),
                  0);
    test::GiveToNobody(temp / "tree/u");
    const std::string tree = temp / "tree";
    const auto before = Everything(outside.folder.Path());

    const ToolRun dryRun = RunTool({"--dry-run", "-r", tree}, temp.Path());
    EXPECT_EQ(dryRun.status, 0) << dryRun.err;
    EXPECT_EQ(dryRun.out, tree + "\n" + tree + "/u\n" + tree + "/u/page\n" + tree +
                              "/u/page/00_index.htm: would be kept: a symbolic link; the folder "
                              "would get no page\n" +
                              tree + "/u/pictures\n" + tree +
                              "/u/pictures/logo.gif: would be kept: a symbolic link\n" + tree +
                              "/u/pictures/folder.gif: would be kept: a symbolic link\n" + tree +
                              "/u/pictures/file.gif: would be kept: a symbolic link\n");

    const ToolRun run = RunTool({"-r", tree}, temp.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrorLines(run.err),
              (std::vector<std::string>{
                  "tarnwick-index: " + tree +
                      "/u/page/00_index.htm: kept, not replaced: a symbolic link (--force "
                      "replaces it); the folder gets no page",
                  "tarnwick-index: warning: " + tree +
                      "/u/pictures/logo.gif: kept, not replaced: a symbolic link (--force "
                      "replaces it)",
                  "tarnwick-index: warning: " + tree +
                      "/u/pictures/folder.gif: kept, not replaced: a symbolic link (--force "
                      "replaces it)",
                  "tarnwick-index: warning: " + tree +
                      "/u/pictures/file.gif: kept, not replaced: a symbolic link (--force "
                      "replaces it)"}))
        << run.err;
    EXPECT_TRUE(IsLink(tree + "/u/page/00_index.htm"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree + "/u/page/logo.gif")));
    EXPECT_TRUE(IsRegularFile(tree + "/u/pictures/00_index.htm"));
    for (const char* copy : PictureCopies) EXPECT_TRUE(IsLink(tree + "/u/pictures/" + copy));
    EXPECT_EQ(Everything(outside.folder.Path()), before);

    const ToolRun forced = RunTool({"--force", "-r", tree}, temp.Path());
    EXPECT_EQ(forced.status, 0) << forced.err;
    for (const char* folder : {"/u/page/", "/u/pictures/"}) {
        EXPECT_TRUE(IsRegularFile(tree + folder + "00_index.htm")) << folder;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ReadWholeFile(tree + folder + PictureCopies[i]), ProgramPicture(i))
                << folder << PictureCopies[i];
    }
    EXPECT_EQ(Everything(outside.folder.Path()), before);
}

// The other user swaps their folder for a link to a folder outside the tree at the
// worst moments: just before the walk opens it, and once it is open and listed, just
// before its page is written (and before its own subfolder is opened).
TEST(CliAttack, AFolderSwappedForALinkDuringTheWalkSendsNothingOutOfTheTree) {
    Outside outside;
    TempFolder temp;
    temp.MakeFolder("tree/u/before opening");
    temp.MakeFolder("tree/u/after listing/deep");
    temp.WriteFile("tree/u/after listing/deep/file.txt", "kept");
    test::GiveToNobody(temp / "tree/u");
    const std::string tree = temp / "tree";
    const std::string decoy = outside.folder / "decoy";
    const auto swap = [&](const std::string& folder) {
        fs::rename(folder, folder + " (moved)");
        fs::create_directory_symlink(decoy, folder);
    };
    const auto before = Everything(outside.folder.Path());

    WalkSeam seam;
    seam.beforeOpeningSubfolder = [&](const std::string& path) {
        if (path == tree + "/u/before opening") swap(path);
    };
    seam.afterListing = [&](const std::string& path) {
        if (path == tree + "/u/after listing") swap(path);
    };
    const ToolRun run = RunIndexHere({"-r", "-j", "1", tree}, seam);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Everything(outside.folder.Path()), before);
    // The folder open when it was swapped got its page and its subfolder's page where it
    // went; the one swapped before it was opened was not entered.
    EXPECT_TRUE(IsRegularFile(tree + "/u/after listing (moved)/00_index.htm"));
    EXPECT_TRUE(IsRegularFile(tree + "/u/after listing (moved)/file.gif"));
    EXPECT_TRUE(IsRegularFile(tree + "/u/after listing (moved)/deep/00_index.htm"));
    EXPECT_FALSE(fs::exists(tree + "/u/before opening (moved)/00_index.htm"));
}

// The other user exchanges their folder with another entry of theirs in one step
// (renameat2 with RENAME_EXCHANGE) just before the walk opens one of the two names: a
// folder that is a file when it is opened is left out with a warning, not a failure; one
// reached again under the other name is worked on once, not twice.
TEST(CliAttack, AFolderExchangedWithAnotherEntryIsLeftOutOrWorkedOnOnce) {
    struct Case {
        std::string what;
        std::function<void(TempFolder&)> make;  // tree/u/a is the folder
        std::string exchangedAt;                // which name is being opened
        std::string listed;                     // what --dry-run lists below tree/u
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"a file in the folder's place",
         [](TempFolder& temp) { temp.WriteFile("tree/u/f", "a file"); }, "a", "",
         "/u/a: left out: no longer a folder while the run went on"},
        {"the folder under the name of a link to it",
         [](TempFolder& temp) { ASSERT_EQ(::symlink("a", (temp / "tree/u/b").c_str()), 0); }, "b",
         "/u/a\n",
         "/u/b: left out: the same folder was already reached under another name in this run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool dryRun : {true, false}) {
            TempFolder temp;
            temp.MakeFolder("tree/u/a");
            temp.WriteFile("tree/u/a/inside.txt");
            c.make(temp);
            test::GiveToNobody(temp / "tree/u");
            const std::string tree = temp / "tree";
            WalkSeam seam;
            seam.beforeOpeningSubfolder = [&](const std::string& path) {
                if (path != tree + "/u/" + c.exchangedAt) return;
                const std::string other = c.exchangedAt == "a" ? "/u/f" : "/u/b";
                ASSERT_EQ(::renameat2(AT_FDCWD, (tree + "/u/a").c_str(), AT_FDCWD,
                                      (tree + other).c_str(), RENAME_EXCHANGE),
                          0);
            };
            std::vector<std::string> arguments = {"-q", "-r", "-j", "1", tree};
            if (dryRun) arguments.insert(arguments.begin(), "--dry-run");
            const ToolRun run = RunIndexHere(arguments, seam);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "tarnwick-index: warning: " + tree + c.warning + "\n");
            if (dryRun) {
                std::string listed = c.listed;
                for (std::size_t at = 0; (at = listed.find("/u/", at)) != std::string::npos;
                     at += tree.size() + 3)
                    listed.insert(at, tree);
                EXPECT_EQ(run.out, tree + "\n" + tree + "/u\n" + listed);
            }
        }
    }
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// --watch over a top folder of the other user's and a tree of root's: the user moves
// their folder out of the tree, then floods a folder until the system's queue of changes
// overflows and every tree is indexed again. The folder that left is never written again:
// not from a descriptor kept of it, not by the path it had. The watch runs here, on a
// thread of this test, so the flood comes while it is busy writing a page.
TEST(CliAttack, AfterLostChangesTheWatchWritesNothingInATopFolderThatLeftTheTree) {
    TempFolder temp;
    temp.MakeFolder("home/www/sub");
    temp.MakeFolder("tree/flood");
    temp.MakeFolder("away");
    test::GiveToNobody(temp / "home");
    test::GiveToNobody(temp / "tree/flood");
    const std::string www = temp / "home/www";
    const std::string tree = temp / "tree";
    int queued = 16384;
    if (std::FILE* limit = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(limit, "%d", &queued) != 1) queued = 16384;
        std::fclose(limit);
    }
    std::atomic<bool> flood{false};
    WalkSeam seam;
    seam.afterListing = [&](const std::string& path) {
        if (path != tree + "/flood" || !flood.exchange(false)) return;
        // Two changes a round, each unlike the last, so that none are merged.
        for (int i = 0; i <= queued; ++i) {
            const std::string name = tree + "/flood/." + std::to_string(i % 2);
            ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            ::unlink(name.c_str());
        }
    };
    test::WatchHere watch({"-r", "-j", "1", www, tree}, seam);
    EXPECT_TRUE(watch.WaitFor("watching 4 folders"));
    fs::rename(www, temp / "away/www");
    EXPECT_TRUE(watch.WaitFor(www + ": the folder was moved or removed"));
    // What a page written there again would show.
    temp.WriteFile("away/www/sub/new.txt");
    temp.MakeFolder("away/www/new folder");
    const auto before = Everything(temp / "away");

    const std::size_t from = watch.Errors().size();
    flood = true;
    temp.WriteFile("tree/flood/now.txt");
    // After the overflow every tree still watched is indexed again, its top page last.
    EXPECT_TRUE(watch.WaitFor("written: " + tree + "/00_index.htm", from));
    EXPECT_FALSE(flood) << "the flood never came";
    const int status = watch.Stop();
    const std::string err = watch.Errors();
    EXPECT_EQ(status, 0) << err;
    EXPECT_FALSE(Contains(err.substr(from), www)) << err;
    EXPECT_EQ(Everything(temp / "away"), before);
}

// A page of the other user's links out of the tree in every way a browser or a server
// could be led: --check resolves each beneath the top folder it was given and reports
// those that leave, so its report tells nothing of what exists beyond the tree. The top
// page's "Upper Folder" is the template's own and stays unreported.
TEST(CliAttack, CheckReportsEveryLinkThatLeavesTheTreeAndLooksNoFurther) {
    Outside outside;
    outside.folder.MakeFolder("secret");
    outside.folder.WriteFile("secret/root only.txt", "root's");
    ::chmod((outside.folder / "secret").c_str(), 0700);
    TempFolder temp;
    temp.MakeFolder("tree/u/pictures");
    temp.WriteFile("tree/shared.txt");
    ASSERT_EQ(::symlink((outside.folder / "secret").c_str(), (temp / "tree/u/leak").c_str()), 0);
    ASSERT_EQ(::symlink("../shared.txt", (temp / "tree/u/inside").c_str()), 0);
    ASSERT_EQ(::symlink("../../../../../../..", (temp / "tree/u/up").c_str()), 0);
    const std::string tree = temp / "tree";
    ASSERT_EQ(RunTool({"-q", "-r", tree}, temp.Path()).status, 0);
    const std::vector<std::string> leaving = {
        outside.Victim(),
        "../../../../../../../../../.." + outside.Victim(),
        "%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e" + outside.Victim(),
        "..%2F..%2F..%2F..%2F..%2F..%2F..%2F..%2F..%2F..%2F.." + outside.Victim(),
        "leak/root only.txt",
        "up" + outside.Victim(),
        "pictures/../../../" + std::string(temp.Path()).substr(1) + "/tree/shared.txt",
    };
    std::string page = test::PageOfAnEarlierRun() + "<a href=\"../shared.txt\">in the tree</a>\n" +
                       "<a href=\"inside\">a link that stays</a>\n" +
                       "<a href=\"pictures/./../../shared.txt\">steps that stay</a>\n";
    for (const std::string& link : leaving) page += "<a href=\"" + link + "\">out</a>\n";
    page += "<img src=\"" + outside.Victim() + "\">\n";
    temp.WriteFile("tree/u/00_index.htm", page);
    test::GiveToNobody(temp / "tree/u");

    const ToolRun checked = RunTool({"--check", "-r", tree}, temp.Path());
    EXPECT_EQ(checked.status, 1);
    std::string expected;
    for (std::string link : leaving) {
        // As a browser asks for it: its escapes undone.
        for (std::size_t at; (at = link.find("%2e")) != std::string::npos;)
            link.replace(at, 3, ".");
        for (std::size_t at; (at = link.find("%2F")) != std::string::npos;)
            link.replace(at, 3, "/");
        expected += tree + "/u/00_index.htm links to " + link + ", which leaves the tree\n";
    }
    expected += tree + "/u/00_index.htm shows the picture " + outside.Victim() +
                ", which leaves the tree\n";
    EXPECT_EQ(checked.out, expected);
}

// The other user's page, replaced by a sparse file of 4 GiB (4 KiB on disk) that begins
// like a page: --check reads it a piece at a time and no further than any page of the
// folder could reach, says so, and checks the links it read, in a small amount of memory
// (here under a limit of the address space that a read of the whole page would break).
TEST(CliAttack, CheckReadsAPageOfAnySizeInLittleMemoryAndSaysWhenItIsTooLarge) {
    TempFolder temp;
    temp.MakeFolder("tree/u");
    const std::string tree = temp / "tree";
    ASSERT_EQ(RunTool({"-q", "-r", tree}, temp.Path()).status, 0);
    temp.WriteFile("tree/u/00_index.htm",
                   test::PageOfAnEarlierRun() + "<a href=\"gone.txt\">gone</a>\n");
    constexpr off_t Huge = off_t{4} << 30;
    ASSERT_EQ(::truncate((temp / "tree/u/00_index.htm").c_str(), Huge), 0);
    test::GiveToNobody(temp / "tree/u");

    RunningTool run({"--check", "-r", "-j", "2", tree}, temp.Path(),
                    test::AddressSpaceCap(1u << 30));
    const ToolRun checked = run.Wait(std::chrono::seconds(120));
    EXPECT_EQ(checked.status, 1) << checked.err;
    const std::string page = tree + "/u/00_index.htm";
    const std::string head = page +
                             " is larger than any page Tarnwick could write for its folder (" +
                             std::to_string(Huge) + " bytes, at most ";
    const std::string tail =
        "); it is not read past that\n" + page + " links to gone.txt, which is missing\n";
    EXPECT_TRUE(checked.out.starts_with(head) && checked.out.ends_with(tail)) << checked.out;
    EXPECT_EQ(std::count(checked.out.begin(), checked.out.end(), '\n'), 2) << checked.out;
}

// The date and size a page shows for the file `name`, as "DATE SIZE"; "" when the page
// lists no file of that name.
std::string ShownDateAndSize(const std::string& page, const std::string& name) {
    std::size_t at = page.find("<a href=\"" + name + "\">");
    if (at == std::string::npos) return "";
    const auto nextCell = [&] {
        static const std::string font = "<font size=\"2\">";
        at = page.find(font, at) + font.size();
        return page.substr(at, page.find("</font>", at) - at);
    };
    nextCell();  // the name
    const std::string date = nextCell();
    return date + " " + nextCell();
}

// Sets the last-write time of an entry itself (a link's own, not its target's).
void SetDate(const std::string& path, int year, int month, int day) {
    struct tm noon {};
    noon.tm_year = year - 1900;
    noon.tm_mon = month - 1;
    noon.tm_mday = day;
    noon.tm_hour = 12;
    const timespec times[2] = {{::mktime(&noon), 0}, {::mktime(&noon), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The other user links to root's files in a folder only root may read: root's run shows
// the links' own date and size, not the files', and a link to root's folder is no folder
// in the page. A link whose owner owns its target, and root's own link, are followed.
TEST(CliAttack, ALinkIsFollowedForItsFactsOnlyWhereItsOwnerCouldLook) {
    Outside outside;
    outside.folder.MakeFolder("secret");
    outside.folder.WriteFile("secret/report.pdf", std::string(50000, 'r'));
    SetDate(outside.folder / "secret/report.pdf", 2001, 2, 3);
    ::chmod((outside.folder / "secret").c_str(), 0700);
    TempFolder temp;
    temp.MakeFolder("tree/u");
    temp.WriteFile("tree/u/mine.txt", std::string(30000, 'm'));
    const std::string u = temp / "tree/u";
    const std::string report = outside.folder / "secret/report.pdf";
    ASSERT_EQ(::symlink(report.c_str(), (u + "/leak").c_str()), 0);
    ASSERT_EQ(::symlink((outside.folder / "secret").c_str(), (u + "/leak-folder").c_str()), 0);
    ASSERT_EQ(::symlink("mine.txt", (u + "/own").c_str()), 0);
    ASSERT_EQ(::symlink(report.c_str(), (u + "/roots").c_str()), 0);
    test::GiveToNobody(u);
    ASSERT_EQ(::lchown((u + "/roots").c_str(), 0, 0), 0);
    SetDate(u + "/mine.txt", 2002, 3, 4);
    for (const char* link : {"leak", "leak-folder", "own", "roots"})
        SetDate(u + "/" + link, 1999, 9, 9);

    const ToolRun run = RunTool({"-q", "-r", temp / "tree"}, temp.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string page = ReadWholeFile(u + "/00_index.htm");
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"leak", "Sep/9/1999 1KB"},
        {"leak-folder", "Sep/9/1999 1KB"},
        {"own", "Mar/4/2002 30KB"},
        {"roots", "Feb/3/2001 49KB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownDateAndSize(page, c.name), c.shown) << c.name;
    EXPECT_EQ(page.find("leak-folder/00_index.htm"), std::string::npos);
}

// The user's own page and pictures under the command's names stay theirs: a page
// without the generator line keeps its folder from getting a page (a failure), a picture
// that is not one of the program's is kept with a warning. --force replaces them.
TEST(CliAttack, FilesOfTheUsersOwnUnderTheCommandsNamesAreKeptUnlessForced) {
    TempFolder temp;
    temp.MakeFolder("tree/own page");
    temp.MakeFolder("tree/own logo");
    temp.MakeFolder("tree/folder named file.gif/file.gif");
    temp.WriteFile("tree/own page/00_index.htm", "<html>my own page</html>");
    temp.WriteFile("tree/own logo/logo.gif", "GIF89a my photo");
    // A copy of another of the program's pictures is an earlier run's: replaced silently.
    temp.WriteFile("tree/own logo/folder.gif", ProgramPicture(2));
    test::GiveToNobody(temp / "tree");
    const std::string tree = temp / "tree";

    const ToolRun dryRun = RunTool({"--dry-run", "-r", tree}, temp.Path());
    EXPECT_EQ(dryRun.status, 0) << dryRun.err;
    EXPECT_EQ(
        dryRun.out,
        tree + "\n" + tree + "/folder named file.gif\n" + tree +
            "/folder named file.gif/file.gif: would be kept: a folder, which is never replaced\n" +
            tree + "/folder named file.gif/file.gif\n" + tree + "/own logo\n" + tree +
            "/own logo/logo.gif: would be kept: not one of Tarnwick's pictures\n" + tree +
            "/own page\n" + tree +
            "/own page/00_index.htm: would be kept: a page that Tarnwick did not "
            "write; the folder would get no page\n");

    const ToolRun run = RunTool({"-r", tree}, temp.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrorLines(run.err),
              (std::vector<std::string>{
                  "tarnwick-index: warning: " + tree +
                      "/folder named file.gif/file.gif: a folder stands in the picture's place "
                      "and is never replaced, not even with --force",
                  "tarnwick-index: warning: " + tree +
                      "/own logo/logo.gif: kept, not replaced: not one of Tarnwick's pictures "
                      "(--force replaces it)",
                  "tarnwick-index: " + tree +
                      "/own page/00_index.htm: kept, not replaced: a page that Tarnwick did not "
                      "write (--force replaces it); the folder gets no page"}))
        << run.err;
    EXPECT_EQ(ReadWholeFile(tree + "/own page/00_index.htm"), "<html>my own page</html>");
    EXPECT_FALSE(fs::exists(tree + "/own page/logo.gif"));
    EXPECT_EQ(ReadWholeFile(tree + "/own logo/logo.gif"), "GIF89a my photo");
    EXPECT_EQ(ReadWholeFile(tree + "/own logo/folder.gif"), ProgramPicture(1));
    EXPECT_TRUE(IsRegularFile(tree + "/own logo/00_index.htm"));

    // Pages and pictures of an earlier run are the command's to replace.
    ASSERT_EQ(RunTool({"-r", tree}, temp.Path()).status, 1);

    const ToolRun dryForced =
        RunTool({"--dry-run", "--force", "-r", tree + "/own page"}, temp.Path());
    EXPECT_EQ(dryForced.out, tree + "/own page\n" + tree +
                                 "/own page/00_index.htm: would be replaced: a page that Tarnwick "
                                 "did not write\n");
    const ToolRun forced = RunTool({"--force", "-r", tree}, temp.Path());
    // A folder is never replaced, so it stays a warning.
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(ErrorLines(forced.err),
              std::vector<std::string>{"tarnwick-index: warning: " + tree +
                                       "/folder named file.gif/file.gif: a folder stands in the "
                                       "picture's place and is never replaced, not even with "
                                       "--force"})
        << forced.err;
    EXPECT_NE(ReadWholeFile(tree + "/own page/00_index.htm"), "<html>my own page</html>");
    EXPECT_EQ(ReadWholeFile(tree + "/own page/logo.gif"), ProgramPicture(0));
    EXPECT_EQ(ReadWholeFile(tree + "/own logo/logo.gif"), ProgramPicture(0));
}

// A picture that cannot be written fails its folder (the page is still written), the
// program's own pictures missing fail the run before anything is written, and --check
// follows every src as it follows every href.
TEST(CliAttack, PicturesThatCannotBeWrittenOrAreMissingAreFailures) {
    TempFolder temp;
    temp.MakeFolder("tree/read-only");
    temp.WriteFile("tree/notes.txt");
    // An earlier run's copy of another picture, made read-only.
    temp.WriteFile("tree/read-only/logo.gif", ProgramPicture(2));
    ::chmod((temp / "tree/read-only/logo.gif").c_str(), 0444);
    const std::string tree = temp / "tree";

    TempFolder noPictures;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-r", tree}, {"--dry-run", "-r", tree}}) {
        const ToolRun run = RunIndexHere(arguments, {}, noPictures.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tarnwick-index: cannot read the picture " + noPictures.Path() +
                               "/logo_org.gif: No such file or directory\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(tree + "/00_index.htm"));

    const ToolRun run = RunTool({"-r", tree}, temp.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrorLines(run.err),
              std::vector<std::string>{"tarnwick-index: " + tree +
                                       "/read-only/logo.gif: cannot write the picture: "
                                       "Permission denied"})
        << run.err;
    EXPECT_TRUE(IsRegularFile(tree + "/read-only/00_index.htm"));
    EXPECT_EQ(ReadWholeFile(tree + "/read-only/file.gif"), ProgramPicture(2));

    // What the check sees of a picture: a file must stand under its name.
    fs::remove(tree + "/file.gif");
    fs::remove(tree + "/logo.gif");
    temp.MakeFolder("tree/logo.gif");
    const ToolRun checked = RunTool({"--check", tree}, temp.Path());
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out,
              tree + "/00_index.htm shows the picture logo.gif, which is not a file\n" + tree +
                  "/00_index.htm shows the picture file.gif, which is missing\n");
}

bool IsLeftover(const std::string& name) {
    return name.find(".tarnwick-") != std::string::npos;
}

std::set<std::string> LeftoversIn(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (IsLeftover(entry.path().filename().string()))
            names.insert(entry.path().filename().string());
    return names;
}

// A run killed in the middle of writing a page (by the file size limit, the way a full
// quota or a kill does it) leaves nothing: the page has no name until it is whole. What
// a run killed between naming and renaming it leaves is removed by the next run, and
// only that: names of the pattern that are another user's, or links, or folders, stay.
TEST(CliAttack, TheNextRunRemovesWhatAKilledRunLeftAndNothingElse) {
    Outside outside;
    TempFolder temp;
    temp.MakeFolder("tree");
    for (int i = 0; i < 40; ++i) temp.WriteFile("tree/file " + std::to_string(i) + ".txt");
    const std::string tree = temp / "tree";
    for (const bool pageThere : {false, true}) {
        if (pageThere) temp.WriteFile("tree/00_index.htm", test::PageOfAnEarlierRun());
        const ToolRun killed = RunTool({"-q", tree}, temp.Path(), test::As::Caller, 4096);
        EXPECT_EQ(killed.status, 128 + SIGXFSZ);
        EXPECT_EQ(test::Snapshot(tree).size(), pageThere ? 41u : 40u);
        EXPECT_TRUE(LeftoversIn(tree).empty());
    }

    temp.WriteFile("tree/.00_index.htm.tarnwick-00000000c0de", "a killed run's");
    temp.WriteFile("tree/.logo.gif.tarnwick-0123456789ab", "another user's");
    ASSERT_EQ(::chown((tree + "/.logo.gif.tarnwick-0123456789ab").c_str(), 65534, 65534), 0);
    ASSERT_EQ(
        ::symlink(outside.Victim().c_str(), (tree + "/.file.gif.tarnwick-0123456789ab").c_str()),
        0);
    temp.MakeFolder("tree/.folder.gif.tarnwick-0123456789ab");
    std::set<std::string> others = LeftoversIn(tree);
    others.erase(".00_index.htm.tarnwick-00000000c0de");
    const auto before = Everything(outside.folder.Path());

    const ToolRun next = RunTool({"-q", tree}, temp.Path());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(LeftoversIn(tree), others);
    EXPECT_TRUE(IsRegularFile(tree + "/00_index.htm"));
    EXPECT_EQ(Everything(outside.folder.Path()), before);
}

// Runs at once on one tree (two cron jobs that overlap, a --watch and a manual -r): each
// clears the temporary files that killed runs left, and none may take another's live one
// for such a leftover, even when every writer's lock comes late. All succeed, and the
// pages are those of the last run.
TEST(CliAttack, RunsAtOnceOnOneTreeAllSucceed) {
    TempFolder temp;
    const std::vector<std::string> folders = {"", "/a", "/b", "/c", "/d", "/e"};
    for (const std::string& folder : folders) temp.MakeFolder("tree" + folder);
    const std::string tree = temp / "tree";
    ASSERT_EQ(RunTool({"-q", "-r", tree}, temp.Path()).status, 0);
    for (int round = 1; round <= 3; ++round) {
        // A file that grows every round: every page changes, so every run replaces it.
        for (const std::string& folder : folders)
            temp.WriteFile("tree" + folder + "/notes.txt", std::string(round * 2000, 'x'));
        std::vector<std::unique_ptr<test::RunningTool>> runs;
        for (int i = 0; i < 8; ++i)
            runs.push_back(std::make_unique<test::RunningTool>(
                std::vector<std::string>{"-q", "-r", "-j", i % 2 == 0 ? "1" : "4", tree},
                temp.Path(),
                std::vector<std::string>{"env", std::string("LD_PRELOAD=") + TARNWICK_LATE_LOCK}));
        for (auto& run : runs) {
            const ToolRun ran = run->Wait(std::chrono::seconds(120));
            EXPECT_EQ(ran.status, 0) << "round " << round << ": " << ran.err;
            EXPECT_EQ(ran.err, "") << "round " << round;
        }
    }
    for (const std::string& folder : folders) {
        const ToolRun page = RunTool({"--stdout", tree + folder}, temp.Path());
        EXPECT_EQ(ReadWholeFile(tree + folder + "/00_index.htm"), page.out) << folder;
        EXPECT_TRUE(LeftoversIn(tree + folder).empty()) << folder;
    }
}

// A --watch keeps a tree current while two loops of -r (cron jobs, a user's own runs)
// write the same pages and files keep changing: every run succeeds, and the watch reports
// no failure.
TEST(CliAttack, AWatchAndTwoLoopsOfRunsOnOneTreeAllSucceed) {
    TempFolder temp;
    for (const char* folder : {"tree/a", "tree/b", "tree/c"}) temp.MakeFolder(folder);
    const std::string tree = temp / "tree";
    RunningTool watch({"--watch", "-r", tree}, temp.Path());
    ASSERT_TRUE(watch.WaitFor([](const std::string& err) { return Contains(err, "watching "); }))
        << watch.Err();
    std::atomic<int> running{2};
    std::vector<std::thread> loops;
    std::vector<std::vector<ToolRun>> ran(2);
    for (int loop = 0; loop < 2; ++loop)
        loops.emplace_back([&, loop] {
            for (int i = 0; i < 4; ++i)
                ran[loop].push_back(RunTool({"-q", "-r", tree}, temp.Path()));
            --running;
        });
    for (int change = 0; running > 0; ++change) {
        temp.WriteFile(std::string("tree/") + "abc"[change % 3] + "/changing.txt",
                       std::string(static_cast<std::size_t>(change), 'x'));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& loop : loops) loop.join();
    for (const auto& runs : ran)
        for (const ToolRun& run : runs) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
        }
    watch.Signal(SIGTERM);
    const ToolRun ended = watch.Wait();
    EXPECT_EQ(ended.status, 0);
    EXPECT_FALSE(Contains(ended.err, "tarnwick-index:")) << ended.err;
}

// A page or picture that cannot be read for a passing reason (no descriptor left, as
// under "ulimit -n 20") may well be the command's own: the run reports the error as it
// is, with no advice to force a replacement, and the folder fails.
TEST(CliAttack, AFileThatCannotBeReadForNowIsReportedAsTheErrorItIs) {
    TempFolder temp;
    temp.MakeFolder("tree");
    const std::string tree = temp / "tree";
    ASSERT_EQ(RunTool({"-q", tree}, temp.Path()).status, 0);
    temp.WriteFile("tree/notes.txt");  // the page would change
    rlimit usual{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &usual), 0);
    WalkSeam seam;
    seam.afterListing = [&](const std::string&) {
        const rlimit none{0, usual.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &none);
    };
    for (const bool dryRun : {false, true}) {
        std::vector<std::string> arguments = {"-q", "-j", "1", tree};
        if (dryRun) arguments.insert(arguments.begin(), "--dry-run");
        const ToolRun run = RunIndexHere(arguments, seam);
        ::setrlimit(RLIMIT_NOFILE, &usual);
        EXPECT_EQ(run.status, 1) << dryRun;
        std::string expected = "tarnwick-index: " + tree +
                               "/00_index.htm: cannot read the page: Too many open files" +
                               (dryRun ? "" : "; the folder gets no page") + "\n";
        // The dry run goes on to the pictures, which cannot be read either.
        if (dryRun)
            for (const char* copy : PictureCopies)
                expected += "tarnwick-index: " + tree + "/" + copy +
                            ": cannot read the picture: Too many open files\n";
        EXPECT_EQ(run.err, expected);
    }
    EXPECT_EQ(test::LinksDown(test::ReadSavedPage(ReadWholeFile(tree + "/00_index.htm"))),
              std::vector<std::string>{});
}

// A file removed, or replaced by a folder, between the listing and its lookup is no file
// of the folder any more: it is left out of the page, and the folder does not fail.
TEST(CliAttack, FilesThatVanishBetweenListingAndLookupAreLeftOut) {
    TempFolder temp;
    temp.MakeFolder("tree");
    for (const char* name : {"gone.txt", "kept.txt", "now a folder"})
        temp.WriteFile("tree/" + std::string(name));
    const std::string tree = temp / "tree";
    WalkSeam seam;
    seam.afterListing = [&](const std::string&) {
        fs::remove(tree + "/gone.txt");
        fs::remove(tree + "/now a folder");
        fs::create_directory(tree + "/now a folder");
    };
    const ToolRun run = RunIndexHere({"-q", tree}, seam);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(test::LinksDown(test::ReadSavedPage(ReadWholeFile(tree + "/00_index.htm"))),
              std::vector<std::string>{"kept.txt"});
}

}  // namespace
}  // namespace tarnwick
