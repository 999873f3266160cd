// The page tarnwick-index writes is the page the window saves for the same folder: the
// title and preview dialogs driven as a user drives them (offscreen), over the names the
// main window's lists read, beside the command's saved file and its standard output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "browse/file_list.h"
#include "browse/folder_list.h"
#include "page/forms/ListView.h"
#include "page/forms/Title.h"
#include "platform/directory.h"
#include "tests/cli/tool_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test_support.h"

namespace tarnwick {
namespace {

using test::ReadWholeFile;
using test::RunTool;
using test::TempFolder;
using test::ToolRun;

class Names : public NameList {
public:
    explicit Names(std::vector<std::string> names) : names_(std::move(names)) {}
    int Count() const override { return static_cast<int>(names_.size()); }
    std::string At(int index) const override { return names_.at(static_cast<size_t>(index)); }

private:
    std::vector<std::string> names_;
};

// LIST作成, GO! with the proposed title, then Save, as the main window runs them with
// its two name lists filled for the folder; returns the saved page.
std::string SaveThroughTheWindow(const std::string& folder) {
    const Names folderNames(SubfolderNames(SystemDirectory(), folder));
    const Names fileNames(FileNames(SystemDirectory(), folder));
    std::string listTitle;
    const PageRequest request{listTitle, folder, folderNames, fileNames};

    {
        test::Script script;
        script
            .Then([] { return test::Modal<TForm4>() != nullptr; },
                  [] { test::Click(test::Modal<TForm4>()->BitBtn1); })
            .Then(
                [] {
                    return test::Modal<TForm3>() != nullptr && test::Modal<TForm3>()->Generated();
                },
                [] { test::Click(test::Modal<TForm3>()->BitBtn1); });
        auto* title = new TForm4(request, nullptr);
        title->exec();
    }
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

}  // namespace
}  // namespace tarnwick
