#include "cli/link_check.h"

#include <cstdint>

#include "platform/entry_facts.h"
#include "platform/page_decoder.h"

namespace tarnwick {

namespace {

constexpr const char* PageName = "00_index.htm";
constexpr const char* ParentPage = "../00_index.htm";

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

bool HasScheme(std::string_view href) {
    for (char c : href) {
        if (c == ':') return true;
        if (c == '/' || c == '?' || c == '#') return false;
    }
    return false;
}

}  // namespace

std::vector<std::string> RelativeLinksOfPage(std::string_view pageBytes) {
    const std::string text = DecodePageText(pageBytes);
    std::vector<std::string> links;
    static constexpr std::string_view opening = "href=\"";
    for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
        at += opening.size();
        const size_t end = text.find('"', at);
        if (end == std::string::npos) break;
        // References first: "&#x1F600;" holds a "#" that starts no fragment.
        const std::string href =
            DecodeCharacterReferences(std::string_view(text.data() + at, end - at));
        // A fragment or query is not part of a file name: the page escapes them in names.
        const std::string_view path = std::string_view(href).substr(0, href.find_first_of("#?"));
        if (!HasScheme(href) && !path.empty()) links.push_back(PercentDecode(path));
        at = end + 1;
    }
    return links;
}

std::vector<BrokenLink> CheckFolderPage(const std::string& folder, bool belowTop) {
    const std::string page = folder + "/" + PageName;
    const std::optional<std::string> bytes = ReadPageFile(page);
    if (!bytes) return {{page, PageName}};
    std::vector<BrokenLink> broken;
    for (const std::string& link : RelativeLinksOfPage(*bytes)) {
        if (link == ParentPage && !belowTop) continue;
        if (!EntryExists(folder, link)) broken.push_back({page, link});
    }
    return broken;
}

}  // namespace tarnwick
