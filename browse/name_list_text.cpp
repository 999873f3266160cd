/*
 * Converts between a name list's text and the exact names it stands for. ShownName escapes any
 * name that one editable line cannot hold plainly. ShownNames builds the text and remembers the
 * original bytes behind each escaped line. This lets TextNameList read the edited text back line
 * by line and map each line to its name. NameListEntries and DeleteFirstLines split and trim such
 * text at line feeds.
 */
#include "browse/name_list_text.h"

#include "platform/utf8.h"

namespace tarnwick {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, std::uint32_t value, int digits) {
    // Digits come out from highest to lowest: the value 0x1B with 2 digits uses shifts 4 and then
    // 0, giving "1B".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += HexDigits[value >> shift & 0xF];
}

// Whether a byte below 0x80 shows as it is.
bool IsPlainAscii(char byte) {
    // Callers rule out bytes at or above 0x80 before calling this.
    return byte >= 0x20 && byte != 0x7F && byte != '\\';
}

// Most names pass this check, so ShownName can return them without escaping.
bool ShowsAsItIs(std::string_view name) {
    for (const char byte : name)
        if (static_cast<unsigned char>(byte) >= 0x80 || !IsPlainAscii(byte)) return false;
    return true;
}

}  // namespace

std::vector<std::string> NameListEntries(std::string_view text) {
    std::vector<std::string> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without a break still becomes an entry, and the loop stops on empty text, so
        // a trailing break adds nothing. For example, "a\nb\n" gives "a" and "b", while "a\n\nb"
        // gives "a", "" and "b".
        if (end == std::string_view::npos) {
            entries.emplace_back(text);
            break;
        }
        entries.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return entries;
}

std::string DeleteFirstLines(std::string_view text, int times) {
    for (int deleted = 0; deleted < times && !text.empty(); ++deleted) {
        const std::size_t end = text.find('\n');
        // A last line without a line break is deleted whole.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return std::string(text);
}

std::string ShownName(std::string_view name) {
    if (ShowsAsItIs(name)) return std::string(name);
    std::string shown;
    shown.reserve(name.size() + 8);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char byte = name[i];
        if (static_cast<unsigned char>(byte) < 0x80) {
            if (IsPlainAscii(byte)) {
                shown += byte;
            } else if (byte == '\\') {
                shown += "\\\\";
            } else if (byte == '\t') {
                shown += "\\t";
            } else if (byte == '\n') {
                shown += "\\n";
            } else if (byte == '\r') {
                shown += "\\r";
            } else {
                shown += "\\x";
                AppendHex(shown, static_cast<unsigned char>(byte), 2);
            }
            continue;
        }
        // A length of 0 marks bytes that do not form a well-formed character. Only this one byte
        // is escaped, and the next byte is tried on its own.
        const Utf8Character character = DecodeUtf8(name, i);
        if (character.length == 0) {
            shown += "\\x";
            AppendHex(shown, static_cast<unsigned char>(byte), 2);
        } else if (character.codePoint <= 0x9F || BreaksTextLine(character.codePoint)) {
            shown += "\\u";
            AppendHex(shown, character.codePoint, 4);
            // This skips the character's continuation bytes; the loop's ++i then steps past the
            // last one.
            i += character.length - 1;
        } else {
            // The character's bytes are copied unchanged.
            shown.append(name, i, character.length);
            i += character.length - 1;
        }
    }
    return shown;
}

std::string ShownNames::Show(const std::vector<std::string>& names) {
    names_.clear();
    std::size_t size = 0;
    // Each name is counted with its line break; escaping may still make the text longer than this.
    for (const std::string& name : names) size += name.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& name : names) AppendLine(text, name);
    return text;
}

void ShownNames::AppendLine(std::string& text, const std::string& name) {
    if (ShowsAsItIs(name)) {
        text += name;
    } else {
        std::string shown = ShownName(name);
        text += shown;
        // Only lines that differ from their names are stored, and try_emplace keeps the first name
        // stored for a given line.
        if (shown != name) names_.try_emplace(std::move(shown), name);
    }
    text += '\n';
}

std::string ShownNames::NameOf(std::string_view line) const {
    // When no name was escaped, this skips building a lookup key.
    if (!names_.empty()) {
        const auto found = names_.find(std::string(line));
        if (found != names_.end()) return found->second;
    }
    // A line that was edited away from every stored shown line stands for itself.
    return std::string(line);
}

TextNameList::TextNameList(std::string_view text, const ShownNames* shown)
    : entries_(NameListEntries(text)) {
    if (shown == nullptr) return;
    // Each line is mapped back to its exact name once, before the generator reads any of them.
    for (std::string& entry : entries_) entry = shown->NameOf(entry);
}

int TextNameList::Count() const {
    return static_cast<int>(entries_.size());
}

std::string TextNameList::At(int index) const {
    // An index out of range gives "".
    if (index < 0 || index >= Count()) return "";
    return entries_[static_cast<std::size_t>(index)];
}

}  // namespace tarnwick
