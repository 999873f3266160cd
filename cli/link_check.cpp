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

// Finds the href and src attributes of a page's bytes as a browser's tokenizer does, fed
// in pieces of any size: no more than one attribute value is held at a time, and that up
// to MostValueBytes, so a page of any length is read in a small, fixed amount of memory.
// The page's own bytes are scanned, whatever its charset: every byte that shapes a tag
// ("<", ">", quotes, "=", "/", blanks) is ASCII, which no Shift-JIS character holds.
class LinkScanner {
public:
    // Longer than any name a link could name, escaped in every way a page may escape it.
    static constexpr std::size_t MostValueBytes = 64 * 1024;

    // `found(kind, value, tooLong)` for each href and src, in page order; `tooLong` when
    // the value was cut at MostValueBytes.
    template <class Found>
    void Feed(std::string_view bytes, Found&& found) {
        for (size_t i = 0; i < bytes.size();) {
            if (state_ == State::Text) {
                const size_t open = bytes.find('<', i);
                if (open == std::string_view::npos) return;
                state_ = State::TagOpen;
                i = open + 1;
                continue;
            }
            if (Step(bytes[i], found)) ++i;
        }
    }

    // The page ended: an unquoted value that runs to the end still counts.
    template <class Found>
    void Finish(Found&& found) {
        if (state_ == State::UnquotedValue || state_ == State::AttributeName ||
            state_ == State::AfterAttributeName || state_ == State::BeforeValue)
            EndAttribute(found);
        state_ = State::Text;
    }

private:
    enum class State {
        Text,
        TagOpen,
        MarkupOpen,   // "<!", perhaps a comment
        Comment,      // after "<!--", until "-->"
        UntilTagEnd,  // "</...", "<?...", "<!..." until ">"
        TagName,
        BeforeAttribute,
        AttributeName,
        AfterAttributeName,
        BeforeValue,
        QuotedValue,
        UnquotedValue,
    };

    // Takes one character in the current state; false when the same character is to be
    // taken again in the state it led to.
    template <class Found>
    bool Step(char c, Found& found) {
        switch (state_) {
            case State::Text:
                if (c == '<') state_ = State::TagOpen;
                return true;
            case State::TagOpen:
                if (c == '!') {
                    state_ = State::MarkupOpen;
                    dashes_ = 0;
                    return true;
                }
                if (c == '/' || c == '?') {
                    state_ = State::UntilTagEnd;
                    return true;
                }
                if (IsAsciiLetter(c)) {
                    state_ = State::TagName;
                    sawHref_ = sawSrc_ = false;
                    return true;
                }
                // A "<" in text: the character is text again (it may be another "<").
                state_ = State::Text;
                return false;
            case State::MarkupOpen:
                // "<!--" opens a comment; "<!" and anything else runs to the next ">".
                if (c == '-' && dashes_ < 2) {
                    if (++dashes_ == 2) {
                        state_ = State::Comment;
                        dashes_ = 0;
                    }
                    return true;
                }
                state_ = State::UntilTagEnd;
                return false;
            case State::Comment:
                if (c == '>' && dashes_ >= 2) state_ = State::Text;
                dashes_ = c == '-' ? dashes_ + 1 : 0;
                return true;
            case State::UntilTagEnd:
                if (c == '>') state_ = State::Text;
                return true;
            case State::TagName:
                if (c == '>')
                    state_ = State::Text;
                else if (IsHtmlSpace(c) || c == '/')
                    state_ = State::BeforeAttribute;
                return true;
            case State::BeforeAttribute:
                if (IsHtmlSpace(c) || c == '/') return true;
                if (c == '>') {
                    state_ = State::Text;
                    return true;
                }
                // A "=" may start a name; it ends one anywhere else.
                name_.clear();
                AddToName(c);
                state_ = State::AttributeName;
                return true;
            case State::AttributeName:
                if (IsHtmlSpace(c) || c == '/' || c == '>' || c == '=') {
                    state_ = State::AfterAttributeName;
                    return false;
                }
                AddToName(c);
                return true;
            case State::AfterAttributeName:
                if (IsHtmlSpace(c)) return true;
                if (c == '=') {
                    state_ = State::BeforeValue;
                    return true;
                }
                EndAttribute(found);
                state_ = State::BeforeAttribute;
                return false;
            case State::BeforeValue:
                if (IsHtmlSpace(c)) return true;
                StartValue();
                if (c == '"' || c == '\'') {
                    quote_ = c;
                    state_ = State::QuotedValue;
                    return true;
                }
                state_ = State::UnquotedValue;
                return false;
            case State::QuotedValue:
                if (c == quote_) {
                    EndAttribute(found);
                    state_ = State::BeforeAttribute;
                } else {
                    AddToValue(c);
                }
                return true;
            case State::UnquotedValue:
                if (IsHtmlSpace(c) || c == '>') {
                    EndAttribute(found);
                    state_ = State::BeforeAttribute;
                    return false;
                }
                AddToValue(c);
                return true;
        }
        return true;
    }

