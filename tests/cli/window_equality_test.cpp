// The page tarnwick-index writes is the page the window saves for the same folder: the
// real main window started in the folder, LIST作成, GO! and Save clicked as a user
// clicks them (offscreen), beside the command's saved file and its standard output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "page/forms/ListView.h"
#include "page/forms/Title.h"
#include "platform/page_encoder.h"
#include "platform/system_clock.h"
#include "shell/Unit1.h"
#include "tests/cli/page_reading.h"
#include "tests/cli/tool_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using test::As;
using test::Click;
using test::Modal;
using test::ReadWholeFile;
using test::RunTool;
using test::Script;
using test::TempFolder;
using test::ToolRun;

// The main window started in the folder; LIST作成, GO! with the proposed title, then
// Save; returns the saved page. No error box may come up on the way.
std::string SaveThroughTheWindow(const std::string& folder) {
    test::StartIn startIn(folder);
    TForm1 window;
    window.show();
    EXPECT_TRUE(test::WaitUntilExposed(&window));
    test::FreeReleasedWindows();
    test::ErrorBoxWatch errors;
    {
        Script script;
        script
            .Then([] { return Modal<TForm4>() != nullptr; },
                  [] { Click(Modal<TForm4>()->BitBtn1); })
            .Then([] { return Modal<TForm3>() != nullptr && Modal<TForm3>()->Loaded(); },
                  [] { Click(Modal<TForm3>()->BitBtn1); });
        Click(window.SpeedButton3);
    }
    test::FreeReleasedWindows();
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{});
    return ReadWholeFile(folder + "/00_index.htm");
}

TEST(CliWindowEquality, TheCommandWritesTheBytesTheWindowSaves) {
    TempFolder temp;
    temp.MakeFolder("資料 <1> & 2/写真");
    temp.MakeFolder("資料 <1> & 2/b folder");
    temp.MakeFolder("資料 <1> & 2/.hidden");
    temp.WriteFile("資料 <1> & 2/メモ.txt", std::string(3000, 'm'));
    temp.SetModified("資料 <1> & 2/メモ.txt", 1006516800);  // 23 November 2001
    temp.WriteFile("資料 <1> & 2/R&D <draft> \"v2\".txt", "r");
    temp.WriteFile("資料 <1> & 2/50% off? #1.txt", "");
    temp.WriteFile("資料 <1> & 2/emoji 😀 〜.txt", "e");
    temp.WriteSizedFile("資料 <1> & 2/big.bin", 3ll << 30);
    temp.WriteFile("資料 <1> & 2/.hidden.txt");
    const std::string folder = temp / "資料 <1> & 2";
    ASSERT_EQ(::mkfifo((folder + "/a fifo").c_str(), 0644), 0);

    // The window lists the command's own files; two runs leave a page that lists itself
    // at its own size, which every later save keeps.
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(RunTool({"--keep-own-files", "-q", folder}, temp.Path()).status, 0);
    const std::string saved = SaveThroughTheWindow(folder);
    ASSERT_NE(saved.find("R&amp;D &lt;draft&gt; &quot;v2&quot;.txt"), std::string::npos);
    ASSERT_NE(saved.find("3145729KB"), std::string::npos);

    const ToolRun toStdout = RunTool({"--keep-own-files", "--stdout", folder}, temp.Path());
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_TRUE(toStdout.out == saved) << toStdout.out << "\n-----\n" << saved;
    ASSERT_EQ(RunTool({"--keep-own-files", "-q", folder}, temp.Path()).status, 0);
    EXPECT_TRUE(ReadWholeFile(folder + "/00_index.htm") == saved);
}

// The href values of a page, as its bytes hold them, that a browser would not take as
// they stand: a blank or control character at either end (stripped), or a tab or line
// break inside (dropped), so the link would name another file.
std::vector<std::string> HrefsABrowserWouldChange(const std::string& page) {
    std::vector<std::string> changed;
    const std::string start = "<a href=\"";
    for (size_t at = page.find(start); at != std::string::npos; at = page.find(start, at)) {
        at += start.size();
        const std::string value = page.substr(at, page.find('"', at) - at);
        const auto atEnd = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
        if (value.empty() || atEnd(value.front()) || atEnd(value.back()) ||
            value.find_first_of("\t\n\r") != std::string::npos)
            changed.push_back(value);
    }
    return changed;
}

// The date and size cells of the file row whose link text is `shown`.
std::string CellsOfRow(const std::string& page, const std::string& shown) {
    const size_t link = page.find("<font size=\"2\">" + shown + "</font></a>\r\n");
    if (link == std::string::npos) return "no row for " + shown;
    const size_t date = page.find("<td><font size=\"2\">", link);
    const size_t size = page.find("<td><font size=\"2\">", date + 1);
    const auto cell = [&](size_t at) {
        at += std::string("<td><font size=\"2\">").size();
        return page.substr(at, page.find("</font>", at) - at);
    };
    return cell(date) + " " + cell(size);
}

