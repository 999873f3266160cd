/*
 * Turns a tree's folders into lines of script for its search page and keeps them in SearchIndex
 * between runs. SearchFolderLine reads each name back the way a folder's page would show it
 * (EscapeHref or EscapeHtml, then UnescapeHtml) and writes one tarnwickFolder call per folder.
 * Each call holds the folder's href, its shown path or 0, and per file a name form, LocalSeconds
 * and kilobytes. SearchIndex holds those lines by path under one mutex and spreads them over parts
 * by a mixed FNV-1a hash of the path. PartCount must fix the number of parts first: until then
 * every folder falls in part 0 and no change is recorded. SearchNames builds the page and part
 * file names and parses them back.
 */
#include "search/search_data.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "page/html_escape.h"
#include "platform/utf8.h"

namespace tarnwick {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

// The mark at the head of every part, which tells a part of ours from a file of the same
// name that is somebody's own.
constexpr std::string_view PartHead = "/* Tarnwick search data 1 (docs/search-data.md) */\n";

void AppendUnicodeEscape(std::string& out, std::uint32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += HexDigits[(unit >> shift) & 0xF];
}

// Returns 0 to 15 for a hex digit of either case and -1 for anything else, so callers test a digit
// and take its value with one call.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The range of the code point picks 1 to 4 bytes, e.g. 0xE9 gives 0xC3 0xA9 and 0x20AC gives 0xE2
// 0x82 0xAC.
void AppendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// What the script page reads a href as: every %XX taken as the byte it names.
std::string PercentDecoded(std::string_view href) {
    std::string out;
    out.reserve(href.size());
    for (std::size_t i = 0; i < href.size(); ++i) {
        // A '%' counts only with two hex digits after it, e.g. "%41" becomes "A"; "%zz" or a "%4"
        // at the end is copied byte by byte.
        if (href[i] == '%' && i + 2 < href.size() && HexValue(href[i + 1]) >= 0 &&
            HexValue(href[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(href[i + 1]) * 16 + HexValue(href[i + 2]));
            i += 2;
        } else {
            out += href[i];
        }
    }
    return out;
}

bool IsUtf8(std::string_view text) {
    // Empty text counts as UTF-8; a decoded length of 0 marks a byte sequence that is not.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = DecodeUtf8(text, at).length;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// The href of a name and its shown text, as a folder's page has them.
struct PageNameForms {
    std::string href;
    std::string shown;
};

PageNameForms FormsOf(std::string_view name) {
    // Both forms are the text as the browser reads it after the page's escaping, not the escaped
    // source itself.
    return {UnescapeHtml(EscapeHref(name)), UnescapeHtml(EscapeHtml(name))};
}

// The search page reads a name's text from its href where it can (decoded as UTF-8); the
// text goes with the href only where that would read otherwise.
bool ReadsAs(std::string_view href, std::string_view shown) {
    // When this holds, the folder line leaves the shown text out, because the page gets it back
    // from the href.
    const std::string decoded = PercentDecoded(href);
    return IsUtf8(decoded) && decoded == shown;
}

// Whether a name is its own href, its own shown text and its own script string: the
// names of most trees, which a folder's line then holds as they are, sparing the
// escaping and reading back that a tree of a million names would feel.
bool IsPlainName(std::string_view name) {
    // A name that is empty or starts or ends with a space is never plain.
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            // Control bytes, DEL and each listed ASCII character make the name go through FormsOf
            // instead of being copied as it is.
            if (byte < 0x20 || byte == 0x7F) return false;
            switch (name[i]) {
                case '%':
                case '#':
                case '?':
                case ':':
                case '\\':
                case '|':
                case '&':
                case '<':
                case '>':
                case '"':
                    return false;
                default:
                    continue;
            }
        }
        // Past ASCII, a name is not plain if the byte is not valid UTF-8, the code point is no
        // higher than 0x9F, or BreaksTextLine flags it.
        const Utf8Character character = DecodeUtf8(name, i);
        if (character.length == 0 || character.codePoint <= 0x9F ||
            BreaksTextLine(character.codePoint))
            return false;
        // Skips the character's remaining bytes; the loop's ++i steps over the last one.
        i += character.length - 1;
    }
    return true;
}

void AppendNumber(std::string& out, std::int64_t value) {
    // A 64-bit value with its sign takes at most 20 characters, so 24 is enough.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// An empty path hashes to the starting value 0xcbf29ce484222325 itself.
std::uint64_t PathHash(std::string_view relative) {
    // FNV-1a over the path's bytes, the same on every machine.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : relative) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Whether `path` is `folder` or lies below it (both paths from the top, "/" the top).
bool IsAtOrBelow(std::string_view path, std::string_view folder) {
    // "/" holds every path. Otherwise the prefix must end at a whole name, so "/a/b" is below "/a"
    // but "/ab" is not.
    if (folder == "/") return true;
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool AllDigits(std::string_view text) {
    // Empty text fails, so "2of" or "of4" is not taken as a shard.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsSearchPartHead(std::string_view head) {
    // Only the leading bytes are compared; a head shorter than the mark is never a part.
    return head.starts_with(PartHead);
}

std::string ScriptString(std::string_view text, bool asciiOnly) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // ASCII is handled byte by byte; a byte of 0x80 or more starts a UTF-8 character decoded
    // below.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            switch (text[i]) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '<':
                case '>':
                    AppendUnicodeEscape(out, byte);
                    break;
                default:
                    if (byte < 0x20 || byte == 0x7F)
                        AppendUnicodeEscape(out, byte);
                    else
                        out += text[i];
            }
            continue;
        }
        const Utf8Character character = DecodeUtf8(text, i);
        if (character.length == 0) {
            AppendUnicodeEscape(out, 0xFFFD);
            continue;
        }
        const std::uint32_t code = character.codePoint;
        // U+2028 and U+2029 are line terminators to script parsers, so they are escaped even when
        // asciiOnly is false.
        if (asciiOnly || code == 0x2028 || code == 0x2029) {
            if (code >= 0x10000) {
                AppendUnicodeEscape(out, 0xD800 + ((code - 0x10000) >> 10));
                AppendUnicodeEscape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                AppendUnicodeEscape(out, code);
            }
        } else {
            out.append(text, i, character.length);
        }
        i += character.length - 1;
    }
    out += '"';
    return out;
}

