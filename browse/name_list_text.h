#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "page/index_page.h"

namespace tarnwick {

// A name list's text read as a list: its lines in order. An empty last line (the text
// ends with a line break, or is empty) is no entry; any other empty line is an empty
// entry.
std::vector<std::string> NameListEntries(std::string_view text);

// The text with line 0 and its line break deleted, the given number of times.
std::string DeleteFirstLines(std::string_view text, int times);

// The line a name list shows for a name: the name itself, unless it holds what one
// line of an editable text cannot hold or show plainly. Then, as the shell's escapes
// write it: a backslash is "\\"; tab, LF and CR are "\t", "\n" and "\r"; any other
// control byte, and each byte that is not part of a well-formed UTF-8 character, is
// "\xHH"; a C1 control and a character that breaks a text line (U+2028 ...) is "\uHHHH".
// Every backslash of a shown line starts one of these forms, so no two names share a
// shown line.
std::string ShownName(std::string_view name);

// The names one name list was filled with, and the way back from each line shown to
// the exact bytes of its name. Only the names whose shown line differs are kept, so an
// ordinary list costs nothing here.
class ShownNames {
public:
    // The list's new text: the shown line of each name, each followed by a line break.
    // The names shown before are forgotten.
    std::string Show(const std::vector<std::string>& names);
    // Appends the shown line of one more name, and its line break, to a list's text.
    void AppendLine(std::string& text, const std::string& name);
    void Clear() { names_.clear(); }

    // The name a line of the list stands for: the listed name whose shown line it still
    // reads as, else the line as typed.
    std::string NameOf(std::string_view line) const;

private:
    std::unordered_map<std::string, std::string> names_;  // shown line -> name
};

// A name list's text as the generator reads it, by count and zero-based index; each
// line stands for the name that `shown` gives it, or for itself.
class TextNameList : public NameList {
public:
    explicit TextNameList(std::string_view text, const ShownNames* shown = nullptr);
    int Count() const override;
    std::string At(int index) const override;

private:
    std::vector<std::string> entries_;
};

}  // namespace tarnwick
