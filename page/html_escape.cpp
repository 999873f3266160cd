#include "page/html_escape.h"

namespace tarnwick {

namespace {

// The HTML entity for a byte that needs one, or nullptr.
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
        default:
            return nullptr;
    }
}

// The length of the well-formed UTF-8 character at name[at] (no overlong form, no
// surrogate, nothing above U+10FFFF), or 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view name, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[at + i]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (name.size() - at < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

bool NeedsPercentEncoding(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == 0x7F || byte == '%' || byte == '#' || byte == '?' ||
           byte == ':' || byte == '\\';
}

}  // namespace

void AppendEscapedHtml(std::string& out, std::string_view text) {
    std::size_t plain = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view written;
        if (const char* entity = EntityOf(text[i])) {
            written = entity;
        } else if (static_cast<unsigned char>(text[i]) >= 0x80) {
            const std::size_t length = Utf8Length(text, i);
            if (length > 0) {
                i += length - 1;
                continue;
            }
            // A byte of a name that is not UTF-8 shows as U+FFFD, as in the window's
            // lists: raw, the browser would read it as Shift-JIS, where it may take the
            // next letter into an unrelated character.
            written = "\xEF\xBF\xBD";
        } else {
            continue;
        }
        out.append(text, plain, i - plain);
        out += written;
        plain = i + 1;
    }
    out.append(text, plain);
}

void AppendEscapedHref(std::string& out, std::string_view name) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::size_t plain = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char byte = name[i];
        if (static_cast<unsigned char>(byte) >= 0x80) {
            // A well-formed character stays as it is. The bytes of a name that is not
            // UTF-8 are percent-encoded one by one: raw, the browser would read them as
            // Shift-JIS, the page's character set, and ask for another name.
            const std::size_t length = Utf8Length(name, i);
            if (length > 0) {
                i += length - 1;
                continue;
            }
        }
        const char* entity = EntityOf(byte);
        const bool percent = entity == nullptr && (NeedsPercentEncoding(byte) ||
                                                   static_cast<unsigned char>(byte) >= 0x80);
        if (entity == nullptr && !percent) continue;
        out.append(name, plain, i - plain);
        plain = i + 1;
        if (entity != nullptr) {
            out += entity;
        } else {
            const auto value = static_cast<unsigned char>(byte);
            out += '%';
            out += digits[value >> 4];
            out += digits[value & 0xF];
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
