// What the watch keeps of a tree's folders: a folder that goes takes along exactly the
// folders below it, never a neighbour whose name starts alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/watched_folders.h"

namespace tarnwick {
namespace {

// Folders of two trees, each its own watch (its index in this list).
const std::vector<Place> kFolders = {
    {0, "/"},   {0, "/a"},  {0, "/a b"}, {0, "/a.txt"}, {0, "/a/b"}, {0, "/a/b/c"},
    {0, "/a0"}, {0, "/ab"}, {0, "/b"},   {1, "/"},      {1, "/a"},   {1, "/a/b"},
};

struct ForgetCase {
    std::string name;
    std::size_t top;
    std::string folder;
    std::vector<int> gone;  // the watches (indices above) that go with it
};

void PrintTo(const ForgetCase& forgetCase, std::ostream* out) {
    *out << forgetCase.name;
}

class WatchedFoldersForget : public testing::TestWithParam<ForgetCase> {};

TEST_P(WatchedFoldersForget, TheFolderTakesAlongExactlyWhatLiesBelowIt) {
    const ForgetCase& forget = GetParam();
    WatchedFolders watched;
    PendingFolders pending;
    for (std::size_t i = 0; i < kFolders.size(); ++i) {
        watched.Set(static_cast<int>(i), kFolders[i]);
        pending[kFolders[i]] = false;
    }
    std::vector<int> taken = watched.TakeBelowOrAt(forget.top, forget.folder);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, forget.gone);
    ForgetBelowOrAt(pending, forget.top, forget.folder);
    for (std::size_t i = 0; i < kFolders.size(); ++i) {
        const bool gone = std::count(forget.gone.begin(), forget.gone.end(), static_cast<int>(i));
        EXPECT_EQ(watched.Find(static_cast<int>(i)) == nullptr, gone) << kFolders[i].second;
        EXPECT_EQ(pending.count(kFolders[i]) == 0, gone) << kFolders[i].second;
    }
    EXPECT_EQ(watched.Size(), kFolders.size() - forget.gone.size());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, WatchedFoldersForget,
    testing::Values(ForgetCase{"AFolderAndItsSubfolders", 0, "/a", {1, 4, 5}},
                    ForgetCase{"ADeepFolder", 0, "/a/b", {4, 5}},
                    ForgetCase{"AFolderWithoutSubfolders", 0, "/b", {8}},
                    ForgetCase{"AFolderNotWatched", 0, "/c", {}},
                    ForgetCase{"TheSameFolderOfTheOtherTree", 1, "/a", {10, 11}},
                    ForgetCase{"AWholeTree", 0, "/", {0, 1, 2, 3, 4, 5, 6, 7, 8}}),
    [](const testing::TestParamInfo<ForgetCase>& info) { return info.param.name; });

// A watch that comes again (a folder renamed) stands for its new place only.
TEST(WatchedFolders, AWatchSetAgainMovesToItsNewPlace) {
    WatchedFolders watched;
    watched.Set(7, {0, "/old"});
    watched.Set(7, {0, "/new"});
    ASSERT_NE(watched.Find(7), nullptr);
    EXPECT_EQ(*watched.Find(7), (Place{0, "/new"}));
    EXPECT_EQ(watched.TakeBelowOrAt(0, "/old"), std::vector<int>{});
    EXPECT_EQ(watched.TakeBelowOrAt(0, "/new"), std::vector<int>{7});
    EXPECT_EQ(watched.Size(), 0u);
}

}  // namespace
}  // namespace tarnwick
