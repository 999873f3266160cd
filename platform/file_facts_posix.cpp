#include "platform/file_facts_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/exceptions.h"
#include "platform/system_clock.h"

namespace tarnwick {

namespace {

// A name holding a NUL byte names no file; passed on, the system would see a shorter one.
bool IsPathName(const std::string& name) {
    return name.find('\0') == std::string::npos;
}

std::string_view LastPart(std::string_view name) {
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool IsSearchPattern(std::string_view name) {
    return LastPart(name).find_first_of("*?") != std::string_view::npos;
}

// The length in bytes of the character that starts at text[0]: a lead byte and the
// continuation bytes after it; a stray byte counts as one character.
std::size_t CharacterLength(std::string_view text) {
    std::size_t length = 1;
    if (static_cast<unsigned char>(text[0]) >= 0xC0) {
        while (length < text.size() && length < 4 &&
               (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            ++length;
    }
    return length;
}

}  // namespace

bool ShownFactsAt(int folder, const char* name, struct stat& facts) {
    if (::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(facts.st_mode)) return true;
    const struct stat link = facts;
    if (link.st_uid == ::geteuid()) return ::fstatat(folder, name, &facts, 0) == 0;
    // The careful web servers' rule, "follow links only if the owners match": of a
    // target of somebody else's, nothing but its owner is taken.
    if (::fstatat(folder, name, &facts, 0) == 0 && facts.st_uid == link.st_uid) return true;
    facts = link;
    facts.st_mode = S_IFREG | (link.st_mode & 07777);
    return true;
}

bool MatchesSearchPattern(std::string_view pattern, std::string_view name) {
    // Greedy match that falls back to the last "*" on a mismatch.
    std::size_t p = 0, n = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += CharacterLength(name.substr(n));
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern;
            starName += CharacterLength(name.substr(starName));
            n = starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

FolderFileFacts::FolderFileFacts(const std::string& folder) {
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) throw EInOutError(SystemCodeOfErrno(errno), errno);
}

FolderFileFacts::FolderFileFacts(int folderDescriptor) {
    folder_ = ::fcntl(folderDescriptor, F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0) throw EInOutError(SystemCodeOfErrno(errno), errno);
}

FolderFileFacts::~FolderFileFacts() {
    ::close(folder_);
}

bool FolderFileFacts::IsFolderItself(const std::string& path) {
    struct stat facts {};
    // An absolute path would leave the folder.
    return !path.empty() && path[0] != '/' && path.find('\0') == std::string::npos &&
           ::fstatat(folder_, path.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(facts.st_mode);
}

bool FolderFileFacts::StatFirstMatch(const std::string& name, struct stat& found) const {
    const std::string_view pattern = LastPart(name);
    const std::string parent = name.substr(0, name.size() - pattern.size());
    const int descriptor = ::openat(folder_, parent.empty() ? "." : parent.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    DIR* entries = ::fdopendir(descriptor);
    if (entries == nullptr) {
        ::close(descriptor);
        return false;
    }
    bool matched = false;
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (MatchesSearchPattern(pattern, entry->d_name)) {
            matched = ShownFactsAt(descriptor, entry->d_name, found);
            break;
        }
    }
    ::closedir(entries);
    return matched;
}

std::optional<LocalDateTime> FolderFileFacts::LastWrite(const std::string& name) {
    lastValid_ = false;
    if (!IsPathName(name)) return std::nullopt;
    struct stat facts {};
    bool found = false;
    if (!TakeExpected(name, facts, found)) found = ShownFactsAt(folder_, name.c_str(), facts);
    lastName_ = name;
    lastStat_ = facts;
    lastFound_ = found;
    lastValid_ = true;
    // An entry of that exact name that cannot be followed (a dangling link) is still
    // that name, not a pattern.
    if (!found && IsSearchPattern(name) &&
        ::fstatat(folder_, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        found = StatFirstMatch(name, facts);
    if (!found || S_ISDIR(facts.st_mode)) return std::nullopt;
    return LocalDateTimeOf(facts.st_mtim.tv_sec);
}

std::int64_t FolderFileFacts::Length(const std::string& name) {
    struct stat facts {};
    bool found = false;
    if (lastValid_ && lastName_ == name) {
        facts = lastStat_;
        found = lastFound_;
    } else {
        found = IsPathName(name) && ShownFactsAt(folder_, name.c_str(), facts);
    }
    lastValid_ = false;
    // Only regular files count: a FIFO would block an open, and a device is not ours to
    // touch. The size needs no open, so a file the user may not read shows its own.
    if (!found || !S_ISREG(facts.st_mode)) return -1;
    return static_cast<std::int64_t>(facts.st_size);
}

namespace {

// Threads enough to keep the file system busy, where there is more than one core.
std::size_t LookupThreads() {
    return std::min(4u, std::thread::hardware_concurrency());
}

}  // namespace

bool FolderFileFacts::LooksUpAhead() const {
    return LookupThreads() > 1;
}

void FolderFileFacts::Expect(std::vector<std::string> names) {
    expected_.clear();
    lookedUp_.clear();
    nextExpected_ = 0;
    const std::size_t threads = LookupThreads();
    if (names.size() < static_cast<std::size_t>(NamesWorthExpecting) || threads < 2) return;
    expected_ = std::move(names);
    lookedUp_.resize(expected_.size());
    const auto lookUp = [this](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            struct stat facts {};
            LookedUpAhead& ahead = lookedUp_[i];
            ahead.found =
                IsPathName(expected_[i]) && ShownFactsAt(folder_, expected_[i].c_str(), facts);
            ahead.size = facts.st_size;
            ahead.modified = facts.st_mtim.tv_sec;
            ahead.mode = facts.st_mode;
        }
    };
    const std::size_t share = (expected_.size() + threads - 1) / threads;
    std::vector<std::thread> helpers;
    std::size_t begin = share;  // this thread takes the first share
    try {
        for (; begin < expected_.size(); begin += share)
            helpers.emplace_back(lookUp, begin, std::min(expected_.size(), begin + share));
    } catch (const std::system_error&) {
        // No more threads to be had: this one takes the rest as well.
        lookUp(begin, expected_.size());
    }
    lookUp(0, std::min(expected_.size(), share));
    for (std::thread& helper : helpers) helper.join();
}

bool FolderFileFacts::TakeExpected(const std::string& name, struct stat& facts, bool& found) {
    if (nextExpected_ >= expected_.size() || expected_[nextExpected_] != name) return false;
    const LookedUpAhead& ahead = lookedUp_[nextExpected_++];
    facts = {};
    facts.st_size = static_cast<off_t>(ahead.size);
    facts.st_mtim.tv_sec = static_cast<time_t>(ahead.modified);
    facts.st_mode = static_cast<mode_t>(ahead.mode);
    found = ahead.found;
    return true;
}

}  // namespace tarnwick