// Reads back only &amp;, &lt;, &gt;, &quot; and hex references such as "&#xe9;" (which gives "é").
// Any other '&', including a decimal reference or one with no ';' after it, is copied as it is.
std::string UnescapeHtml(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '&') {
            out += html[i];
            continue;
        }
        const std::size_t end = html.find(';', i);
        if (end == std::string_view::npos) {
            out += html[i];
            continue;
        }
        const std::string_view entity = html.substr(i + 1, end - i - 1);
        if (entity == "amp") {
            out += '&';
        } else if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity.size() > 2 && entity[0] == '#' &&
                   (entity[1] == 'x' || entity[1] == 'X')) {
            std::uint32_t code = 0;
            for (const char c : entity.substr(2))
                code = code * 16 + static_cast<std::uint32_t>(std::max(HexValue(c), 0));
            AppendUtf8(out, code);
        } else {
            out += html[i];
            continue;
        }
        // Jumps to the ';', and the loop's ++i moves past it.
        i = end;
    }
    return out;
}

SearchNames::SearchNames(const std::string& pageName) {
    // The last dot splits off the extension, so "a.b.htm" has the stem "a.b". A dot in the first
    // position does not count, so ".htm" has no extension.
    const std::size_t dot = pageName.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? pageName.substr(0, dot) : pageName;
    page = stem + ".search" + (hasExtension ? pageName.substr(dot) : std::string());
    partPrefix = stem + ".search.";
}