// A date as the page shows it, in the page's bytes.
std::string PageDate(int year, int month, int day) {
    return EncodePageText(SystemMonthNames()[static_cast<size_t>(month - 1)]) + "/" +
           std::to_string(day) + "/" + std::to_string(year);
}

// A folder holding every kind of real name the lists once changed or the lookups once
// got wrong: the window's page and the command's are the same bytes, every link names
// its entry exactly, and every date and size is the file's own.
TEST(CliWindowEquality, EveryRealNameAndDateComesOutTheSameFromWindowAndCommand) {
    TempFolder temp;
    temp.MakeFolder("names");
    const std::string folder = temp / "names";
    // "\x93\xfa\x96\x7b": 日本 in Shift-JIS, from an archive made on Japanese Windows.
    const std::vector<std::string> folders = {"sub\u00a0nb", "  ", " docs", "a\nb",
                                              "\x93\xfa\x96\x7b"};
    for (const std::string& name : folders) temp.MakeFolder("names/" + name);
    struct File {
        std::string name;
        std::string shown;  // the link text, as the page's bytes hold it
        int year, month, day;
        std::int64_t size;
        std::string sizeText;
    };
    const std::vector<File> files = {
        {"nb\u00a0sp.txt", "nb&#xA0;sp.txt", 2001, 11, 23, 3000, "3KB"},
        {"tab\tname.txt", "tab\tname.txt", 2001, 11, 23, 1, "1KB"},
        {"bad\xff\xfe.txt", "bad&#xFFFD;&#xFFFD;.txt", 2001, 11, 23, 1, "1KB"},
        {" lead.txt", " lead.txt", 2001, 11, 23, 2048, "3KB"},
        {"trail.txt ", "trail.txt ", 2001, 11, 23, 1, "1KB"},
        {"*", "*", 1999, 12, 31, 1, "1KB"},
        {"??", "??", 2005, 5, 5, 1025, "2KB"},
        {"star*.txt", "star*.txt", 2200, 7, 4, 5000, "5KB"},
        {"starA.txt", "starA.txt", 1970, 1, 2, 1, "1KB"},
        {"old.txt", "old.txt", 1970, 1, 1, 0, "1KB"},
        {"future.txt", "future.txt", 2200, 1, 1, 0, "1KB"},
        {"line\nbreak.txt", "line&#xA;break.txt", 2001, 11, 23, 0, "1KB"},
        {"cr\rname.txt", "cr&#xD;name.txt", 2001, 11, 23, 0, "1KB"},
        {"ls\u2028sep.txt", "ls&#x2028;sep.txt", 2001, 11, 23, 0, "1KB"},
        {"back\\slash.txt", "back\\slash.txt", 2001, 11, 23, 0, "1KB"},
        {"secret.bin", "secret.bin", 2001, 11, 23, 5'000'000, "4883KB"},
        // ソフト.txt in Shift-JIS ("ソ" ends in "\\"): the Shift-JIS page holds its very bytes.
        {"\x83\x5c\x83\x74\x83\x67.txt", "\x83\x5c\x83\x74\x83\x67.txt", 2001, 11, 23, 0, "1KB"},
    };
    for (const File& file : files) {
        temp.WriteSizedFile("names/" + file.name, file.size);
        temp.SetModified("names/" + file.name,
                         test::LocalEpoch(file.year, file.month, file.day, 12));
    }
    // Nobody may read it; its size is still its own, for the window and the command alike.
    ASSERT_EQ(::chmod((folder + "/secret.bin").c_str(), 0), 0);

    const std::string saved = SaveThroughTheWindow(folder);
    EXPECT_EQ(test::ReadSavedPage(saved).problems, std::vector<std::string>{});
    for (const File& file : files)
        EXPECT_EQ(CellsOfRow(saved, file.shown),
                  PageDate(file.year, file.month, file.day) + " " + file.sizeText)
            << file.shown;

    // Every link names its entry's exact bytes, and a browser takes it as it stands.
    std::multiset<std::string> expected = {"../00_index.htm", SupportPageAddress};
    for (const std::string& name : folders) expected.insert(name + "/00_index.htm");
    for (const File& file : files) expected.insert(file.name);
    const std::vector<std::string> links = test::ReadSavedPage(saved).links;
    EXPECT_EQ(std::multiset<std::string>(links.begin(), links.end()), expected);
    EXPECT_EQ(HrefsABrowserWouldChange(saved), std::vector<std::string>{});

    // The window saved the pictures beside its page; the command leaves its own files out.
    const ToolRun toStdout = RunTool({"--stdout", folder}, temp.Path());
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_TRUE(toStdout.out == saved) << toStdout.out << "\n-----\n" << saved;
    // The command run by a user who may not read secret.bin gives the same page.
    test::GiveToNobody(folder);
    const ToolRun asNobody = RunTool({"-q", folder}, temp.Path(), As::Nobody);
    EXPECT_EQ(asNobody.status, 0) << asNobody.err;
    EXPECT_TRUE(ReadWholeFile(folder + "/00_index.htm") == saved);
}

}  // namespace
}  // namespace tarnwick
