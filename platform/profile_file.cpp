#include "platform/profile_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// Cuts to the limit, backing off to the start of a UTF-8 character so none is split.
std::string CutToLimit(std::string_view text) {
    if (text.size() <= kProfileValueLimit) return std::string(text);
    std::size_t end = kProfileValueLimit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// One line of the file as it stands: its text and its own line end ("\n", "\r\n" or
// "" for a last line without one).
struct Line {
    std::string text;
    std::string end;
};

// An editor that marks UTF-8 files starts them with the byte-order mark; it belongs to
// no line, so the first section header is still found, and it stays when the file is
// written again.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutByteOrderMark(std::string_view content) {
    if (content.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        content.remove_prefix(ByteOrderMark.size());
    return content;
}

std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t newline = content.find('\n', start);
        if (newline == std::string::npos) {
            lines.push_back({std::string(content.substr(start)), ""});
            break;
        }
        std::size_t textEnd = newline;
        if (textEnd > start && content[textEnd - 1] == '\r') --textEnd;
        lines.push_back({std::string(content.substr(start, textEnd - start)),
                         std::string(content.substr(textEnd, newline + 1 - textEnd))});
        start = newline + 1;
    }
    return lines;
}

// The name of a section header line ("[name]", blanks allowed around and inside), or
// nothing when the line is no header.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trimmed(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
    line = Trimmed(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// The key of a "key=value" line, or nothing for comments and lines without "=".
std::optional<std::string_view> KeyName(std::string_view line) {
    if (IsComment(line)) return std::nullopt;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Trimmed(line.substr(0, equals));
}

// Index of the first header of `section`, and the end of that section (the next header
// or the end of the file).
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionName(lines[i].text);
        if (!name || !SameIgnoringCase(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end].text)) ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, const SectionRange& range,
                                   std::string_view key) {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        auto name = KeyName(lines[i].text);
        if (name && SameIgnoringCase(*name, key)) return i;
    }
    return std::nullopt;
}

// The file's bytes, or nothing when it is missing or no regular file (a FIFO put in its
// place must not hang the program).
std::optional<std::string> ReadWhole(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat facts {};
    std::optional<std::string> bytes;
    if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode)) {
        bytes.emplace();
        char buffer[8192];
        for (;;) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) bytes.reset();
            if (got <= 0) break;
            bytes->append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return bytes;
}

// The value as the file must hold it so that a read gives it back unchanged.
std::optional<std::string> StoredForm(const std::string& value) {
    if (value.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) {
        return std::nullopt;
    }
    bool blankAtEdge = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    bool quotedPair = value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back();
    if (blankAtEdge || quotedPair) return "\"" + value + "\"";
    return value;
}

bool CreateFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat facts {};
    if (stat(folder.c_str(), &facts) == 0) return S_ISDIR(facts.st_mode);
    std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !CreateFolders(folder.substr(0, slash))) {
        return false;
    }
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// A crash or a full disk never leaves the settings file half-written: the new content
// goes to a temporary file beside it, reaches the disk, and then takes the old one's
// place by rename. Returns 0, or the errno of the step that failed.
int ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
    std::string target = path;
    struct stat facts {};
    // A settings file kept as a link elsewhere (a dot-file collection) stays a link.
    if (lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
    }
    std::size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    if (slash == 0) folder = "/";
    errno = 0;
    if (!CreateFolders(folder)) return errno != 0 ? errno : ENOTDIR;

    mode_t mode = 0600;
    if (stat(target.c_str(), &facts) == 0) mode = facts.st_mode & 07777;

    std::string temporary = target + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return errno;
    int failure = 0;
    if (!WriteAll(fd, bytes) || fchmod(fd, mode) != 0 || fsync(fd) != 0)
        failure = errno != 0 ? errno : EIO;
    if (close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
    if (failure != 0) {
        unlink(temporary.c_str());
        return failure;
    }
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return 0;
}

}  // namespace

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue) {
    auto content = ReadWhole(file);
    if (!content) return CutToLimit(defaultValue);
    std::vector<Line> lines = SplitLines(WithoutByteOrderMark(*content));
    auto range = FindSection(lines, section);
    if (!range) return CutToLimit(defaultValue);
    auto keyLine = FindKey(lines, *range, key);
    if (!keyLine) return CutToLimit(defaultValue);

    const std::string& text = lines[*keyLine].text;
    std::string_view value = Trimmed(std::string_view(text).substr(text.find('=') + 1));
    if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()) {
        value = value.substr(1, value.size() - 2);
    }
    return CutToLimit(value);
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value, int* error) {
    int unused = 0;
    int& failure = error != nullptr ? *error : unused;
    failure = 0;
    auto stored = StoredForm(value);
    if (!stored) {
        failure = EINVAL;
        return false;
    }
    const std::string content = ReadWhole(file).value_or("");
    const std::string_view withoutMark = WithoutByteOrderMark(content);
    std::vector<Line> lines = SplitLines(withoutMark);

    // New lines take the file's own line end, so a CR LF file stays CR LF.
    std::string lineEnd = "\n";
    for (const Line& line : lines) {
        if (!line.end.empty()) {
            lineEnd = line.end;
            break;
        }
    }
    std::string newKeyLine = key + "=" + *stored;

    auto range = FindSection(lines, section);
    if (!range) {
        if (!lines.empty() && lines.back().end.empty()) lines.back().end = lineEnd;
        if (!lines.empty() && !Trimmed(lines.back().text).empty()) lines.push_back({"", lineEnd});
        lines.push_back({"[" + section + "]", lineEnd});
        lines.push_back({newKeyLine, lineEnd});
    } else if (auto keyLine = FindKey(lines, *range, key)) {
        // Only the value changes: the key's spelling and its blanks around "=" stay.
        std::string& text = lines[*keyLine].text;
        std::size_t valueStart = text.find('=') + 1;
        while (valueStart < text.size() && IsBlank(text[valueStart])) ++valueStart;
        text = text.substr(0, valueStart) + *stored;
    } else {
        // After the section's last non-blank line, so a blank line before the next
        // section stays where it is.
        std::size_t last = range->header;
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            if (!Trimmed(lines[i].text).empty()) last = i;
        }
        if (lines[last].end.empty()) lines[last].end = lineEnd;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                     Line{newKeyLine, lineEnd});
    }

    std::string result(content.substr(0, content.size() - withoutMark.size()));
    result.reserve(content.size() + newKeyLine.size() + section.size() + 8);
    for (const Line& line : lines) result += line.text + line.end;
    failure = ReplaceFileAtomically(file, result);
    return failure == 0;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

std::string SettingsFilePath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string folder = configHome != nullptr && configHome[0] == '/' ? std::string(configHome)
                                                                       : HomeFolder() + "/.config";
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/tarnwick/tarnwick.ini";
}

}  // namespace tarnwick
