#include "shell/Unit1.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QListView>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "page/forms/ListView.h"
#include "page/forms/Title.h"
#include "platform/qt/memo_text.h"
#include "platform/volumes.h"
#include "tests/support/expected_page.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using Names = std::vector<std::string>;

using test::Click;
using test::ErrorBoxWatch;
using test::Modal;
using test::Script;
using test::StartIn;
using test::WorkingFolder;

std::string Text(const QPlainTextEdit* memo) {
    return memo->toPlainText().toStdString();
}
// The lines of a name list as the user sees them, the empty one after the last line break
// included.
std::size_t LinesShown(const QPlainTextEdit* memo) {
    return test::CountOf(MemoText(*memo), "\n") + 1;
}
std::string Caption(const QWidget& window) {
    return window.windowTitle().toStdString();
}

// The start folder of the browsing cases: subfolders Old and images, a hidden subfolder,
// the files b.txt, A.TXT and notes, a hidden file and a FIFO.
class ShellMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"work/docs/Old", "work/docs/images/raw", "work/docs/.cache"})
            root_.MakeFolder(folder);
        root_.WriteFile("work/docs/b.txt", "b");
        root_.WriteFile("work/docs/A.TXT", "a");
        root_.WriteFile("work/docs/notes", "n");
        root_.WriteFile("work/docs/.hidden", "h");
        root_.WriteFile("work/docs/images/photo.jpg", "p");
        ASSERT_EQ(::mkfifo((root_ / "work/docs/pipe").c_str(), 0644), 0);
        docs_ = root_ / "work/docs";
    }

    // The real main window started in a folder and shown; the folder stays current until
    // the test ends.
    std::unique_ptr<TForm1> Start(const std::string& folder) {
        start_ = std::make_unique<StartIn>(folder);
        auto window = std::make_unique<TForm1>();
        window->show();
        EXPECT_TRUE(test::WaitUntilExposed(window.get()));
        return window;
    }

    // Selects a folder list entry with a click, as the user would.
    static void ClickEntry(TForm1& window, int row) {
        QListView* view = window.DirectoryListBox1;
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    static void OpenEntry(TForm1& window, int row) {
        QListView* view = window.DirectoryListBox1;
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        test::DoubleClick(view->viewport(), view->visualRect(index).center());
    }
    static int EntryRow(TForm1& window, const std::string& text) {
        const Names texts = window.DirectoryListBox1->EntryTexts();
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i] == text) return static_cast<int>(i);
        ADD_FAILURE() << "no entry " << text;
        return -1;
    }
    static void ClickFile(TForm1& window, int row) {
        QListView* view = window.FileListBox1;
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    // The page that LIST作成 makes of the lists as they stand: the proposed title taken,
    // the preview's text read, the preview cancelled; no error box may come up.
    static std::string PageOfTheLists(TForm1& window) {
        ErrorBoxWatch errors;
        std::string page;
        Script script;
        script
            .Then([] { return Modal<TForm4>() != nullptr; },
                  [] { Click(Modal<TForm4>()->BitBtn1); })
            .Then([] { return Modal<TForm3>() != nullptr && Modal<TForm3>()->Loaded(); },
                  [&] {
                      page = MemoText(*Modal<TForm3>()->Memo1);
                      Click(Modal<TForm3>()->BitBtn2);
                  });
        Click(window.SpeedButton3);
        EXPECT_EQ(errors.Texts(), Names{});
        return page;
    }

    test::TempFolder root_;
    std::string docs_;
    std::unique_ptr<StartIn> start_;
};

