/*
 * Turns a folder's facts and a title template into the HTML title of its page. PlaceholderLength
 * finds a word in braces at one position, and FieldNamed maps it to one of the three TitleFields.
 * TitleFromTemplate copies the template, putting each known placeholder's escaped field in its
 * place. UnknownTitlePlaceholder runs the same scan to report the first placeholder that names no
 * field.
 */
#include "page/page_title.h"

#include "page/html_escape.h"

namespace tarnwick {

namespace {

bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the placeholder ("{" word "}") at text[at], or 0.
std::size_t PlaceholderLength(std::string_view text, std::size_t at) {
    if (text[at] != '{') return 0;
    std::size_t end = at + 1;
    while (end < text.size() && IsWordCharacter(text[end])) ++end;
    // Example: "{}" gives end == at + 1, so 0; a "{path" at the text's end reaches end == size, so
    // 0; "{path}" at 0 stops at end 5, giving length 6.
    if (end == at + 1 || end >= text.size() || text[end] != '}') return 0;
    return end + 1 - at;
}

const std::string_view* FieldNamed(std::string_view placeholder, const TitleFields& fields) {
    if (placeholder == "{path}") return &fields.path;
    if (placeholder == "{relative}") return &fields.relative;
    if (placeholder == "{name}") return &fields.name;
    return nullptr;
}

}  // namespace

std::string DefaultPageTitle(std::string_view folder) {
    return "FILE LIST of &quot" + EscapeHtml(folder) + "/&quot";
}

std::string TitleFromTemplate(std::string_view titleTemplate, const TitleFields& fields) {
    std::string title;
    title.reserve(titleTemplate.size() + fields.path.size());
    for (std::size_t i = 0; i < titleTemplate.size();) {
        const std::size_t length = PlaceholderLength(titleTemplate, i);
        const std::string_view* field =
            length == 0 ? nullptr : FieldNamed(titleTemplate.substr(i, length), fields);
        if (field == nullptr) {
            // Plain text, and any placeholder that names no field, is copied one character at a
            // time, so "{folder}" stays as written.
            title += titleTemplate[i++];
            continue;
        }
        AppendEscapedHtml(title, *field);
        i += length;
    }
    return title;
}

std::optional<std::string> UnknownTitlePlaceholder(std::string_view titleTemplate) {
    const TitleFields none;
    for (std::size_t i = 0; i < titleTemplate.size(); ++i) {
        const std::size_t length = PlaceholderLength(titleTemplate, i);
        if (length != 0 && FieldNamed(titleTemplate.substr(i, length), none) == nullptr)
            return std::string(titleTemplate.substr(i, length));
    }
    return std::nullopt;
}

}  // namespace tarnwick
