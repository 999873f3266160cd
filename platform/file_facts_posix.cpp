#include "platform/file_facts_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/exceptions.h"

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

std::int32_t DosDateTimeOf(std::int64_t epochSeconds) {
    const time_t moment = static_cast<time_t>(epochSeconds);
    std::tm local{};
    // localtime_r reads the zone once; plain localtime may re-read it on every call.
    if (::localtime_r(&moment, &local) == nullptr) return -1;
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) return -1;
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
    const std::uint32_t date = (static_cast<std::uint32_t>(year - 1980) << 9) |
                               (static_cast<std::uint32_t>(local.tm_mon + 1) << 5) |
                               static_cast<std::uint32_t>(local.tm_mday);
    const std::uint32_t time = (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                               (static_cast<std::uint32_t>(local.tm_min) << 5) |
                               static_cast<std::uint32_t>(second / 2);
    return static_cast<std::int32_t>((date << 16) | time);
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
    if (folder_ < 0) throw EInOutError(SystemCodeOfErrno(errno));
}

FolderFileFacts::FolderFileFacts(int folderDescriptor) {
    folder_ = ::fcntl(folderDescriptor, F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0) throw EInOutError(SystemCodeOfErrno(errno));
}

FolderFileFacts::~FolderFileFacts() {
    ::close(folder_);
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
            matched = ::fstatat(descriptor, entry->d_name, &found, 0) == 0;
            break;
        }
    }
    ::closedir(entries);
    return matched;
}

std::int32_t FolderFileFacts::DateStamp(const std::string& name) {
    lastValid_ = false;
    if (!IsPathName(name)) return -1;
    struct stat facts {};
    bool found = false;
    if (IsSearchPattern(name)) {
        found = StatFirstMatch(name, facts);
    } else {
        found = ::fstatat(folder_, name.c_str(), &facts, 0) == 0;
        lastName_ = name;
        lastStat_ = facts;
        lastFound_ = found;
        lastValid_ = true;
    }
    if (!found || S_ISDIR(facts.st_mode)) return -1;
    return DosDateTimeOf(facts.st_mtim.tv_sec);
}

// The owner's bits decide alone for the owner (an access list never changes the owner's
// entry), and root reads every regular file, so for those the lookup already made is
// enough; anyone else is asked of the system, which knows the groups and access lists.
bool FolderFileFacts::MayRead(const std::string& name, const struct stat& facts) const {
    if (effectiveUser_ == 0) return true;
    if (facts.st_uid == effectiveUser_) return (facts.st_mode & S_IRUSR) != 0;
    return ::faccessat(folder_, name.c_str(), R_OK, AT_EACCESS) == 0;
}

std::int64_t FolderFileFacts::Length(const std::string& name) {
    struct stat facts {};
    bool found = false;
    if (lastValid_ && lastName_ == name) {
        facts = lastStat_;
        found = lastFound_;
    } else {
        found = IsPathName(name) && ::fstatat(folder_, name.c_str(), &facts, 0) == 0;
    }
    lastValid_ = false;
    // Only regular files count: a FIFO would block an open, and a device is not ours to
    // touch. A permission test stands in for opening the file, at a fraction of the cost.
    if (!found || !S_ISREG(facts.st_mode)) return -1;
    if (!MayRead(name, facts)) return -1;
    return static_cast<std::int64_t>(facts.st_size);
}

}  // namespace tarnwick