TEST_F(ShellMainWindow, StartsWithTheStartFolderInTheListsAndTheCaption) {
    auto window = Start(docs_);
    EXPECT_EQ(Caption(*window), "TARNWICK ～" + docs_);
    EXPECT_EQ(Text(window->Memo1), "images\nOld\n");
    EXPECT_EQ(Text(window->Memo2), "A.TXT\nb.txt\nnotes\n");
    EXPECT_EQ(window->FileListBox1->Names(), (Names{"A.TXT", "b.txt", "notes"}));
    const Names entries = window->DirectoryListBox1->EntryTexts();
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries.front(), "/");
    EXPECT_EQ(Names(entries.end() - 4, entries.end()), (Names{"work", "docs", "images", "Old"}));
    const int selected = window->DirectoryListBox1->SelectedIndex();
    EXPECT_EQ(selected, static_cast<int>(entries.size()) - 3);
    EXPECT_EQ(window->DirectoryListBox1->currentIndex().row(), selected);
    EXPECT_EQ(WorkingFolder(), docs_);
    EXPECT_TRUE(window->ListTitle.empty());
    EXPECT_EQ(Form1, window.get());
    // The drive chooser shows the volume that holds the folder.
    const auto volumes = SystemVolumes().Mounted();
    const int volume = VolumeIndexOfFolder(volumes, docs_);
    ASSERT_GE(volume, 0);
    EXPECT_EQ(window->DriveComboBox1->currentText().toStdString(),
              VolumeEntryText(volumes[static_cast<std::size_t>(volume)]));
    EXPECT_TRUE(window->StatusBar1->currentMessage().isEmpty());
}

TEST_F(ShellMainWindow, OpeningASubfolderRaisesTheFileListsChangeFirst) {
    auto window = Start(docs_);
    std::vector<std::string> events;
    QObject::connect(window->FileListBox1, &TFileListBox::change,
                     [&] { events.push_back("file " + Caption(*window)); });
    QObject::connect(window->DirectoryListBox1, &TDirectoryListBox::change,
                     [&] { events.push_back("folder " + Caption(*window)); });
    OpenEntry(*window, EntryRow(*window, "images"));
    const std::string images = docs_ + "/images";
    EXPECT_EQ(WorkingFolder(), images);
    EXPECT_EQ(events, (Names{"file TARNWICK ～" + images, "folder Tarnwick " + images}));
    EXPECT_EQ(Caption(*window), "Tarnwick " + images);
    EXPECT_EQ(Text(window->Memo1), "raw\n");
    EXPECT_EQ(Text(window->Memo2), "photo.jpg\n");
    EXPECT_EQ(window->DirectoryListBox1->EntryTexts().back(), "raw");

    // Then the first entry, the root, opened with Enter.
    ClickEntry(*window, 0);
    QTest::keyClick(window->DirectoryListBox1, Qt::Key_Return);
    EXPECT_EQ(WorkingFolder(), "/");
    EXPECT_EQ(Caption(*window), "Tarnwick /");
    EXPECT_EQ(window->DirectoryListBox1->SelectedIndex(), 0);
    Names rootFolders;
    for (const std::string& name : Names{"bin", "etc", "tmp", "usr"})
        if (Text(window->Memo1).find(name + "\n") != std::string::npos) rootFolders.push_back(name);
    EXPECT_EQ(rootFolders, (Names{"bin", "etc", "tmp", "usr"}));
    EXPECT_EQ(Text(window->Memo1).find(".\n"), std::string::npos);
    EXPECT_EQ(window->DirectoryListBox1->EntryTexts().size(),
              LinesShown(window->Memo1));  // every subfolder, plus the root
}