std::string SearchNames::PartName(int part, int shardIndex, int shardCount) const {
    // Example: part 3 of shard 2 of 4 gives "STEM.search.2of4.3.js"; with one shard it is
    // "STEM.search.3.js".
    std::string name = partPrefix;
    if (shardCount > 1)
        name += std::to_string(shardIndex) + "of" + std::to_string(shardCount) + ".";
    return name + std::to_string(part) + ".js";
}

bool SearchNames::IsSearchFile(std::string_view name) const {
    return name == page || ShardCountOfPart(name) > 0;
}

int SearchNames::ShardCountOfPart(std::string_view name) const {
    // Example: "STEM.search.2of4.3.js" leaves the middle "2of4.3", which gives 4 shards;
    // "STEM.search.7.js" gives 1. Anything left after the shard's dot must be plain digits.
    if (!name.starts_with(partPrefix) || !name.ends_with(".js")) return 0;
    std::string_view middle = name.substr(partPrefix.size(), name.size() - partPrefix.size() - 3);
    int shards = 1;
    if (const std::size_t dot = middle.find('.'); dot != std::string_view::npos) {
        const std::string_view shard = middle.substr(0, dot);
        const std::size_t of = shard.find("of");
        if (of == std::string_view::npos || !AllDigits(shard.substr(0, of)) ||
            !AllDigits(shard.substr(of + 2)))
            return 0;
        // A count no run takes ("1of1", a huge one) still names a part: of no run's setup.
        const std::string_view count = shard.substr(of + 2);
        // At most six digits keeps stoi within int. A larger count, and a count below 2, become
        // INT_MAX, which still counts as a part without matching any real shard count.
        shards = count.size() <= 6 ? std::stoi(std::string(count)) : 0;
        if (shards < 2) shards = std::numeric_limits<int>::max();
        middle.remove_prefix(dot + 1);
    }
    return AllDigits(middle) ? shards : 0;
}

int SearchNames::PartNumber(std::string_view name, int shardIndex, int shardCount) const {
    std::string prefix = partPrefix;
    if (shardCount > 1)
        prefix += std::to_string(shardIndex) + "of" + std::to_string(shardCount) + ".";
    // The prefix is built the same way as in PartName, so only names of this exact shard match.
    if (!name.starts_with(prefix) || !name.ends_with(".js")) return -1;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 3);
    // Leading zeros and more than six digits are refused, so "03" does not match while "0" and "3"
    // do; only the form that PartName writes passes.
    if (!AllDigits(digits) || digits.size() > 6 || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    return std::stoi(std::string(digits));
}

std::int64_t LocalSeconds(const LocalDateTime& date) {
    // Days from 1970-01-01 of a date of the proleptic Gregorian calendar (H. Hinnant).
    const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    // Floors the division for negative years, so each era is a full 400-year cycle.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t month = date.month;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + date.hour * 3600 + date.minute * 60 + date.second;
}

