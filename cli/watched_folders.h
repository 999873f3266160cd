#pragma once

// What the watch of a tree keeps of its folders: which watch stands for which folder,
// and which folders wait to have their pages written again.

#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnwick {

// A folder of a tree: its top folder's index and its path from there ("/" for the top).
using Place = std::pair<std::size_t, std::string>;

// The folders watched, by their watch and by their place, so that a folder that goes
// takes the watches below it along at the cost of those alone, whatever the tree's size.
class WatchedFolders {
public:
    // The watch stands for the folder at `place` (a watch seen again moves there).
    void Set(int watch, const Place& place);
    // The folder a watch stands for, or nothing.
    const Place* Find(int watch) const;
    void Erase(int watch);
    // Takes out the watches of a folder and of every folder below it.
    std::vector<int> TakeBelowOrAt(std::size_t top, const std::string& folder);
    std::size_t Size() const { return byWatch_.size(); }

private:
    std::unordered_map<int, Place> byWatch_;
    std::set<std::tuple<std::size_t, std::string, int>> byPlace_;
};

// The folders whose pages are to be written again, each with whether every folder below
// it is to be indexed as well (a folder that came).
using PendingFolders = std::map<Place, bool>;

// Forgets a folder that went, and every folder below it, among those waiting.
void ForgetBelowOrAt(PendingFolders& pending, std::size_t top, const std::string& folder);

// When the pages of a burst of changes are due. Changes are taken together until none
// has come for a short while (a copy of many files is one change), but never for longer
// than about a second, so a page is current within that even while changes keep coming.
// A burst of removals alone waits until it settles, up to a longer limit: that is
// `rm -r` emptying a folder, and a page written into the folder meanwhile would make its
// last rmdir fail ("Directory not empty").
class BurstTimer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto SettleTime = std::chrono::milliseconds(300);
    static constexpr auto LongestWait = std::chrono::milliseconds(1000);
    static constexpr auto LongestWaitForRemovals = std::chrono::seconds(10);

    // A change that alters a page came at `now`; `removal` when it took an entry away.
    void Take(Clock::time_point now, bool removal);
    // Whether a burst is open, and when its pages are due.
    bool Open() const { return open_; }
    Clock::time_point Due() const { return due_; }
    // The burst's pages are written: the next change opens a new one.
    void Close() { open_ = false; }

private:
    bool open_ = false;
    bool onlyRemovals_ = false;
    Clock::time_point first_{};
    Clock::time_point due_{};
};

}  // namespace tarnwick