TEST_F(ShellMainWindow, AClickOnAPathEntryThenOnAFileShowsThatEntrysPath) {
    auto window = Start(docs_);
    window->Memo1->setPlainText("edited\n");
    window->Memo2->setPlainText("replaced\n");
    const int work = EntryRow(*window, "work");
    ClickEntry(*window, work);
    EXPECT_EQ(window->DirectoryListBox1->SelectedIndex(), work);
    EXPECT_EQ(Caption(*window), "TARNWICK ～" + docs_);
    EXPECT_EQ(WorkingFolder(), docs_);

    ClickFile(*window, 1);
    EXPECT_EQ(Caption(*window), "TARNWICK ～" + root_ / "work");
    EXPECT_EQ(Text(window->Memo1), "edited\n");
    EXPECT_EQ(Text(window->Memo2), "A.TXT\nb.txt\nnotes\n");
    EXPECT_EQ(window->DirectoryListBox1->EntryTexts().back(), "Old");
    EXPECT_EQ(WorkingFolder(), docs_);

    // The file already selected: no change, so an edit survives.
    QSignalSpy changes(window->FileListBox1, &TFileListBox::change);
    window->Memo2->setPlainText("kept\n");
    ClickFile(*window, 1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(Text(window->Memo2), "kept\n");
    // Another file: a change.
    ClickFile(*window, 2);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(Text(window->Memo2), "A.TXT\nb.txt\nnotes\n");
}

TEST_F(ShellMainWindow, OpeningTheCurrentEntryChangesNothing) {
    auto window = Start(docs_);
    window->Memo1->setPlainText("edited\n");
    QSignalSpy changes(window->DirectoryListBox1, &TDirectoryListBox::change);
    OpenEntry(*window, EntryRow(*window, "docs"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(Text(window->Memo1), "edited\n");
}

TEST_F(ShellMainWindow, AFolderDeletedAfterReadingShowsNotFoundAndChangesNothing) {
    auto window = Start(docs_);
    window->Memo1->setPlainText("edited\n");
    const std::string caption = Caption(*window);
    const Names entries = window->DirectoryListBox1->EntryTexts();
    ASSERT_EQ(::rmdir((docs_ + "/Old").c_str()), 0);
    QSignalSpy fileChanges(window->FileListBox1, &TFileListBox::change);
    QSignalSpy folderChanges(window->DirectoryListBox1, &TDirectoryListBox::change);
    const int old = EntryRow(*window, "Old");
    ErrorBoxWatch watch;
    OpenEntry(*window, old);
    EXPECT_EQ(watch.Text(), "ﾌｧｲﾙが見つかりません.");
    EXPECT_EQ(watch.Caption(), "Tarnwick");
    EXPECT_EQ(WorkingFolder(), docs_);
    EXPECT_EQ(Caption(*window), caption);
    EXPECT_EQ(Text(window->Memo1), "edited\n");
    EXPECT_EQ(Text(window->Memo2), "A.TXT\nb.txt\nnotes\n");
    EXPECT_EQ(window->DirectoryListBox1->EntryTexts(), entries);
    EXPECT_EQ(window->DirectoryListBox1->SelectedIndex(), old);
    EXPECT_EQ(fileChanges.count() + folderChanges.count(), 0);
}

// The unprivileged child runs a copy of this program with only one test selected (see
// test::RunChildTest); the test runs only when so started.
struct ChildRun {
    std::string program;  // a copy of this test program
    std::string test;
};

int RunChild(void* run) {
    const auto& child = *static_cast<const ChildRun*>(run);
    ::setenv(test::kChildVariable, "unprivileged", 1);
    const std::string filter = "--gtest_filter=ShellProcessChild." + child.test;
    char* const arguments[] = {const_cast<char*>(child.program.c_str()),
                               const_cast<char*>(filter.c_str()), nullptr};
    ::execv(child.program.c_str(), arguments);
    return 127;
}

TEST_F(ShellMainWindow, AFolderThatMayNotBeEnteredShowsAccessDenied) {
    root_.MakeFolder("start/locked");
    root_.MakeFolder("start/open");
    ASSERT_EQ(::chmod((root_ / "start/locked").c_str(), 0700), 0);
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod((root_ / "start/locked").c_str(), 0), 0);
    }
    // The child gives up root, so the permission bits bind. It runs a copy of this program
    // in the fixture, which it may read wherever the build lies.
    ChildRun run{root_ / "child-program", "OpenLockedFolder"};
    std::filesystem::copy_file("/proc/self/exe", run.program);
    ASSERT_EQ(::chmod(run.program.c_str(), 0755), 0);
    EXPECT_EQ(test::RunUnprivileged(root_ / "start", RunChild, &run), 0);
}

TEST(ShellProcessChild, OpenLockedFolder) {
    if (!test::InChildProcess()) GTEST_SKIP() << "runs in its own process";
    auto window = std::make_unique<TForm1>();
    window->show();
    const std::string before = Caption(*window);
    const std::string folder = WorkingFolder();
    const Names entries = window->DirectoryListBox1->EntryTexts();
    int locked = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == "locked") locked = static_cast<int>(i);
    ASSERT_GE(locked, 0);
    QListView* view = window->DirectoryListBox1;
    const QModelIndex index = view->model()->index(locked, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    ErrorBoxWatch watch;
    QTest::keyClick(view, Qt::Key_Enter);
    EXPECT_EQ(watch.Text(), "ﾌｧｲﾙへのｱｸｾｽが拒否されました.");
    EXPECT_EQ(Caption(*window), before);
    EXPECT_EQ(WorkingFolder(), folder);
    EXPECT_EQ(Text(window->Memo1), "locked\nopen\n");
    EXPECT_EQ(window->DirectoryListBox1->SelectedIndex(), locked);
}

TEST_F(ShellMainWindow, FoldersDifferingOnlyInCaseAreBothListedAndOpened) {
    root_.MakeFolder("cases/Data");
    root_.MakeFolder("cases/data");
    root_.WriteFile("cases/Data/upper");
    root_.WriteFile("cases/data/lower");
    auto window = Start(root_ / "cases");
    EXPECT_EQ(Text(window->Memo1), "Data\ndata\n");
    OpenEntry(*window, EntryRow(*window, "data"));
    EXPECT_EQ(Text(window->Memo2), "lower\n");
    OpenEntry(*window, EntryRow(*window, "cases"));
    OpenEntry(*window, EntryRow(*window, "Data"));
    EXPECT_EQ(WorkingFolder(), root_ / "cases/Data");
    EXPECT_EQ(Text(window->Memo2), "upper\n");
}

TEST_F(ShellMainWindow, JapaneseNamesAndAnEmptyFolder) {
    root_.MakeFolder("jp/写真");
    root_.MakeFolder("jp/empty");
    root_.WriteFile("jp/写真/表.txt");
    root_.WriteFile("jp/ノート.txt");
    auto window = Start(root_ / "jp");
    EXPECT_EQ(Text(window->Memo1), "empty\n写真\n");
    EXPECT_EQ(Text(window->Memo2), "ノート.txt\n");
    OpenEntry(*window, EntryRow(*window, "写真"));
    EXPECT_EQ(Caption(*window), "Tarnwick " + root_ / "jp/写真");
    EXPECT_EQ(Text(window->Memo2), "表.txt\n");
    EXPECT_EQ(window->DirectoryListBox1->EntryPath(window->DirectoryListBox1->SelectedIndex()),
              root_ / "jp/写真");

    OpenEntry(*window, EntryRow(*window, "jp"));
    OpenEntry(*window, EntryRow(*window, "empty"));
    EXPECT_EQ(WorkingFolder(), root_ / "jp/empty");
    EXPECT_EQ(Caption(*window), "Tarnwick " + root_ / "jp/empty");
    EXPECT_EQ(Text(window->Memo1), "");
    EXPECT_EQ(Text(window->Memo2), "");
    EXPECT_EQ(window->DirectoryListBox1->EntryTexts().back(), "empty");
}

TEST_F(ShellMainWindow, NamesThatAreNotValidUtf8AreListedWithTheirBytes) {
    root_.MakeFolder("raw/sub\xff");
    root_.WriteFile("raw/bad\xfe.txt");
    root_.WriteFile("raw/good.txt");
    auto window = Start(root_ / "raw");
    EXPECT_EQ(window->FileListBox1->Names(), (Names{"bad\xfe.txt", "good.txt"}));
    EXPECT_EQ(window->DirectoryListBox1->EntryTexts().back(), "sub\xff");
    EXPECT_EQ(LinesShown(window->Memo1), 2u);
    EXPECT_EQ(LinesShown(window->Memo2), 3u);
    OpenEntry(*window, EntryRow(*window, "sub\xff"));
    EXPECT_EQ(WorkingFolder(), root_ / "raw/sub\xff");
}

// The lists show each name on one line in a form that says which bytes it holds, and
// give every line that still reads so back as the name's exact bytes; the page made from
// them links every real name, a no-break space, a tab and stray bytes included. A line
// the user types is taken as typed.
TEST_F(ShellMainWindow, ListsShowEachNameOnOneLineAndGiveBackItsExactBytes) {
    const std::map<std::string, std::string> files = {
        {"tab\tname", "tab\\tname"},
        {"bad\xfe.txt", "bad\\xFE.txt"},
        {"back\\slash", "back\\\\slash"},
        {"nb\u00a0sp.txt", "nb\u00a0sp.txt"},
    };
    const std::map<std::string, std::string> folders = {
        {"sub\u00a0nb", "sub\u00a0nb"},
        {"a\nb", "a\\nb"},
    };
    for (const auto& [name, shown] : folders) root_.MakeFolder("names/" + name);
    for (const auto& [name, shown] : files) root_.WriteFile("names/" + name);
    auto window = Start(root_ / "names");

    std::string memo1, memo2;
    for (const std::string& name : window->DirectoryListBox1->EntryTexts())
        if (folders.count(name) != 0) memo1 += folders.at(name) + "\n";
    for (const std::string& name : window->FileListBox1->Names()) memo2 += files.at(name) + "\n";
    EXPECT_EQ(MemoText(*window->Memo1), memo1);
    EXPECT_EQ(MemoText(*window->Memo2), memo2);
    EXPECT_EQ(LinesShown(window->Memo2), 5u);
    // The choosers show the same one-line form.
    const QAbstractItemModel& rows = *window->FileListBox1->model();
    ASSERT_EQ(rows.rowCount(), 4);
    for (int row = 0; row < rows.rowCount(); ++row)
        EXPECT_EQ(rows.index(row, 0).data().toString().toStdString(),
                  files.at(window->FileListBox1->Names()[static_cast<std::size_t>(row)]));

    window->Memo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->Memo2, "back\\slash");
    const std::string page = PageOfTheLists(*window);
    for (const char* link :
         {"<a href=\"sub\u00a0nb/00_index.htm\"><font size=\"2\">sub\u00a0nb</font>",
          "<a href=\"a%0Ab/00_index.htm\"><font size=\"2\">a&#xA;b</font>",
          "<a href=\"tab%09name\"><font size=\"2\">tab\tname</font>",
          "<a href=\"bad%FE.txt\"><font size=\"2\">bad\uFFFD.txt</font>",
          "<a href=\"nb\u00a0sp.txt\"><font size=\"2\">nb\u00a0sp.txt</font>"})
        EXPECT_EQ(test::CountOf(page, link), 1u) << link;
    // Listed, and typed with one backslash, which is that same name as typed.
    EXPECT_EQ(test::CountOf(page, "<a href=\"back%5Cslash\">"), 2u) << page;
    // The two tables' heads, two folder rows and five file rows, each complete.
    EXPECT_EQ(test::CountOf(page, "</td>\n  </tr>"), 2u + 2u + 5u) << page;
}

