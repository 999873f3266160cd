#include "browse/name_list_text.h"

namespace tarnwick {

std::vector<std::string> NameListEntries(std::string_view text) {
    std::vector<std::string> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            entries.emplace_back(text);
            break;
        }
        entries.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return entries;
}

std::string NameListText(const std::vector<std::string>& names) {
    std::size_t size = 0;
    for (const std::string& name : names) size += name.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& name : names) {
        text += name;
        text += '\n';
    }
    return text;
}

std::string DeleteFirstLines(std::string_view text, int times) {
    for (int deleted = 0; deleted < times && !text.empty(); ++deleted) {
        const std::size_t end = text.find('\n');
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return std::string(text);
}

TextNameList::TextNameList(std::string_view text) : entries_(NameListEntries(text)) {}

int TextNameList::Count() const {
    return static_cast<int>(entries_.size());
}

std::string TextNameList::At(int index) const {
    if (index < 0 || index >= Count()) return "";
    return entries_[static_cast<std::size_t>(index)];
}

}  // namespace tarnwick
