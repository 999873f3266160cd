/*
 * Checks a page the program saved against the narrow HTML the tests expect, and collects its
 * links. ReadSavedPage walks the bytes once, alternating runs of text and tags. Text is checked
 * for raw ">" and stray "&", each tag name against two known sets, and each attribute for a quoted
 * or all-digit value. A stack of open elements checks nesting, and every line must end in CR LF.
 * The href of each opening <a> becomes the file name a browser would ask for, and LinksDown keeps
 * only the links that lead further down.
 */
#include "tests/cli/page_reading.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <stdexcept>

namespace tarnwick::test {

namespace {

// Void elements never go on the open stack, while each closed element must be matched by its
// closing tag; a name in neither set is reported.
const std::set<std::string> VoidElements = {"meta", "img", "hr", "p", "br"};
const std::set<std::string> ClosedElements = {"html", "head", "title",  "body",      "center",
                                              "h3",   "font", "i",      "a",         "table",
                                              "tr",   "td",   "strong", "blockquote"};

// Names are lowercase only, so an uppercase tag yields an empty name, which is reported as
// unknown.
bool IsName(unsigned char c) {
    return std::islower(c) || std::isdigit(c) || c == '-';
}

// "&" must start a character reference or an entity; "&quot" without ";" is the one
// legacy form the page's title uses.
std::string BadAmpersands(const std::string& text) {
    // Each "&" is checked from its own position; "continue" accepts it, while falling through
    // reports only the first bad one.
    for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
        size_t end = at + 1;
        if (end < text.size() && text[end] == '#') {
            ++end;
            const bool hex = end < text.size() && text[end] == 'x';
            if (hex) ++end;
            const size_t digits = end;
            while (end < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[end]))
                                             : std::isdigit(static_cast<unsigned char>(text[end]))))
                ++end;
            // A numeric reference needs at least one digit and a closing ";": "&#x41;" passes, but
            // "&#;" and "&#65" without ";" do not.
            if (end > digits && end < text.size() && text[end] == ';') continue;
        } else {
            while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
            const std::string name = text.substr(at + 1, end - at - 1);
            // "&quot" is accepted with or without ";", since the letter scan stops at the first
            // non-letter.
            if (name == "quot") continue;
            if (!name.empty() && end < text.size() && text[end] == ';' &&
                (name == "amp" || name == "lt" || name == "gt"))
                continue;
        }
        // Up to 12 bytes from the "&" are quoted to show where it is.
        return "stray & in \"" + text.substr(at, 12) + "\"";
    }
    return {};
}

std::string FromShiftJis(const std::string& bytes) {
    iconv_t converter = ::iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932");
    std::string in = bytes;
    // Three output bytes per input byte leave room for any CP932 character, which is one or two
    // bytes and becomes at most three in UTF-8.
    std::string out(in.size() * 3 + 4, '\0');
    char* inBytes = in.data();
    size_t inLeft = in.size();
    char* outBytes = out.data();
    size_t outLeft = out.size();
    const size_t done = ::iconv(converter, &inBytes, &inLeft, &outBytes, &outLeft);
    ::iconv_close(converter);
    // A failed conversion gives a marker string instead of throwing, so the raw bytes show up in
    // the test's failure message.
    if (done == static_cast<size_t>(-1)) return "(not Shift-JIS: " + bytes + ")";
    out.resize(out.size() - outLeft);
    return out;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
    // Bytes are chosen by code point range: U+1F600 is at least 0x10000 and so becomes F0 9F 98
    // 80.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// An attribute value as the file name a browser asks for, in a page in UTF-8 or
// Shift-JIS.
std::string LinkTarget(const std::string& value, bool utf8) {
    // Shift-JIS pages are converted first, so that entity and percent decoding work on UTF-8.
    const std::string text = utf8 ? value : FromShiftJis(value);
    std::string referenced;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            referenced += text[i];
            continue;
        }
        // Each reference runs to its ";", and the four named entities and "#x" references are
        // replaced by their characters; i then jumps to the ";" so the reference's own text is not
        // copied.
        const size_t end = text.find(';', i);
        const std::string name = text.substr(i + 1, end - i - 1);
        if (name == "amp") referenced += '&';
        if (name == "lt") referenced += '<';
        if (name == "gt") referenced += '>';
        if (name == "quot") referenced += '"';
        if (name.rfind("#x", 0) == 0)
            AppendUtf8(referenced, std::stoul(name.substr(2), nullptr, 16));
        i = end;
    }
    std::string target;
    for (size_t i = 0; i < referenced.size(); ++i) {
        // Percent escapes are undone after entities, two hex digits to one byte, so "%20" becomes
        // a blank.
        if (referenced[i] == '%' && i + 2 < referenced.size()) {
            target += static_cast<char>(std::stoi(referenced.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            target += referenced[i];
        }
    }
    return target;
}

}  // namespace