// A name moved by cut and paste keeps its exact characters: a line triple-clicked, cut
// and pasted at the end of the list still names its file, a no-break space included, and
// the clipboard (and the selection, where there is one) holds what the list shows.
TEST_F(ShellMainWindow, ANameCutAndPastedBackStillNamesItsFile) {
    root_.MakeFolder("moved");
    for (const char* name : {"a.txt", "nb\u00a0sp", "z.txt"})
        root_.WriteFile("moved/" + std::string(name));
    auto window = Start(root_ / "moved");
    QPlainTextEdit& memo = *window->Memo2;
    ASSERT_EQ(MemoText(memo), "a.txt\nnb\u00a0sp\nz.txt\n");
    memo.setFocus();
    QTextCursor line(memo.document());
    line.setPosition(static_cast<int>(memo.toPlainText().indexOf(QStringLiteral("sp"))));
    const QPoint at = memo.cursorRect(line).center();
    test::DoubleClick(memo.viewport(), at);
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(memo.textCursor().selectedText(), QStringLiteral("nb\u00a0sp\u2028"));
    QTest::keyClick(&memo, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("nb\u00a0sp\n"));
    ASSERT_EQ(MemoText(memo), "a.txt\nz.txt\n");
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(MemoText(memo), "a.txt\nz.txt\nnb\u00a0sp\n");
    // A copy of the name alone, selected by keyboard, into the selection too.
    memo.moveCursor(QTextCursor::Up);
    QTest::keyClick(&memo, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("nb\u00a0sp"));
    if (QApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Selection),
                  QStringLiteral("nb\u00a0sp"));
    }
    // The page links the file by its name and shows its date.
    const std::string page = PageOfTheLists(*window);
    EXPECT_EQ(test::CountOf(page, "<a href=\"nb\u00a0sp\"><font size=\"2\">nb\u00a0sp</font>"), 1u)
        << page;
}

