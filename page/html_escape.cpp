#include "page/html_escape.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/page_encoder.h"
#include "platform/utf8.h"

namespace tarnwick {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// The HTML entity for an ASCII byte that needs one, or nullptr.
const char* EntityOf(char byte) {
    switch (byte) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\n':
            return "&#xA;";
        case '\r':
            return "&#xD;";
        default:
            return nullptr;
    }
}

void AppendCharacterReference(std::string& out, std::uint32_t codePoint) {
    out += "&#x";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned digit = (codePoint >> shift) & 0xF;
        if (digit != 0 || started || shift == 0) {
            out += HexDigits[digit];
            started = true;
        }
    }
    out += ';';
}

void AppendPercentEncoded(std::string& out, char byte) {
    const auto value = static_cast<unsigned char>(byte);
    out += '%';
    out += HexDigits[value >> 4];
    out += HexDigits[value & 0xF];
}

bool NeedsPercentEncoding(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == 0x7F || byte == '%' || byte == '#' || byte == '?' ||
           byte == ':' || byte == '\\';
}

// A control character U+0080 to U+009F. The page can hold it only as a character
// reference, which a browser reads as another character ("&#x85;" as "…"), so in a link
// its two bytes are percent-encoded like the other controls.
bool IsC1Control(std::uint32_t codePoint) {
    return codePoint >= 0x80 && codePoint <= 0x9F;
}

// The "|" of a name like "c|": a browser reads a link that starts so as the Windows
// drive "c:" of a file address and leaves the page's folder.
bool IsDriveLetterBar(std::string_view name, std::size_t at) {
    const char letter = name[0];
    return at == 1 && name.size() == 2 && name[1] == '|' &&
           ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'));
}

// What AppendEscapedUtf8 met beyond ASCII.
struct Met {
    bool strayBytes = false;
    bool characters = false;  // well-formed UTF-8 characters of more than one byte
};

// Escapes UTF-8 text as AppendEscapedHtml does.
Met AppendEscapedUtf8(std::string& out, std::string_view text) {
    Met met;
    std::size_t plain = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        if (static_cast<unsigned char>(byte) < 0x80) {
            if (const char* entity = EntityOf(byte)) {
                out.append(text, plain, i - plain);
                out += entity;
                plain = i + 1;
            }
            continue;
        }
        const Utf8Character character = DecodeUtf8(text, i);
        met.characters = met.characters || character.length > 0;
        if (character.length > 0 && !BreaksTextLine(character.codePoint)) {
            i += character.length - 1;
            continue;
        }
        out.append(text, plain, i - plain);
        if (character.length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD, one for each stray byte
            plain = i + 1;
            met.strayBytes = true;
        } else {
            AppendCharacterReference(out, character.codePoint);
            i += character.length - 1;
            plain = i + 1;
        }
    }
    out.append(text, plain);
    return met;
}

}  // namespace

void AppendEscapedHtml(std::string& out, std::string_view text) {
    // Each part of a path is read on its own ("/" is never part of a Shift-JIS
    // character): a folder in UTF-8 may hold a name from Japanese Windows.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t slash = std::min(text.find('/', start), text.size());
        const std::string_view part = text.substr(start, slash - start);
        const std::size_t before = out.size();
        // A name that is not UTF-8 but reads whole as Shift-JIS shows as the characters it
        // was written as. One that holds UTF-8 characters besides its stray bytes is
        // damaged UTF-8 (read as Shift-JIS, its characters would turn into others), and
        // shows U+FFFD for each stray byte, as any other name that is neither.
        if (const Met met = AppendEscapedUtf8(out, part); met.strayBytes && !met.characters) {
            if (const std::optional<std::string> decoded = Cp932AsUtf8(part)) {
                out.resize(before);
                AppendEscapedUtf8(out, *decoded);
            }
        }
        if (slash < text.size()) out += '/';
        start = slash + 1;
    }
}

void AppendEscapedHref(std::string& out, std::string_view name) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char byte = name[i];
        bool stray = false;
        if (static_cast<unsigned char>(byte) >= 0x80) {
            // A well-formed character stays as it is. The bytes of a name that is not
            // UTF-8 are percent-encoded one by one: raw, the browser would read them as
            // Shift-JIS, the page's character set, and ask for another name.
            const Utf8Character character = DecodeUtf8(name, i);
            if (character.length > 0 && !IsC1Control(character.codePoint)) {
                if (BreaksTextLine(character.codePoint)) {
                    out.append(name, plain, i - plain);
                    AppendCharacterReference(out, character.codePoint);
                    plain = i + character.length;
                }
                i += character.length - 1;
                continue;
            }
            stray = true;
        }
        const bool blankAtEnd = byte == ' ' && (i == 0 || i + 1 == name.size());
        const char* entity = stray ? nullptr : EntityOf(byte);
        const bool percent =
            stray || blankAtEnd || NeedsPercentEncoding(byte) || IsDriveLetterBar(name, i);
        if (!percent && entity == nullptr) continue;
        out.append(name, plain, i - plain);
        plain = i + 1;
        if (percent) {
            AppendPercentEncoded(out, byte);
        } else {
            out += entity;
        }
    }
    out.append(name, plain);
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscapedHtml(out, text);
    return out;
}

std::string EscapeHref(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    AppendEscapedHref(out, name);
    return out;
}

}  // namespace tarnwick
