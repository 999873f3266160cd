#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick {

// One character of UTF-8 text: its code point and its length in bytes; a length of 0
// when the bytes are not a well-formed character.
struct Utf8Character {
    std::uint32_t codePoint = 0;
    std::size_t length = 0;
};

// The well-formed UTF-8 character at text[at] (no overlong form, no surrogate, nothing
// above U+10FFFF, not cut short), or a length of 0. File names are bytes, so every
// reader of a name as text must tell a character from a stray byte the same way.
inline Utf8Character DecodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the first continuation byte
    if (lead < 0x80) {
        return {lead, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    if (text.size() - at < length || byte(1) < low || byte(1) > high) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        codePoint = codePoint << 6 | (byte(i) & 0x3F);
    }
    return {codePoint, length};
}

// Whether an editable text (the window's name lists, the preview) takes the character
// for a line or paragraph break: LF, CR, U+2028, U+2029, and U+FDD0 and U+FDD1, which
// Qt's text document keeps as frame marks. A name holding one cannot stay on one line.
inline bool BreaksTextLine(std::uint32_t codePoint) {
    return codePoint == '\n' || codePoint == '\r' || codePoint == 0x2028 || codePoint == 0x2029 ||
           codePoint == 0xFDD0 || codePoint == 0xFDD1;
}

}  // namespace tarnwick