// Whether a glyph's outline is a backslash: a stroke from the top left to the bottom
// right, with nothing at the other two corners (a yen sign has arms at both top corners
// and a stem at the bottom middle).
bool LooksLikeABackslash(const QPainterPath& glyph) {
    const QRectF box = glyph.boundingRect();
    const auto at = [&](qreal x, qreal y) {
        return glyph.contains(QPointF(box.left() + x * box.width(), box.top() + y * box.height()));
    };
    return !box.isEmpty() && at(0.1, 0.05) && at(0.9, 0.95) && !at(0.9, 0.05) && !at(0.1, 0.95) &&
           !at(0.5, 0.9);
}

// Pixels of the escapes' colour (a red-violet, apart from text black and selection blue).
int EscapeColoured(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() - c.green() > 60 && c.blue() - c.green() > 30) ++count;
        }
    return count;
}

// An escaped name cannot look like a real one: in the File List and in the file chooser
// "\t" of a file named a<TAB>b is drawn in the escapes' colour and in a font whose U+005C
// is a backslash, while the real name "a¥tb" is drawn as it is; the text stays as shown.
TEST_F(ShellMainWindow, EscapesAreDrawnApartFromANamesOwnCharacters) {
    root_.MakeFolder("look");
    root_.WriteFile("look/a\tb");
    root_.WriteFile("look/a\u00a5tb");
    auto window = Start(root_ / "look");
    QPlainTextEdit& memo = *window->Memo2;
    const QString text = memo.toPlainText();
    ASSERT_TRUE(text.contains(QStringLiteral("a\\tb")) && text.contains(u"a\u00a5tb"))
        << Text(&memo);
    const QTextBlock block = memo.document()->findBlock(0);
    const qsizetype escape = block.text().indexOf(QStringLiteral("\\t"));
    const qsizetype yen = block.text().indexOf(u'\u00a5');
    const auto formatAt = [&](qsizetype at) -> std::optional<QTextCharFormat> {
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.start <= at && at < range.start + range.length) return range.format;
        return std::nullopt;
    };
    const std::optional<QTextCharFormat> escapeFormat = formatAt(escape);
    ASSERT_TRUE(escapeFormat && formatAt(escape + 1)) << "the escape is drawn as the name is";
    EXPECT_FALSE(formatAt(yen)) << "the real yen sign is drawn as an escape";
    EXPECT_FALSE(formatAt(escape - 1)) << "the name's own a is drawn as an escape";
    EXPECT_NE(escapeFormat->foreground().color(), memo.palette().color(QPalette::Text));
    // The escape's font, as the system resolves it, draws U+005C as a backslash.
    const QFont escapeFont = escapeFormat->font();
    const QRawFont raw = QRawFont::fromFont(escapeFont);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("\\"));
    ASSERT_EQ(glyphs.size(), 1);
    EXPECT_TRUE(LooksLikeABackslash(raw.pathForGlyph(glyphs[0])))
        << QFontInfo(escapeFont).family().toStdString();
    EXPECT_EQ(MemoText(memo), text.toStdString());

    // The chooser draws the two rows apart, the escape in its colour.
    QListView& chooser = *window->FileListBox1;
    const QImage shown = chooser.viewport()->grab().toImage();
    std::map<std::string, QImage> rows;
    for (int row = 0; row < chooser.model()->rowCount(); ++row) {
        const QModelIndex index = chooser.model()->index(row, 0);
        rows[index.data().toString().toStdString()] = shown.copy(chooser.visualRect(index));
    }
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_GT(EscapeColoured(rows.at("a\\tb")), 0);
    EXPECT_EQ(EscapeColoured(rows.at("a\u00a5tb")), 0);
}

