// The pages tested where they are read: a small tree of awkward names gets its pages
// written, through the real main window folder by folder (LIST作成, the title dialog,
// GO!, Save) or by tarnwick-index -r, and then headless Chromium walks it from the top
// page through every link shown (walk_pages.py): each link must land on its folder's
// page or its exact file (a folder whose page place a folder takes, on that folder
// itself), each name and title must read as the real one (a Shift-JIS name as its
// characters), and every picture must load.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <QProcess>

#include "shell/Unit1.h"
#include "page/forms/ListView.h"
#include "page/forms/Title.h"
#include "tests/cli/tool_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using test::Click;
using test::ErrorBoxWatch;
using test::FreeReleasedWindows;
using test::Modal;
using test::Script;
using test::StartIn;

// The folder holding the tree; its own name is awkward too, as the title shows its path.
const std::string kTop = "公開 & <木>";

// Folders and files below the top, parents first. Each file holds a line of text, so
// the browser shows it rather than downloading it.
const std::vector<std::string> kFolders = {
    "写真 2024",
    "写真 2024/😀 深い & 遠い",   // two levels down
    " blank ends ",              // a browser strips blanks at the ends of a link
    "nb\u00a0sp",                // a no-break space, which a plain text box turns into a blank
    "caf\xe9s",                  // not UTF-8 (Latin-1): shown as U+FFFD, linked by its bytes
    "#1 50% ?:\\x",              // a fragment, an escape, a query, a scheme, a backslash
    "\x93\xfa\x96\x7b\x8c\xea",  // 日本語 in Shift-JIS (an archive from Japanese Windows)
};
const std::vector<std::string> kFiles = {
    "メモ ～¥−.txt",           // ～ ¥ −, which Shift-JIS would give back as others
    "😀 emoji.txt",             // beyond Shift-JIS: a character reference
    "& < > \" ' # % ? :.txt",  // markup, a fragment, an escape, a query, a scheme
    "back\\slash.txt",         // a backslash, which a browser reads as "/"
    " lead.txt",               // a blank at the start, which a browser strips from a link
    "trail.txt ",              // a blank at the end, likewise
    "in  ner.txt",             // a run of blanks inside
    "no\u00a0break.txt",       // a no-break space
    "R\xe9sum\xe9.txt",        // not UTF-8 (Latin-1)
    "写真 2024/写真.txt",
    "写真 2024/😀 深い & 遠い/最後 ～.txt",
    " blank ends / x .txt",
    "caf\xe9s/menu.txt",
    "\x83\x5c\x83\x74\x83\x67.txt",  // ソフト.txt in Shift-JIS, whose "ソ" ends in "\\"
    "\x93\xfa\x96\x7b\x8c\xea/\x95\x5c.txt",  // 日本語/表.txt, "表" ending in "\\" too
};

// A folder named like the page, in a folder of its own: "web" can never hold its page,
// and its parent's link must land on "web" itself, not on the page of the folder below;
// that page, which a reader reaches through the listing of "web", must lead up to "web",
// not back to itself.
const std::string kPageNamedFolderParent = "web";

// How the pages are written, and how the walk finds them.
struct Writing {
    std::string name;
    bool throughTheWindow = false;
    std::vector<std::string> commandOptions = {};  // for tarnwick-index, before -r TOP
    std::string pageName = "00_index.htm";
    std::string charset = "Shift_JIS";  // the character set the browser must read
};

void PrintTo(const Writing& writing, std::ostream* out) {
    *out << writing.name;
}

// Takes the main window from folder to folder through its folder list, as the user
// does, and reads each folder's subfolders there.
class WindowWalk {
public:
    explicit WindowWalk(TForm1& window) : window_(window) {}

    // Opens the folder in the folder list with double-clicks, as the user would: the
    // entry on the way that is nearest to it, until the folder itself is shown.
    void OpenFolder(const std::string& folder) {
        TDirectoryListBox& list = *window_.DirectoryListBox1;
        for (int step = 0; list.CurrentFolder() != folder; ++step) {
            const int row = NearestEntryOnTheWay(folder);
            if (row < 0 || step > 20) {
                ADD_FAILURE() << "the folder list does not lead to " << folder;
                return;
            }
            const QModelIndex index = list.model()->index(row, 0);
            list.scrollTo(index);
            test::DoubleClick(list.viewport(), list.visualRect(index).center());
        }
    }

    // The subfolders of the folder shown: the entries after its own.
    std::vector<std::string> Subfolders() {
        TDirectoryListBox& list = *window_.DirectoryListBox1;
        std::vector<std::string> folders;
        const int count = static_cast<int>(list.EntryTexts().size());
        for (int row = list.SelectedIndex() + 1; row < count; ++row)
            folders.push_back(list.EntryPath(row));
        return folders;
    }

private:
    int NearestEntryOnTheWay(const std::string& folder) {
        TDirectoryListBox& list = *window_.DirectoryListBox1;
        int best = -1;
        std::size_t bestLength = 0;
        const int count = static_cast<int>(list.EntryTexts().size());
        for (int row = 0; row < count; ++row) {
            const std::string path = list.EntryPath(row);
            const std::string prefix = path == "/" ? path : path + "/";
            const bool onTheWay = path == folder || folder.compare(0, prefix.size(), prefix) == 0;
            if (onTheWay && path != list.CurrentFolder() && path.size() >= bestLength) {
                best = row;
                bestLength = path.size();
            }
        }
        return best;
    }

