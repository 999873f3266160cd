#include "cli/link_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "cli/folder_index.h"
#include "platform/page_decoder.h"

namespace tarnwick {

namespace {

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes "&amp;" "&lt;" "&gt;" "&quot;" and "&#x...;" / "&#...;"; anything else stays.
std::string DecodeCharacterReferences(std::string_view text) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        bool replaced = false;
        for (const auto& [entity, character] : entities) {
            if (text.substr(i, entity.size()) == entity) {
                out.push_back(character);
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced && text.substr(i, 2) == "&#") {
            const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
            size_t j = i + (hex ? 3 : 2);
            std::uint32_t codePoint = 0;
            const size_t digitsStart = j;
            while (j < text.size() && j - digitsStart < 8) {
                const int digit = hex ? HexValue(text[j])
                                      : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
                if (digit < 0) break;
                codePoint = codePoint * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
                ++j;
            }
            if (j > digitsStart && j < text.size() && text[j] == ';' && codePoint <= 0x10FFFF) {
                AppendUtf8(out, codePoint);
                i = j + 1;
                replaced = true;
            }
        }
        if (!replaced) out.push_back(text[i++]);
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A scheme as a browser's address parser reads one: an ASCII letter, then letters,
// digits, "+", "-" or ".", then ":".
bool HasScheme(std::string_view link) {
    if (link.empty() || !IsAsciiLetter(link[0])) return false;
    for (const char c : link.substr(1)) {
        if (c == ':') return true;
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads the tag that starts at text[at] == '<' as a browser's tokenizer does, handing
// each href and src attribute value to `found`; returns where the text goes on.
template <class Found>
size_t ReadTag(std::string_view text, size_t at, Found&& found) {
    const size_t size = text.size();
    if (text.substr(at, 4) == "<!--") {
        const size_t end = text.find("-->", at + 4);
        return end == std::string_view::npos ? size : end + 3;
    }
    if (at + 1 < size && (text[at + 1] == '!' || text[at + 1] == '/' || text[at + 1] == '?')) {
        const size_t end = text.find('>', at + 1);
        return end == std::string_view::npos ? size : end + 1;
    }
    if (at + 1 >= size || !IsAsciiLetter(text[at + 1])) return at + 1;  // a "<" in text
    size_t i = at + 1;
    while (i < size && !IsHtmlSpace(text[i]) && text[i] != '/' && text[i] != '>') ++i;
    bool sawHref = false;
    bool sawSrc = false;
    for (;;) {
        while (i < size && (IsHtmlSpace(text[i]) || text[i] == '/')) ++i;
        if (i >= size) return size;
        if (text[i] == '>') return i + 1;
        std::string name;
        // A "=" may start a name; it ends one anywhere else.
        do {
            name += AsciiLower(text[i++]);
        } while (i < size && !IsHtmlSpace(text[i]) && text[i] != '/' && text[i] != '>' &&
                 text[i] != '=');
        while (i < size && IsHtmlSpace(text[i])) ++i;
        std::string_view value;
        if (i < size && text[i] == '=') {
            ++i;
            while (i < size && IsHtmlSpace(text[i])) ++i;
            if (i < size && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                const size_t end = text.find(quote, i);
                if (end == std::string_view::npos) return size;  // the tag never ends
                value = text.substr(i, end - i);
                i = end + 1;
            } else {
                const size_t start = i;
                while (i < size && !IsHtmlSpace(text[i]) && text[i] != '>') ++i;
                value = text.substr(start, i - start);
            }
        }
        // The first of a repeated attribute counts.
        if (name == "href" && !sawHref) {
            sawHref = true;
            found(PageLink::Kind::Href, value);
        } else if (name == "src" && !sawSrc) {
            sawSrc = true;
            found(PageLink::Kind::Src, value);
        }
    }
}

bool IsC0OrSpace(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Whether the page's head declares it UTF-8 ("charset=utf-8"), as a browser finds the
// declaration within the page's first bytes; any other page is read as Shift-JIS.
bool DeclaresUtf8(std::string_view pageBytes) {
    std::string head(pageBytes.substr(0, 1024));
    std::transform(head.begin(), head.end(), head.begin(), AsciiLower);
    for (size_t at = head.find("charset="); at != std::string::npos;
         at = head.find("charset=", at + 1)) {
        // A form's "accept-charset=" says how it sends, not what the page is.
        if (at > 0 && head[at - 1] == '-') continue;
        size_t value = at + 8;
        while (value < head.size() &&
               (head[value] == '"' || head[value] == '\'' || IsHtmlSpace(head[value])))
            ++value;
        if (head.compare(value, 5, "utf-8") == 0 || head.compare(value, 4, "utf8") == 0)
            return true;
    }
    return false;
}

// Whether a link's last part is the page name ("sub/index.html", "index.html/"): it
// asks for a page.
bool NamesPage(std::string_view target, std::string_view pageName) {
    while (!target.empty() && target.back() == '/') target.remove_suffix(1);
    const size_t slash = target.rfind('/');
    return target.substr(slash == std::string_view::npos ? 0 : slash + 1) == pageName;
}

// The path below the top folder that a link names from the folder at `relative`, its
// "." and ".." steps taken by name as a browser takes them; nothing when it leaves the top
// folder. A link that ends in "/" (or a step) names a folder, and keeps its "/".
std::optional<std::string> PathBeneath(std::string_view relative, std::string_view target) {
    if (target.empty() || target.front() == '/') return std::nullopt;
    std::vector<std::string_view> parts;
    for (size_t start = 0; start < relative.size();) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        if (end > start) parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    bool endsInName = false;
    for (size_t start = 0; start <= target.size();) {
        const size_t end = std::min(target.find('/', start), target.size());
        const std::string_view part = target.substr(start, end - start);
        start = end + 1;
        endsInName = false;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
        endsInName = true;
    }
    std::string path;
    for (const std::string_view part : parts) {
        if (!path.empty()) path += '/';
        path += part;
    }
    if (path.empty()) return ".";
    if (!endsInName) path += '/';
    return path;
}

}  // namespace

BeneathKind LinkedKind(const FolderDescriptor& top, const std::string& relative,
                       const std::string& target) {
    const std::optional<std::string> path = PathBeneath(relative, target);
    return path ? KindBeneath(top, *path) : BeneathKind::Leaves;
}

std::optional<std::string> BrowserTarget(std::string_view attributeValue) {
    while (!attributeValue.empty() && IsC0OrSpace(attributeValue.front()))
        attributeValue.remove_prefix(1);
    while (!attributeValue.empty() && IsC0OrSpace(attributeValue.back()))
        attributeValue.remove_suffix(1);
    std::string link;
    link.reserve(attributeValue.size());
    for (const char c : attributeValue) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        link += c == '\\' ? '/' : c;
    }
    if (HasScheme(link)) return std::nullopt;
    // A fragment or query is not part of a file name: the page escapes them in names.
    link.resize(std::min(link.size(), link.find_first_of("#?")));
    if (link.empty()) return std::nullopt;
    return PercentDecode(link);
}

std::vector<PageLink> LinksOfPage(std::string_view pageBytes) {
    const std::string text =
        DeclaresUtf8(pageBytes) ? std::string(pageBytes) : DecodePageText(pageBytes);
    std::vector<PageLink> links;
    for (size_t at = text.find('<'); at < text.size(); at = text.find('<', at)) {
        at = ReadTag(text, at, [&](PageLink::Kind kind, std::string_view value) {
            // References first: "&#x1F600;" holds a "#" that starts no fragment.
            if (std::optional<std::string> target = BrowserTarget(DecodeCharacterReferences(value)))
                links.push_back({kind, std::move(*target)});
        });
    }
    return links;
}

std::vector<std::string> RelativeLinksOfPage(std::string_view pageBytes) {
    std::vector<std::string> targets;
    for (PageLink& link : LinksOfPage(pageBytes)) targets.push_back(std::move(link.target));
    return targets;
}

std::vector<BrokenLink> CheckFolderPage(const FolderDescriptor& folder,
                                        const std::string& folderPath, bool belowTop,
                                        const std::string& pageName, const CheckedTree& tree) {
    const std::string page = folderPath.empty() || folderPath.back() != '/'
                                 ? folderPath + "/" + pageName
                                 : folderPath + pageName;
    const std::string parentPage = "../" + pageName;
    // A link in the page's place is not read: it is no page of ours, and it may point
    // anywhere.
    const std::optional<std::string> bytes =
        ReadRegularFileAt(folder, pageName, std::numeric_limits<std::size_t>::max());
    if (!bytes) {
        const int error = errno;
        return {{page, pageName,
                 error == ENOENT ? BrokenLink::Problem::NoPage : BrokenLink::Problem::PageUnread,
                 false, error}};
    }
    std::vector<BrokenLink> broken;
    std::set<std::pair<PageLink::Kind, std::string>> checked;
    for (const PageLink& link : LinksOfPage(*bytes)) {
        if (link.target == parentPage && !belowTop) continue;
        // Every row shows the same pictures: each target is looked up, and reported, once.
        if (!checked.insert({link.kind, link.target}).second) continue;
        // Resolved beneath the top folder only: what lies beyond it is nobody's business
        // here, and a report of it would tell which of root's files exist.
        const BeneathKind kind = tree.top != nullptr
                                     ? LinkedKind(*tree.top, tree.relative, link.target)
                                     : LinkedKind(folder, "/", link.target);
        const bool picture = link.kind == PageLink::Kind::Src;
        if (kind == BeneathKind::Leaves) {
            broken.push_back({page, link.target, BrokenLink::Problem::LeavesTree, picture});
        } else if (kind == BeneathKind::Missing) {
            broken.push_back({page, link.target, BrokenLink::Problem::Missing, picture});
        } else if (picture && kind != BeneathKind::File) {
            broken.push_back({page, link.target, BrokenLink::Problem::NotAFile, picture});
        } else if (link.kind == PageLink::Kind::Href && kind == BeneathKind::Folder &&
                   NamesPage(link.target, pageName)) {
            broken.push_back({page, link.target, BrokenLink::Problem::FolderForPage});
        }
    }
    return broken;
}

std::string BrokenLinkLine(const BrokenLink& link) {
    const std::string page = ShownPath(link.page);
    const std::string target = ShownPath(link.target);
    switch (link.problem) {
        case BrokenLink::Problem::NoPage:
            return page + " is missing: the folder has no page";
        case BrokenLink::Problem::PageUnread:
            return page + " cannot be read as the folder's page: " +
                   (link.error == ELOOP    ? std::string("a symbolic link stands in its place")
                    : link.error == EISDIR ? std::string("a folder stands in its place")
                    : link.error == EINVAL
                        ? std::string("neither a file nor a folder stands in its place")
                        : ErrnoText(link.error));
        case BrokenLink::Problem::NotAFile:
            return page + " shows the picture " + target + ", which is not a file";
        case BrokenLink::Problem::FolderForPage:
            return page + " links to " + target + ", which is a folder, not a page";
        case BrokenLink::Problem::LeavesTree:
            return page + (link.picture ? " shows the picture " : " links to ") + target +
                   ", which leaves the tree";
        case BrokenLink::Problem::Missing:
            break;
    }
    return page + (link.picture ? " shows the picture " : " links to ") + target +
           ", which is missing";
}

}  // namespace tarnwick