// A folder of many names: every one is in the lists the moment the folder is open, and
// the page made from the lists has every one, each in its exact bytes.
TEST_F(ShellMainWindow, ManyNamesAreAllInTheListsAndOnThePage) {
    std::string memo1, memo2;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "d" + std::to_string(1000 + i);
        root_.MakeFolder("many/" + name);
        memo1 += name + "\n";
    }
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "f" + std::to_string(10000 + i) + ".txt";
        root_.WriteFile("many/" + name);
        memo2 += name + "\n";
    }
    root_.WriteFile("many/tab\there.txt");
    memo2 += "tab\\there.txt\n";
    auto window = Start(root_.Path());
    OpenEntry(*window, EntryRow(*window, "many"));
    ASSERT_EQ(WorkingFolder(), root_ / "many");
    EXPECT_EQ(MemoText(*window->Memo1), memo1);
    EXPECT_EQ(MemoText(*window->Memo2), memo2);

    const std::string page = PageOfTheLists(*window);
    // The two tables' heads, 100 folder rows and 3001 file rows, each complete.
    EXPECT_EQ(test::CountOf(page, "</td>\n  </tr>"), 2u + 100u + 3001u);
    for (const char* link : {"<a href=\"d1099/00_index.htm\">", "<a href=\"f10000.txt\">",
                             "<a href=\"f12999.txt\">", "<a href=\"tab%09here.txt\">"})
        EXPECT_EQ(test::CountOf(page, link), 1u) << link;
}