    TForm1& window_;
};

class BrowserTree : public testing::TestWithParam<Writing> {
protected:
    BrowserTree() : top_(root_ / kTop) {
        root_.MakeFolder(kTop);
        for (const std::string& folder : kFolders) root_.MakeFolder(kTop + "/" + folder);
        for (const std::string& file : kFiles)
            root_.WriteFile(kTop + "/" + file, "The file " + file + "\n");
        const std::string pageNamed =
            kTop + "/" + kPageNamedFolderParent + "/" + GetParam().pageName;
        root_.MakeFolder(pageNamed);
        root_.WriteFile(pageNamed + "/inner.txt", "The file inner.txt\n");
    }

    // LIST作成, GO! with the proposed title, and Save, in every folder of the tree in
    // turn, on the real main window started in the top folder.
    void SaveEveryPageThroughTheWindow() {
        StartIn start(top_);
        TForm1 window;
        window.show();
        ASSERT_TRUE(test::WaitUntilExposed(&window));
        FreeReleasedWindows();
        WindowWalk walk(window);
        std::deque<std::string> folders = {top_};
        while (!folders.empty()) {
            const std::string folder = folders.front();
            folders.pop_front();
            SCOPED_TRACE(folder);
            walk.OpenFolder(folder);
            ASSERT_EQ(test::WorkingFolder(), folder);
            for (const std::string& subfolder : walk.Subfolders()) folders.push_back(subfolder);
            // Save can only fail where a folder stands in the page's place.
            if (folder == top_ + "/" + kPageNamedFolderParent) continue;

            ErrorBoxWatch errors;
            Script script;
            script
                .Then([] { return Modal<TForm4>() != nullptr; },
                      [] { Click(Modal<TForm4>()->BitBtn1); })
                .Then(
                    [] {
                        const TForm3* preview = Modal<TForm3>();
                        return preview != nullptr && preview->Loaded();
                    },
                    [] { Click(Modal<TForm3>()->BitBtn1); });
            Click(window.SpeedButton3);
            FreeReleasedWindows();
            EXPECT_EQ(errors.Texts(), std::vector<std::string>{}) << "LIST作成 in " << folder;
        }
    }

    void WriteEveryPageWithTheCommand() {
        std::vector<std::string> arguments = GetParam().commandOptions;
        for (const char* argument : {"-q", "-r"}) arguments.push_back(argument);
        arguments.push_back(top_);
        const test::ToolRun run = test::RunTool(arguments, root_.Path());
        // The one folder that gets no page is the one whose page place a folder takes.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("tarnwick-index: " + top_ + "/" + kPageNamedFolderParent + "/" +
                                    GetParam().pageName + ": a folder stands in the page's place",
                                0),
                  0u)
            << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }

    // Walks the tree in the browser; its report, and whether it found nothing wrong.
    std::pair<bool, std::string> WalkInTheBrowser() {
        QProcess walker;
        walker.setProcessChannelMode(QProcess::MergedChannels);
        walker.start(TARNWICK_BROWSER_PYTHON,
                     {TARNWICK_WALK_PAGES, QString::fromStdString(top_), "--page-name",
                      QString::fromStdString(GetParam().pageName), "--charset",
                      QString::fromStdString(GetParam().charset)});
        if (!walker.waitForStarted())
            return {false, "cannot start " TARNWICK_BROWSER_PYTHON ": " +
                               walker.errorString().toStdString()};
        if (!walker.waitForFinished(240000)) {
            walker.kill();
            walker.waitForFinished();
            return {false, "the walk did not end: " + walker.readAll().toStdString()};
        }
        const std::string report = walker.readAll().toStdString();
        return {walker.exitStatus() == QProcess::NormalExit && walker.exitCode() == 0, report};
    }

    test::TempFolder root_;
    std::string top_;
};

TEST_P(BrowserTree, EveryLinkLandsOnItsTargetAndEveryNameReadsAsItsOwn) {
    if (GetParam().throughTheWindow)
        SaveEveryPageThroughTheWindow();
    else
        WriteEveryPageWithTheCommand();
    const auto [clean, report] = WalkInTheBrowser();
    std::printf("%s", report.c_str());
    EXPECT_TRUE(clean) << "the browser found the faults above";
}

// A further way of writing (say, the command with other options, its pages under
// another name or in another character set) is one more entry here.
INSTANTIATE_TEST_SUITE_P(
    Writings, BrowserTree,
    testing::Values(Writing{.name = "Window", .throughTheWindow = true}, Writing{.name = "Command"},
                    Writing{.name = "CommandPublishing",
                            .commandOptions = {"--charset", "utf-8", "--page-name", "index.html"},
                            .pageName = "index.html",
                            .charset = "UTF-8"}),
    [](const testing::TestParamInfo<Writing>& info) { return info.param.name; });

}  // namespace
}  // namespace tarnwick
