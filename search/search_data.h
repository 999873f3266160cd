#pragma once

// The data of a tree's search page (its format: docs/search-data.md): each folder's
// files as one line of a script, the lines spread over parts by a hash of the folder's
// path, and the names the page and its parts take beside the top folder's page.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/text_blocks.h"

namespace tarnwick {

// A name (or any text) as a double-quoted script string that nothing can leave: quotes,
// backslashes, control characters, "<" and ">" (a "</script>" in a name), U+2028 and
// U+2029 are escaped; every other character stays as it is, or with `asciiOnly` is
// escaped too ("\u00e9"). A byte that is not UTF-8 becomes U+FFFD.
std::string ScriptString(std::string_view text, bool asciiOnly = false);

// What a href attribute or a text of a page stands for once the browser has read it:
// the character references of the page's escaping read back.
std::string UnescapeHtml(std::string_view html);

// The names of the search files beside the top folder's page `pageName`: the page
// "STEM.search.EXT" ("00_index.search.htm"), and the parts "STEM.search.N.js", or
// "STEM.search.KofN.P.js" for shard K of N of a run split in shards.
struct SearchNames {
    explicit SearchNames(const std::string& pageName);
    std::string page;
    std::string partPrefix;  // "STEM.search."
    std::string PartName(int part, int shardIndex, int shardCount) const;
    // Whether `name` is the search page or a part of any shard.
    bool IsSearchFile(std::string_view name) const;
    // The part number of `name` when it is a part of the given shard; -1 otherwise.
    int PartNumber(std::string_view name, int shardIndex, int shardCount) const;
    // The number of shards of the run that writes the part `name` (1 for a run not split
    // in shards); 0 when `name` is no part.
    int ShardCountOfPart(std::string_view name) const;
};

// Whether the first bytes of a file (at least PartHeadBytes of them, when it has as many)
// are those of a part that the program wrote.
constexpr std::size_t PartHeadBytes = 64;
bool IsSearchPartHead(std::string_view head);

// One file of a folder, with what its row on the page shows.
struct SearchFile {
    std::string_view name;
    LocalDateTime date;
    std::int64_t kilobytes = 1;  // the page's size column
};

// The seconds from 1970-01-01 00:00 to a local date and time, counted as if the local
// time had no zone: the search page shows it again with the same fields.
std::int64_t LocalSeconds(const LocalDateTime& date);

// The line of the folder at `relative` ("/" for the top, "/a/b" below it) that lists its
// files: their hrefs from the top folder, as the pages write them, and their shown
// texts where the hrefs do not read as them.
std::string SearchFolderLine(std::string_view relative, const std::vector<SearchFile>& files);

// The part (0 to count - 1) that holds the folder at `relative`.
int PartOfFolder(std::string_view relative, int count);

// The index of one top folder, kept between runs over changed folders so that only the
// parts holding those folders are written again. Safe to fill from several threads.
class SearchIndex {
public:
    // Enough entries in each part that a part of a large tree loads in a moment.
    static constexpr std::size_t EntriesPerPart = 20000;
    static constexpr int MostParts = 64;

    void SetFolder(const std::string& relative, std::string_view line, std::size_t entries);
    // Forgets the folder at `relative` and every folder below it.
    void RemoveFolderAndBelow(const std::string& relative);
    // Forgets the folders below `relative` that are not in `subfolders` (nor below them).
    void KeepOnlySubfolders(const std::string& relative,
                            const std::vector<std::string>& subfolders);

    // The number of parts: fixed on the first call from the entries known then, so the
    // parts of later changes stay where they are.
    int PartCount();
    // The text of one part; part 0 says how many there are.
    std::string PartText(int part, int shardIndex) const;
    // The same, handed to `write` piece by piece, so that no copy of a large part is made.
    void WritePart(int part, int shardIndex,
                   const std::function<void(std::string_view)>& write) const;
    // The parts changed since the last call (every part at the first).
    std::set<int> TakeChangedParts();

private:
    struct Folder {
        std::string_view line;  // held in lines_
        std::size_t entries = 0;
        mutable int part = -1;  // once the number of parts is fixed
    };
    // The part of a folder, reckoned once: every part's text asks it of every folder.
    int PartOf(const std::string& relative, const Folder& folder) const;
    void MarkChanged(const std::string& relative);
    void Forget(const Folder& folder) { liveBytes_ -= folder.line.size(); }

    mutable std::mutex mutex_;
    // The folders' lines, out of the heap: a tree's whole index lives until the run ends,
    // and a line replaced under --watch leaves its old bytes there until the lines are
    // copied afresh.
    TextBlocks lines_;
    std::size_t liveBytes_ = 0;
    std::map<std::string, Folder> folders_;  // by path from the top
    int partCount_ = 0;
    bool allChanged_ = true;
    std::set<int> changed_;
};

}  // namespace tarnwick