// Tab moves on to the next control: a name list and the preview never take a tab
// character.
TEST_F(ShellMainWindow, TabMovesTheFocusOutOfTheNameLists) {
    auto window = Start(docs_);
    test::MakeActive(window.get());
    for (QPlainTextEdit* memo : {window->Memo1, window->Memo2}) {
        const std::string before = MemoText(*memo);
        memo->setFocus();
        ASSERT_TRUE(memo->hasFocus());
        QTest::keyClick(memo, Qt::Key_Tab);
        EXPECT_FALSE(memo->hasFocus()) << memo->objectName().toStdString();
        EXPECT_EQ(MemoText(*memo), before);
    }
    // The preview's page text takes none either.
    bool pressed = false;
    Script script;
    script.Then([] { return Modal<TForm4>() != nullptr; }, [] { Click(Modal<TForm4>()->BitBtn1); })
        .Then([] { return Modal<TForm3>() != nullptr && Modal<TForm3>()->Loaded(); },
              [&] {
                  QPlainTextEdit* memo = Modal<TForm3>()->Memo1;
                  const std::string before = MemoText(*memo);
                  test::MakeActive(Modal<TForm3>());
                  memo->setFocus();
                  ASSERT_TRUE(memo->hasFocus());
                  QTest::keyClick(memo, Qt::Key_Tab);
                  pressed = true;
                  EXPECT_FALSE(memo->hasFocus());
                  EXPECT_EQ(MemoText(*memo), before);
                  Click(Modal<TForm3>()->BitBtn2);
              });
    Click(window->SpeedButton3);
    EXPECT_TRUE(pressed);
}