std::string SearchFolderLine(std::string_view relative, const std::vector<SearchFile>& files) {
    // The folder's href from the top and its shown path, name by name.
    std::string href;
    std::string shown;
    // Index 1 skips the leading '/'. Example: "/a/b" gives href "a/b/" and shown "/a/b"; the top
    // "/" gives href "" and shown "/".
    for (std::size_t start = 1; start < relative.size();) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const PageNameForms forms = FormsOf(relative.substr(start, end - start));
        href += forms.href + "/";
        shown += "/" + forms.shown;
        start = end + 1;
    }
    if (shown.empty()) shown = "/";

    // Room for every entry at once: a tree of a million names would otherwise spend more
    // on growing the line than on making it.
    std::size_t room = 32 + 3 * href.size() + 3 * shown.size();
    for (const SearchFile& file : files) room += file.name.size() + 32;
    std::string line;
    line.reserve(room);
    line += "tarnwickFolder(";
    line += ScriptString(href);
    line += ',';
    // The href without its trailing '/' and with a leading '/' is compared to the shown path. If
    // they read the same, 0 stands in for the shown text (the top always gives 0).
    if (const std::string_view path =
            std::string_view(href).substr(0, href.empty() ? 0 : href.size() - 1);
        ReadsAs("/" + std::string(path), shown))
        line += '0';
    else
        line += ScriptString(shown);
    line += ",[";
    bool first = true;
    for (const SearchFile& file : files) {
        if (!first) line += ',';
        first = false;
        // Each file takes one of three forms: a plain name copied straight between quotes, its
        // href alone when that reads as its shown text, or a [href, shown] pair. After the name
        // come its local seconds and kilobytes.
        if (IsPlainName(file.name)) {
            line += '"';
            line += file.name;
            line += '"';
        } else if (const PageNameForms forms = FormsOf(file.name);
                   ReadsAs(forms.href, forms.shown)) {
            line += ScriptString(forms.href);
        } else {
            line += '[';
            line += ScriptString(forms.href);
            line += ',';
            line += ScriptString(forms.shown);
            line += ']';
        }
        line += ',';
        AppendNumber(line, LocalSeconds(file.date));
        line += ',';
        AppendNumber(line, file.kilobytes);
    }
    line += "]);\n";
    return line;
}

int PartOfFolder(std::string_view relative, int count) {
    // The hash's bits mixed (MurmurHash3's finalizer), then the high half: FNV-1a's high
    // bits barely change with the last bytes of a path, so "/many 0" to "/many 99" all
    // fell in one of two parts. Mixed, the parts also do not follow the shards, which take
    // the plain hash's remainder.
    std::uint64_t mixed = PathHash(relative);
    mixed ^= mixed >> 33;
    mixed *= 0xff51afd7ed558ccdull;
    mixed ^= mixed >> 33;
    mixed *= 0xc4ceb9fe1a85ec53ull;
    mixed ^= mixed >> 33;
    // Takes the high 32 mixed bits modulo count. count must be at least 1, which PartCount
    // guarantees; a count of 1 always gives part 0.
    return static_cast<int>((mixed >> 32) % static_cast<std::uint64_t>(count));
}

void SearchIndex::SetFolder(const std::string& relative, std::string_view line,
                            std::size_t entries) {
    std::lock_guard lock(mutex_);
    // A new path starts with an empty line. An unchanged line returns early, so no part is marked
    // to be written again.
    Folder& folder = folders_[relative];
    if (folder.line == line) return;
    // The new line is kept before Forget removes the old line's size from liveBytes_; liveBytes_
    // then counts only the lines folders point at, while KeptBytes counts everything ever kept.
    const std::string_view kept = lines_.Keep(line);
    Forget(folder);
    folder.line = kept;
    liveBytes_ += line.size();
    folder.entries = entries;
    MarkChanged(relative);
    // Once the replaced lines outweigh the live ones, the live ones move to fresh blocks,
    // so a long watch holds at most about twice its index.
    constexpr std::size_t LeastWorthCopying = std::size_t{4} << 20;
    // Example: with 10 MiB of live lines and 12 MiB replaced, the lines are copied afresh. With 1
    // MiB live and 3 MiB replaced they are not, because 3 MiB is below 4 MiB.
    if (const std::size_t replaced = lines_.KeptBytes() - liveBytes_;
        replaced > liveBytes_ && replaced > LeastWorthCopying) {
        TextBlocks fresh;
        std::vector<std::string_view> moved;
        moved.reserve(folders_.size());
        for (const auto& [path, each] : folders_) moved.push_back(fresh.Keep(each.line));
        auto next = moved.begin();
        // The views are redirected before lines_ is replaced, since the old blocks, which they
        // point into, are released by the move.
        for (auto& [path, each] : folders_) each.line = *next++;
        lines_ = std::move(fresh);
    }
}

