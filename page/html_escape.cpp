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

bool NeedsPercentEncoding(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == 0x7F || byte == '%' || byte == '#' || byte == '?' ||
           byte == ':' || byte == '\\';
}

}  // namespace

void AppendEscapedHtml(std::string& out, std::string_view text) {
    std::size_t plain = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const char* entity = EntityOf(text[i])) {
            out.append(text, plain, i - plain);
            out += entity;
            plain = i + 1;
        }
    }
    out.append(text, plain);
}

void AppendEscapedHref(std::string& out, std::string_view name) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::size_t plain = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char byte = name[i];
        const char* entity = EntityOf(byte);
        const bool percent = entity == nullptr && NeedsPercentEncoding(byte);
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