// A folder whose name holds a line break on the way down is one entry like any other,
// so Folder List holds exactly the subfolders.
TEST_F(ShellMainWindow, AFolderWithALineBreakOnTheWayPutsNoStrayLineIntoFolderList) {
    root_.MakeFolder("a\nb/x");
    root_.MakeFolder("a\nb/y\nz");
    auto window = Start(root_ / "a\nb");
    EXPECT_EQ(MemoText(*window->Memo1), "x\ny\\nz\n");
    EXPECT_EQ(Caption(*window), "TARNWICK ～" + root_ / "a\nb");
    const QAbstractItemModel& rows = *window->DirectoryListBox1->model();
    EXPECT_EQ(rows.index(window->DirectoryListBox1->SelectedIndex(), 0).data().toString(),
              QString("a\\nb"));
    OpenEntry(*window, EntryRow(*window, "y\nz"));
    EXPECT_EQ(WorkingFolder(), root_ / "a\nb/y\nz");
    EXPECT_EQ(MemoText(*window->Memo1), "");
}

TEST_F(ShellMainWindow, StartedInTheRootTheRootEntryIsSelected) {
    auto window = Start("/");
    EXPECT_EQ(Caption(*window), "TARNWICK ～/");
    EXPECT_EQ(window->DirectoryListBox1->SelectedIndex(), 0);
    const Names entries = window->DirectoryListBox1->EntryTexts();
    ASSERT_GE(entries.size(), 2u);
    // One line deleted: every visible subfolder stays, the first one included.
    EXPECT_EQ(Text(window->Memo1).substr(0, entries[1].size() + 1), entries[1] + "\n");
}

TEST_F(ShellMainWindow, MouseMovesSetAndClearTheStatusText) {
    auto window = Start(docs_);
    const std::vector<std::pair<QWidget*, std::string>> cases = {
        {window->SpeedButton1, "プログラムを終了します"},
        {window->SpeedButton3, "フォルダ内容のリストを作成します"},
        {window->SpeedButton4, "作成したリストを表示します"},
        {window->SpeedButton5, "作成したリストを編集します"},
        {window->SpeedButton7, "作成したリストを編集するHTML Editorを設定します"},
        {window->SpeedButton2, "使い方のヒント"},
        {window->SpeedButton6, "バージョン情報"},
    };
    for (const auto& [button, status] : cases) {
        QTest::mouseMove(button, QPoint(13, 13));
        EXPECT_EQ(window->StatusBar1->currentMessage().toStdString(), status);
        // Into a name list: nothing reported over the panel, so the text stays.
        QTest::mouseMove(window->Memo1, QPoint(40, 40));
        EXPECT_EQ(window->StatusBar1->currentMessage().toStdString(), status);
        // The panel between the two button groups clears it.
        QTest::mouseMove(window->Panel1, QPoint(250, 18));
        EXPECT_TRUE(window->StatusBar1->currentMessage().isEmpty());
    }
    EXPECT_EQ(window->SpeedButton2->cursor().shape(), Qt::WhatsThisCursor);
    EXPECT_EQ(window->SpeedButton3->toolTip().toStdString(), "LIST作成");
    EXPECT_TRUE(window->Memo1->toolTip().isEmpty());
}

TEST_F(ShellMainWindow, ExitEndsTheProcessAtOnceWithCodeZero) {
    StartIn start(docs_);
    EXPECT_EQ(test::RunChildTest("ShellProcessChild.ClickExit").exitCode, 0);
}

TEST(ShellProcessChild, ClickExit) {
    if (!test::InChildProcess()) GTEST_SKIP() << "runs in its own process";
    auto* window = new TForm1();
    window->show();
    window->Memo1->setPlainText("unsaved edit\n");
    QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
    ::_exit(3);  // never reached when EXIT ends the process
}

TEST_F(ShellMainWindow, LooksRightOnScreen) {
    auto window = Start(docs_);
    QTest::mouseMove(window->SpeedButton3, QPoint(13, 13));
    const char* out = std::getenv("TARNWICK_SHOT");
    if (out != nullptr) {
        EXPECT_TRUE(window->grab().save(out));
    }
    // The pictures are drawn: the folder list's first row is not blank.
    const QImage image = window->DirectoryListBox1->viewport()->grab().toImage();
    bool drawn = false;
    for (int x = 0; x < 16 && !drawn; ++x)
        for (int y = 0; y < 16 && !drawn; ++y) drawn = image.pixelColor(x + 2, y).value() < 200;
    EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace tarnwick
