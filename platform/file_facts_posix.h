#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_facts.h"

namespace tarnwick {

// File facts of the names in one folder, looked up relative to a descriptor of that
// folder, so the process's current directory plays no part.
//
// What it promises:
// - A name is resolved as a path relative to the folder (an absolute one stands for
//   itself, as its link would); a link at its end is followed as ShownFactsAt says. "", ".", "..",
//   a folder, a name ending in "/" and a missing name have no date.
// - A name is looked up as it is first: on Linux "*" and "?" are ordinary name
//   characters. Only when no entry has exactly that name and its last part holds "*" or
//   "?" is it a search pattern ("*" any run of characters, "?" one character, nothing
//   else special, case as written): the first matching entry in folder order gives the
//   date, a folder found first gives none, and the length stays that of the exact name.
// - Every last-write time that local time can show is a date, 1970 and 2200 included.
// - Length is the 64-bit size of a regular file, whether the process may read it or
//   not, else -1. Nothing is ever opened for it, so a FIFO cannot block and a device is
//   never touched.
// - LastWrite(name) followed by Length(name) costs one file-system lookup: the second
//   call takes the first one's result, once.
// - Names expected in a large number are looked up by several threads at once (the
//   lookups wait on the file system, one at a time per thread), and their facts are
//   then taken in order; a name asked for out of that order is looked up as it comes.
class FolderFileFacts : public FileFacts {
public:
    // Throws EInOutError when the folder cannot be opened.
    explicit FolderFileFacts(const std::string& folder);
    // The folder of an open descriptor, which is duplicated (the caller keeps its own), so
    // the folder's path is never looked up again. Throws EInOutError when that fails.
    explicit FolderFileFacts(int folderDescriptor);
    ~FolderFileFacts() override;
    FolderFileFacts(const FolderFileFacts&) = delete;
    FolderFileFacts& operator=(const FolderFileFacts&) = delete;

    std::optional<LocalDateTime> LastWrite(const std::string& name) override;
    std::int64_t Length(const std::string& name) override;
    bool LooksUpAhead() const override;
    void Expect(std::vector<std::string> names) override;
    bool IsFolderItself(const std::string& path) override;

private:
    // An expected name's facts as looked up beforehand: what the page reads of them.
    struct LookedUpAhead {
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::uint32_t mode = 0;
        bool found = false;
    };
    // The next expected name's facts when `name` is that name.
    bool TakeExpected(const std::string& name, struct stat& facts, bool& found);

    // The first entry matching the pattern in the last part of name; false when none.
    bool StatFirstMatch(const std::string& name, struct stat& found) const;

    int folder_ = -1;
    // The last exact lookup of LastWrite, kept for the Length that follows it.
    std::string lastName_;
    struct stat lastStat_ {};
    bool lastFound_ = false;
    bool lastValid_ = false;
    std::vector<std::string> expected_;
    std::vector<LookedUpAhead> lookedUp_;
    std::size_t nextExpected_ = 0;
};

// The facts that a list shows of the entry `name` (a path relative to the open folder),
// a symbolic link at its end followed only where the link's owner could look too: when
// the link is the running user's own, or its owner also owns what it leads to. Any other
// link stands for itself, as a file with the link's own date and size, whatever it leads
// to (a file, a folder, nothing): a run as root must not publish facts of files that the
// tree's owners cannot see. False, with errno set, when there is no such entry or a link
// followed leads nowhere.
bool ShownFactsAt(int folder, const char* name, struct stat& facts);

// Whether name matches a search pattern where "*" stands for any run of characters and
// "?" for exactly one (UTF-8) character.
bool MatchesSearchPattern(std::string_view pattern, std::string_view name);

}  // namespace tarnwick