void SearchIndex::RemoveFolderAndBelow(const std::string& relative) {
    std::lock_guard lock(mutex_);
    // The map is sorted, so every path starting with relative follows lower_bound. Paths like "/a
    // b" sort among them (space comes before '/'), which is why IsAtOrBelow filters each one
    // instead of erasing all of them.
    for (auto it = folders_.lower_bound(relative); it != folders_.end();) {
        if (!it->first.starts_with(relative)) break;
        if (IsAtOrBelow(it->first, relative)) {
            MarkChanged(it->first);
            Forget(it->second);
            it = folders_.erase(it);
        } else {
            ++it;
        }
    }
}

void SearchIndex::KeepOnlySubfolders(const std::string& relative,
                                     const std::vector<std::string>& subfolders) {
    std::lock_guard lock(mutex_);
    // Example: relative "/a" with subfolders {"b"} keeps "/a", "/a/b" and "/a/b/c" but drops
    // "/a/x" and "/a/x/y"; the first name below the prefix decides.
    const std::string prefix = relative == "/" ? "/" : relative + "/";
    const std::set<std::string_view> kept(subfolders.begin(), subfolders.end());
    for (auto it = folders_.lower_bound(prefix); it != folders_.end();) {
        if (!it->first.starts_with(prefix)) break;
        const std::string_view below = std::string_view(it->first).substr(prefix.size());
        if (below.empty() || kept.contains(below.substr(0, below.find('/')))) {
            ++it;
            continue;
        }
        MarkChanged(it->first);
        Forget(it->second);
        it = folders_.erase(it);
    }
}

int SearchIndex::PartCount() {
    std::lock_guard lock(mutex_);
    if (partCount_ == 0) {
        std::size_t entries = 0;
        for (const auto& [relative, folder] : folders_) entries += folder.entries;
        // Rounds up: 45,000 entries give 3 parts, no entries give 1, and more than 1,280,000
        // entries give 64. Later calls return this count even as entries change.
        partCount_ = static_cast<int>(
            std::clamp<std::size_t>((entries + EntriesPerPart - 1) / EntriesPerPart, 1, MostParts));
    }
    return partCount_;
}

std::string SearchIndex::PartText(int part, int shardIndex) const {
    std::string text;
    WritePart(part, shardIndex, [&](std::string_view piece) { text += piece; });
    return text;
}

void SearchIndex::WritePart(int part, int shardIndex,
                            const std::function<void(std::string_view)>& write) const {
    // The mutex is held while write runs, so write must not call back into this index.
    std::lock_guard lock(mutex_);
    write(PartHead);
    // Before PartCount has run, partCount_ is 0: part 0 then holds every folder and announces 0
    // parts.
    if (part == 0)
        write("tarnwickParts(" + std::to_string(shardIndex) + "," + std::to_string(partCount_) +
              ");\n");
    for (const auto& [relative, folder] : folders_)
        if (PartOf(relative, folder) == part) write(folder.line);
}

std::set<int> SearchIndex::TakeChangedParts() {
    std::lock_guard lock(mutex_);
    std::set<int> changed;
    // The first call lists every part and drops the single marks. If PartCount has not run yet,
    // that list is empty and the flag is still cleared.
    if (allChanged_) {
        for (int part = 0; part < partCount_; ++part) changed.insert(part);
        allChanged_ = false;
        changed_.clear();
    } else {
        changed.swap(changed_);
    }
    return changed;
}

int SearchIndex::PartOf(const std::string& relative, const Folder& folder) const {
    if (partCount_ == 0) return 0;  // not fixed yet: all in one
    // The cached part stays valid because partCount_ never changes once it is fixed; it is filled
    // in lazily under the caller's lock.
    if (folder.part < 0) folder.part = PartOfFolder(relative, partCount_);
    return folder.part;
}

void SearchIndex::MarkChanged(const std::string& relative) {
    // Hashes the path directly instead of reading a Folder, so it works for a folder that is about
    // to be erased.
    if (partCount_ > 0) changed_.insert(PartOfFolder(relative, partCount_));
}

}  // namespace tarnwick
