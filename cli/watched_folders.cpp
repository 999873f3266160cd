#include "cli/watched_folders.h"

#include <algorithm>
#include <climits>

namespace tarnwick {

namespace {

// Calls `each` with the ranges of an ordered container, keyed by a place first, that
// hold `folder` and the folders below it. In the order of the keys the paths below "a"
// ("a/...") lie together, but apart from "a" itself ("a b" and "a.txt" lie between);
// `lowest` and `highest` complete a key around a place.
template <class Key, class Ordered, class Each>
void ForRangesBelowOrAt(Ordered& ordered, std::size_t top, const std::string& folder,
                        const Key& lowest, const Key& highest, Each&& each) {
    const auto key = [&](const std::string& relative, const Key& around) {
        Key made = around;
        std::get<0>(made) = top;
        std::get<1>(made) = relative;
        return made;
    };
    if (folder == "/") {
        // Every path of the tree starts with "/", below "\xff".
        each(ordered.lower_bound(key("", lowest)), ordered.lower_bound(key("\xff", lowest)));
        return;
    }
    each(ordered.lower_bound(key(folder, lowest)), ordered.upper_bound(key(folder, highest)));
    // "0" follows "/": every path that starts with folder + "/" sorts before folder + "0".
    each(ordered.lower_bound(key(folder + "/", lowest)),
         ordered.lower_bound(key(folder + "0", lowest)));
}

}  // namespace

void WatchedFolders::Set(int watch, const Place& place) {
    Erase(watch);
    byWatch_[watch] = place;
    byPlace_.insert({place.first, place.second, watch});
}

const Place* WatchedFolders::Find(int watch) const {
    const auto found = byWatch_.find(watch);
    return found == byWatch_.end() ? nullptr : &found->second;
}

void WatchedFolders::Erase(int watch) {
    const auto found = byWatch_.find(watch);
    if (found == byWatch_.end()) return;
    byPlace_.erase({found->second.first, found->second.second, watch});
    byWatch_.erase(found);
}

std::vector<int> WatchedFolders::TakeBelowOrAt(std::size_t top, const std::string& folder) {
    using Entry = std::tuple<std::size_t, std::string, int>;
    std::vector<int> taken;
    ForRangesBelowOrAt(byPlace_, top, folder, Entry{0, "", INT_MIN}, Entry{0, "", INT_MAX},
                       [&](auto from, auto to) {
                           for (auto it = from; it != to; ++it) taken.push_back(std::get<2>(*it));
                       });
    for (const int watch : taken) Erase(watch);
    return taken;
}

void ForgetBelowOrAt(PendingFolders& pending, std::size_t top, const std::string& folder) {
    ForRangesBelowOrAt(pending, top, folder, Place{}, Place{},
                       [&](auto from, auto to) { pending.erase(from, to); });
}

void BurstTimer::Take(Clock::time_point now, bool removal) {
    if (!open_) {
        open_ = true;
        onlyRemovals_ = true;
        first_ = now;
    }
    onlyRemovals_ = onlyRemovals_ && removal;
    due_ =
        std::min(now + SettleTime, first_ + (onlyRemovals_ ? Clock::duration(LongestWaitForRemovals)
                                                           : Clock::duration(LongestWait)));
}

}  // namespace tarnwick
