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

// A burst of changes: each change's time (ms after the first) and whether it removed an
// entry; its pages are due at `dueMs`.
struct BurstCase {
    std::string name;
    std::vector<std::pair<int, bool>> changes;
    int dueMs;
};

void PrintTo(const BurstCase& burstCase, std::ostream* out) {
    *out << burstCase.name;
}

class WatchBurst : public testing::TestWithParam<BurstCase> {};

TEST_P(WatchBurst, PagesAreDueOnceTheChangesSettleOrTheBurstHasWaitedLongEnough) {
    const BurstCase& burst = GetParam();
    const BurstTimer::Clock::time_point start{};
    BurstTimer timer;
    EXPECT_FALSE(timer.Open());
    for (const auto& [ms, removal] : burst.changes)
        timer.Take(start + std::chrono::milliseconds(ms), removal);
    EXPECT_TRUE(timer.Open());
    EXPECT_EQ(timer.Due(), start + std::chrono::milliseconds(burst.dueMs));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WatchBurst,
    testing::Values(
        BurstCase{"OneChangeSettles", {{0, false}}, 300},
        BurstCase{"ChangesInQuickSuccessionWaitForTheLast", {{0, false}, {200, false}}, 500},
        BurstCase{"ChangesThatKeepComingWaitASecondAtMost",
                  {{0, false}, {250, false}, {500, false}, {750, false}, {950, false}},
                  1000},
        // rm -r emptying a large folder: its page waits until the folder is empty and gone.
        BurstCase{"RemovalsAloneWaitUntilTheySettle",
                  {{0, true}, {250, true}, {500, true}, {750, true}, {950, true}, {1200, true}},
                  1500},
        BurstCase{"RemovalsAloneWaitTenSecondsAtMost", {{0, true}, {9900, true}}, 10000},
        BurstCase{"ARemovalAmongOtherChangesWaitsASecondAtMost",
                  {{0, true}, {250, true}, {500, false}, {750, true}},
                  1000}),
    [](const testing::TestParamInfo<BurstCase>& info) { return info.param.name; });

// After the pages are written, the next change opens a new burst.
TEST(WatchBurst, TheNextChangeAfterTheWritesOpensANewBurst) {
    const BurstTimer::Clock::time_point start{};
    BurstTimer timer;
    timer.Take(start, false);
    timer.Take(start + std::chrono::milliseconds(900), false);
    timer.Close();
    EXPECT_FALSE(timer.Open());
    timer.Take(start + std::chrono::milliseconds(2000), true);
    EXPECT_EQ(timer.Due(), start + std::chrono::milliseconds(2300));
}

}  // namespace
}  // namespace tarnwick