    // Only "href" and "src" matter: a longer name is kept as "-", which is neither.
    void AddToName(char c) {
        if (name_ == "-") return;
        if (name_.size() < 4)
            name_ += AsciiLower(c);
        else
            name_ = "-";
    }

    void StartValue() {
        value_.clear();
        tooLong_ = false;
        kept_ = (name_ == "href" && !sawHref_) || (name_ == "src" && !sawSrc_);
    }

    void AddToValue(char c) {
        if (!kept_) return;
        if (value_.size() < MostValueBytes)
            value_ += c;
        else
            tooLong_ = true;
    }

    // The first of a repeated attribute counts.
    template <class Found>
    void EndAttribute(Found& found) {
        if (state_ == State::AttributeName || state_ == State::AfterAttributeName ||
            state_ == State::BeforeValue) {
            // No value: it names the page itself, which is no link to check.
            StartValue();
        }
        if (kept_) {
            const bool href = name_ == "href";
            (href ? sawHref_ : sawSrc_) = true;
            found(href ? PageLink::Kind::Href : PageLink::Kind::Src, std::string_view(value_),
                  tooLong_);
        }
        kept_ = false;
        value_.clear();
    }

    State state_ = State::Text;
    int dashes_ = 0;
    char quote_ = '"';
    bool sawHref_ = false;
    bool sawSrc_ = false;
    bool kept_ = false;
    bool tooLong_ = false;
    std::string name_;
    std::string value_;
};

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

// The link that an attribute value found in a page stands for: the value read in the
// page's charset, its character references undone, then taken as a browser takes it;
// nothing for a link with a scheme or one that names the page itself.
std::optional<PageLink> LinkOfValue(PageLink::Kind kind, std::string_view value, bool utf8,
                                    bool tooLong) {
    // References first: "&#x1F600;" holds a "#" that starts no fragment.
    std::optional<std::string> target =
        BrowserTarget(DecodeCharacterReferences(utf8 ? std::string(value) : DecodePageText(value)));
    if (!target) return std::nullopt;
    PageLink link{kind, std::move(*target)};
    link.tooLong = tooLong;
    return link;
}

}  // namespace

BeneathKind LinkedKind(const FolderDescriptor& top, const std::string& relative,
                       const std::string& target) {
    const std::optional<std::string> path = PathBeneath(relative, target);
    return path ? KindBeneath(top, *path) : BeneathKind::Leaves;
}

