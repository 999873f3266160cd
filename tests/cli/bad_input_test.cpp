// Input that tarnwick-index must survive: each failing folder reported on one line of
// standard error, every other folder still indexed, exit status 1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/page_reading.h"
#include "tests/cli/tool_run.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::As;
using test::ReadWholeFile;
using test::RunTool;
using test::TempFolder;
using test::ToolRun;

bool HasPage(const std::string& folder) {
    struct stat facts {};
    return ::stat((folder + "/00_index.htm").c_str(), &facts) == 0;
}

// The lines of standard error without the summary line.
std::vector<std::string> ErrorLines(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end - at);
        if (line.find(" folders, ") == std::string::npos) lines.push_back(line);
        at = end == std::string::npos ? err.size() : end + 1;
    }
    return lines;
}

TEST(CliBadInput, FoldersThatMayNotBeReadOrWrittenAreReportedAndTheOthersDone) {
    TempFolder temp;
    for (const char* folder : {"top/locked/inner", "top/read-only", "top/open"})
        temp.MakeFolder(folder);
    temp.WriteFile("top/open/file.txt");
    const std::string top = temp / "top";
    test::GiveToNobody(top);
    ::chmod((top + "/locked").c_str(), 0);
    ::chmod((top + "/read-only").c_str(), 0555);

    const ToolRun run = RunTool({"-r", top}, temp.Path(), As::Nobody);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrorLines(run.err),
              (std::vector<std::string>{
                  "tarnwick-index: " + top + "/locked: cannot read the folder: Permission denied",
                  "tarnwick-index: " + top +
                      "/read-only: cannot write the page: ﾌｧｲﾙ 00_index.htm を作成できません (the "
                      "page or the folder may not be written)"}))
        << run.err;
    EXPECT_TRUE(HasPage(top));
    EXPECT_TRUE(HasPage(top + "/open"));
    EXPECT_FALSE(HasPage(top + "/read-only"));
}

TEST(CliBadInput, AReadOnlyPageStaysAsItWasAndIsReported) {
    TempFolder temp;
    temp.MakeFolder("top/sub");
    temp.WriteFile("top/sub/00_index.htm", "my own page");
    ::chmod((temp / "top/sub/00_index.htm").c_str(), 0444);

    const ToolRun run = RunTool({"-r", temp / "top"}, temp.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrorLines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(temp / "top/sub: cannot write the page: "), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadWholeFile(temp / "top/sub/00_index.htm"), "my own page");
    EXPECT_TRUE(HasPage(temp / "top"));
}

// A file listed but gone (or undatable) when its date is looked up stops that folder's
// page with the date conversion message; the file dated 2 January 1970 has no date the
// page can show, and so stands for one removed between listing and lookup.
// A file dated 1970 (an unpacked archive, a reproducible build) is listed with its own
// date like any other; it once stopped its folder's page.
TEST(CliBadInput, AFileDatedNineteenSeventyIsListedWithItsDate) {
    TempFolder temp;
    temp.MakeFolder("top/dated");
    temp.WriteFile("top/dated/a.txt");
    temp.WriteFile("top/dated/old & gone.txt");
    temp.SetModified("top/dated/old & gone.txt", 86400);
    const ToolRun run = RunTool({"--stdout", temp / "top/dated"}, temp.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const size_t row = run.out.find("old &amp; gone.txt</font></a>");
    ASSERT_NE(row, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("/1970</font>", row), std::string::npos) << run.out;
}

TEST(CliBadInput, ALinkedFolderLoopEndsAndItsLinksResolve) {
    TempFolder temp;
    temp.MakeFolder("top/a/b");
    ASSERT_EQ(::symlink("../..", (temp / "top/a/b/loop").c_str()), 0);
    ASSERT_EQ(::symlink("b", (temp / "top/a/same b").c_str()), 0);

    const ToolRun run = RunTool({"-r", temp / "top"}, temp.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::WithoutSeconds(run.err), "3 folders, 0 files, T s\n");
    EXPECT_EQ(test::LinksDown(test::ReadSavedPage(ReadWholeFile(temp / "top/a/b/00_index.htm"))),
              std::vector<std::string>{"loop/00_index.htm"});
    EXPECT_EQ(RunTool({"--check", "-r", temp / "top"}, temp.Path()).status, 0);
}

TEST(CliBadInput, AnEmptyTreeGetsOnePageWithEmptyTables) {
    TempFolder temp;
    const ToolRun run = RunTool({"-r", temp.Path()}, "/");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::WithoutSeconds(run.err), "1 folders, 0 files, T s\n");
    const std::string page = ReadWholeFile(temp / "00_index.htm");
    size_t lines = 0;
    for (const char c : page) lines += c == '\n';
    EXPECT_EQ(lines, 43u);
    EXPECT_EQ(RunTool({"--check", "-r", temp.Path()}, "/").status, 0);
}

TEST(CliBadInput, AFolderThatIsNotThereOrNoFolderIsReportedAndTheOthersDone) {
    TempFolder temp;
    temp.MakeFolder("real");
    temp.WriteFile("plain.txt");

    const ToolRun run = RunTool({"missing", "real", "plain.txt", "missing/deeper"}, temp.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrorLines(run.err), (std::vector<std::string>{
                                       "tarnwick-index: missing: no such folder",
                                       "tarnwick-index: plain.txt: not a folder",
                                       "tarnwick-index: missing/deeper: no such folder",
                                   }))
        << run.err;
    EXPECT_TRUE(HasPage(temp / "real"));
}

}  // namespace
}  // namespace tarnwick