PageReading ReadSavedPage(const std::string& bytes) {
    PageReading page;
    // The page counts as UTF-8 only if the charset meta comes before </head>; if neither is found,
    // both finds give npos, the comparison is false and the page is read as Shift-JIS.
    const bool utf8 = bytes.find("charset=utf-8\">") < bytes.find("</head>");
    auto problem = [&](const std::string& what) { page.problems.push_back(what); };
    // Every LF must follow a CR, and an LF at offset 0 has nothing before it.
    for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
        if (at == 0 || bytes[at - 1] != '\r') problem("a line not ended by CR LF");
    if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n")
        problem("no CR LF at the end");

    // Holds the opened elements from ClosedElements, innermost last, to check each closing tag
    // against.
    std::vector<std::string> open;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t tag = bytes.find('<', at);
        // The text runs from the end of the last tag to the next "<", or to the end of the page.
        const std::string text =
            bytes.substr(at, tag == std::string::npos ? std::string::npos : tag - at);
        if (text.find('>') != std::string::npos) problem("raw > in text \"" + text + "\"");
        if (const std::string bad = BadAmpersands(text); !bad.empty()) problem(bad);
        if (tag == std::string::npos) break;

        size_t i = tag + 1;
        const bool closing = i < bytes.size() && bytes[i] == '/';
        if (closing) ++i;
        const size_t nameStart = i;
        while (i < bytes.size() && IsName(static_cast<unsigned char>(bytes[i]))) ++i;
        const std::string name = bytes.substr(nameStart, i - nameStart);
        if (!VoidElements.count(name) && !ClosedElements.count(name))
            problem("unknown tag <" + name);
        std::string href;
        // Attributes are read until ">"; each error breaks out, and the scan goes on from where it
        // stopped, so one bad tag does not end the reading.
        for (;;) {
            while (i < bytes.size() && bytes[i] == ' ') ++i;
            if (i >= bytes.size()) {
                problem("tag <" + name + " not ended");
                break;
            }
            if (bytes[i] == '>') {
                ++i;
                break;
            }
            const size_t attributeStart = i;
            while (i < bytes.size() && IsName(static_cast<unsigned char>(bytes[i]))) ++i;
            const std::string attribute = bytes.substr(attributeStart, i - attributeStart);
            // A closing tag may carry no attributes, and every attribute needs "=" right after its
            // name.
            if (attribute.empty() || closing || i >= bytes.size() || bytes[i] != '=') {
                problem("bad attribute in <" + name + " at \"" + bytes.substr(attributeStart, 20) +
                        "\"");
                break;
            }
            ++i;
            std::string value;
            if (i < bytes.size() && bytes[i] == '"') {
                const size_t end = bytes.find('"', i + 1);
                if (end == std::string::npos) break;
                value = bytes.substr(i + 1, end - i - 1);
                i = end + 1;
                if (i < bytes.size() && bytes[i] != ' ' && bytes[i] != '>')
                    problem("no blank after a value in <" + name);
            } else {
                // An unquoted value may only be digits, as in hspace=10; anything else leaves the
                // value empty and is reported.
                while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])))
                    value += bytes[i++];
                if (value.empty()) problem("unquoted value in <" + name);
            }
            if (value.find('<') != std::string::npos) problem("raw < in value \"" + value + "\"");
            if (const std::string bad = BadAmpersands(value); !bad.empty()) problem(bad);
            // Only the href of an <a> is kept, and a later href in the same tag replaces an
            // earlier one.
            if (name == "a" && attribute == "href") href = value;
        }
        at = i;
        // A closing tag must match the innermost open element; on a mismatch the stack is left as
        // it was.
        if (closing) {
            if (open.empty() || open.back() != name)
                problem("</" + name + "> closes <" + (open.empty() ? "" : open.back()) + ">");
            else
                open.pop_back();
        } else if (ClosedElements.count(name)) {
            open.push_back(name);
        }
        // Every opening <a> adds a link, even one without an href, which adds an empty target.
        if (name == "a" && !closing) page.links.push_back(LinkTarget(href, utf8));
    }
    // Only the innermost unclosed element is named.
    if (!open.empty()) problem("<" + open.back() + "> never closed");
    return page;
}

std::vector<std::string> LinksDown(const PageReading& page) {
    std::vector<std::string> links;
    // Links back to the parent's 00_index.htm and any link containing "://" are dropped, leaving
    // the ones that lead down the tree.
    for (const std::string& link : page.links)
        if (link != "../00_index.htm" && link.find("://") == std::string::npos)
            links.push_back(link);
    return links;
}

}  // namespace tarnwick::test