BeneathKind LinkedKind(KindsBeneath& kinds, const std::string& relative,
                       const std::string& target) {
    const std::optional<std::string> path = PathBeneath(relative, target);
    return path ? kinds.Of(*path) : BeneathKind::Leaves;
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
    const bool utf8 = DeclaresUtf8(pageBytes);
    std::vector<PageLink> links;
    const auto found = [&](PageLink::Kind kind, std::string_view value, bool tooLong) {
        if (std::optional<PageLink> link = LinkOfValue(kind, value, utf8, tooLong))
            links.push_back(std::move(*link));
    };
    LinkScanner scanner;
    scanner.Feed(pageBytes, found);
    scanner.Finish(found);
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
    // anywhere. Nothing but a regular file is opened (opening a device may act on it).
    RegularFile file;
    int error = 0;
    switch (StandingKindAt(folder, pageName)) {
        case StandingKind::Missing:
            error = errno != 0 ? errno : ENOENT;
            break;
        case StandingKind::Link:
            error = ELOOP;
            break;
        case StandingKind::Folder:
            error = EISDIR;
            break;
        case StandingKind::Other:
            error = EINVAL;
            break;
        case StandingKind::File:
            file = RegularFile::OpenAt(folder, pageName);
            if (!file.IsOpen()) error = file.Error();
            break;
    }
    if (error != 0)
        return {{page, pageName,
                 error == ENOENT ? BrokenLink::Problem::NoPage : BrokenLink::Problem::PageUnread,
                 false, error}};

    std::vector<BrokenLink> broken;
    const auto size = static_cast<std::uint64_t>(file.Facts().st_size);
    if (size > tree.largestPage) {
        BrokenLink oversized{page, pageName, BrokenLink::Problem::Oversized};
        oversized.size = size;
        oversized.largest = tree.largestPage;
        broken.push_back(std::move(oversized));
    }
    // Every row shows the same pictures: each target is looked up, and reported, once.
    // The names kept for that are few and short, so a page of any size costs no more.
    constexpr std::size_t MostRemembered = 4096;
    constexpr std::size_t LongestRemembered = 256;
    std::set<std::pair<PageLink::Kind, std::string>> checked;
    KindsBeneath kinds(tree.top != nullptr ? *tree.top : folder);
    const auto check = [&](const PageLink& link) {
        if (link.target == parentPage && !belowTop) return;
        if (link.target.size() <= LongestRemembered) {
            const std::pair<PageLink::Kind, std::string> key{link.kind, link.target};
            if (checked.contains(key)) return;
            if (checked.size() < MostRemembered) checked.insert(key);
        }
        const bool picture = link.kind == PageLink::Kind::Src;
        if (link.tooLong) {
            broken.push_back({page, link.target + "...", BrokenLink::Problem::Missing, picture});
            return;
        }
        // Resolved beneath the top folder only: what lies beyond it is nobody's business
        // here, and a report of it would tell which of root's files exist.
        const BeneathKind kind =
            LinkedKind(kinds, tree.top != nullptr ? tree.relative : "/", link.target);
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
    };

    // Read a piece at a time, and no further than a page of the folder could reach.
    constexpr std::size_t PieceBytes = 64 * 1024;
    const std::uint64_t readable = std::min(size, tree.largestPage);
    LinkScanner scanner;
    bool utf8 = false;
    const auto found = [&](PageLink::Kind kind, std::string_view value, bool tooLong) {
        if (std::optional<PageLink> link = LinkOfValue(kind, value, utf8, tooLong)) check(*link);
    };
    for (std::uint64_t offset = 0; offset < readable;) {
        const std::optional<std::string> piece = file.ReadAt(
            offset,
            static_cast<std::size_t>(std::min<std::uint64_t>(PieceBytes, readable - offset)));
        if (!piece) {
            broken.push_back({page, pageName, BrokenLink::Problem::PageUnread, false, errno});
            return broken;
        }
        if (piece->empty()) break;
        // The charset is declared within the first piece.
        if (offset == 0) utf8 = DeclaresUtf8(*piece);
        scanner.Feed(*piece, found);
        offset += piece->size();
    }
    scanner.Finish(found);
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
        case BrokenLink::Problem::Oversized:
            return page + " is larger than any page Tarnwick could write for its folder (" +
                   std::to_string(link.size) + " bytes, at most " + std::to_string(link.largest) +
                   "); it is not read past that";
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
