/*
 * Models how a browser reads page text and follows a link, for fuzz targets to check against.
 * ResolveCharacterReferences scans the text once and writes each resolved reference as UTF-8
 * through AppendUtf8. When asked, AsBrowserReadsIt first applies the HTML parser's replacements.
 * RequestedPath cleans an href and refuses one with a scheme. It then seeds the segments from the
 * page folder unless the href starts at a root, applies dot segments, and percent-decodes only the
 * joined path.
 */
#include "fuzz/support/browser_model.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwick::fuzz {

namespace {

// Picks the byte count from the value's range, so U+20AC becomes E2 82 AC. It takes any value as
// given; the caller decides whether to substitute U+FFFD first.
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

// The HTML parser's table for numeric references 0x80 to 0x9F (0 where the value stays).
constexpr std::uint32_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives U+FFFD for 0, surrogates and values past U+10FFFF. For 0x80 to 0x9F it gives the table
// entry where that entry is nonzero (0x80 gives U+20AC, 0x81 stays 0x81), and otherwise the value
// itself.
std::uint32_t AsBrowserReadsIt(std::uint32_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0)
        return kWindows1252[value - 0x80];
    return value;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiAlphanumeric(char c) {
    return IsAsciiAlpha(c) || (c >= '0' && c <= '9');
}

bool IsSlash(char c) {
    return c == '/' || c == '\\';
}

bool IsWindowsDriveLetter(std::string_view text) {
    return text.size() == 2 && IsAsciiAlpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool StartsWithWindowsDriveLetter(std::string_view text) {
    return text.size() >= 2 && IsWindowsDriveLetter(text.substr(0, 2)) &&
           (text.size() == 2 || IsSlash(text[2]) || text[2] == '?' || text[2] == '#');
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsSingleDot(std::string_view segment) {
    return segment == "." || SameIgnoringAsciiCase(segment, "%2e");
}

// Dot segments are matched before percent-decoding, in either case of the hex digit, so "%2E%2e"
// acts as "..".
bool IsDoubleDot(std::string_view segment) {
    return segment == ".." || SameIgnoringAsciiCase(segment, ".%2e") ||
           SameIgnoringAsciiCase(segment, "%2e.") || SameIgnoringAsciiCase(segment, "%2e%2e");
}

// A "%" without two hex digits after it is copied as it is, so "%4g" stays "%4g".
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Named references match exactly, ";" and case included, so "&amp" or "&AMP;" stays as text. A "&"
// that starts nothing recognised is copied alone, and scanning goes on after it.
std::string ResolveCharacterReferences(std::string_view text, bool asBrowser) {
    static constexpr std::pair<std::string_view, std::uint32_t> named[] = {
        {"&amp;", '&'},  {"&lt;", '<'},    {"&gt;", '>'},
        {"&quot;", '"'}, {"&apos;", '\''}, {"&nbsp;", 0xA0}};
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool resolved = false;
        for (const auto& [name, codePoint] : named) {
            if (text.substr(i, name.size()) == name) {
                AppendUtf8(out, codePoint);
                i += name.size();
                resolved = true;
                break;
            }
        }
        if (resolved) continue;
        if (text.substr(i, 2) == "&#") {
            // "x" is the hex marker only if something follows "&#". With no digits after the
            // marker, as in "&#x;", the "&" is copied literally.
            const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
            std::size_t j = i + (hex ? 3 : 2);
            const std::size_t digitsStart = j;
            std::uint64_t value = 0;
            while (j < text.size()) {
                const int digit = hex ? HexValue(text[j])
                                      : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
                if (digit < 0) break;
                value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
                // The cap keeps a long run of digits from wrapping the 64-bit value back onto a
                // valid code point. Because the cap is past U+10FFFF, the browser mode still turns
                // it into U+FFFD.
                if (value > 0x110000) value = 0x110000;  // past the last code point
                ++j;
            }
            if (j > digitsStart) {
                // "&#65;x" and "&#65x" both give "Ax".
                if (j < text.size() && text[j] == ';') ++j;
                const auto codePoint = static_cast<std::uint32_t>(value);
                AppendUtf8(out, asBrowser ? AsBrowserReadsIt(codePoint) : codePoint);
                i = j;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::optional<std::string> RequestedPath(std::string_view href, std::string_view pageFolder) {
    // The URL parser's first steps: C0 controls and blanks off both ends, then every tab
    // and line break out.
    while (!href.empty() && static_cast<unsigned char>(href.front()) <= 0x20) href.remove_prefix(1);
    while (!href.empty() && static_cast<unsigned char>(href.back()) <= 0x20) href.remove_suffix(1);
    std::string input;
    for (const char c : href)
        if (c != '\t' && c != '\n' && c != '\r') input += c;

    // A scheme of its own: an ASCII letter, then letters, digits, "+", "-", "." up to ":".
    if (!input.empty() && IsAsciiAlpha(input[0])) {
        std::size_t i = 1;
        while (i < input.size() && (IsAsciiAlphanumeric(input[i]) || input[i] == '+' ||
                                    input[i] == '-' || input[i] == '.'))
            ++i;
        // Here a single letter before ":" counts as a scheme, so an href starting "c:" gives
        // nothing. At the start of an href, only "c|" is taken as a drive letter.
        if (i < input.size() && input[i] == ':') return std::nullopt;
    }

    std::vector<std::string> path;
    std::string_view rest = input;
    if (!rest.empty() && IsSlash(rest[0])) {
        // From the root; two slashes would name a host, which a page in a tree never means.
        if (rest.size() >= 2 && IsSlash(rest[1])) return "//host";
        rest.remove_prefix(1);
    } else if (!StartsWithWindowsDriveLetter(rest)) {
        // Relative to the page's folder: the page's path less its last segment.
        std::string_view folder = pageFolder.substr(1);
        // A pageFolder of "/a/b" gives the segments "a" and "b"; a pageFolder of "/" gives none.
        while (!folder.empty()) {
            const std::size_t slash = folder.find('/');
            path.emplace_back(folder.substr(0, slash));
            folder =
                slash == std::string_view::npos ? std::string_view() : folder.substr(slash + 1);
        }
    }

    // The path's segments, up to a query or fragment.
    std::size_t end = rest.find_first_of("?#");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    std::size_t start = 0;
    // "/" and "\" both split segments. An empty segment, as in "a//b", is kept and shows again as
    // "//".
    for (;;) {
        std::size_t slash = start;
        while (slash < rest.size() && !IsSlash(rest[slash])) ++slash;
        const std::string_view segment = rest.substr(start, slash - start);
        const bool last = slash >= rest.size();
        // ".." never pops an empty path or a lone "c:". If ".." ends the href, an empty segment is
        // added so the path ends in "/": on folder "/a/b", ".." gives "/a/".
        if (IsDoubleDot(segment)) {
            const bool driveRoot =
                path.size() == 1 && IsWindowsDriveLetter(path[0]) && path[0][1] == ':';
            if (!path.empty() && !driveRoot) path.pop_back();
            if (last) path.emplace_back();
        } else if (IsSingleDot(segment)) {
            if (last) path.emplace_back();
        } else {
            std::string kept(segment);
            // Only a first segment is normalised: "c|/x" gives "/c:/x".
            if (path.empty() && IsWindowsDriveLetter(kept)) kept[1] = ':';
            path.push_back(std::move(kept));
        }
        if (last) break;
        start = slash + 1;
    }

    std::string joined;
    for (const std::string& segment : path) joined += "/" + segment;
    // Because decoding comes last, "%2F" becomes a "/" inside one segment instead of splitting it.
    return PercentDecoded(joined);
}

}  // namespace tarnwick::fuzz
