#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/index_page.h"

namespace tarnwick {

// A name list's text read as a list: its lines in order. An empty last line (the text
// ends with a line break, or is empty) is no entry; any other empty line is an empty
// entry.
std::vector<std::string> NameListEntries(std::string_view text);

// The text of a name list that holds exactly these names, each followed by a line break.
std::string NameListText(const std::vector<std::string>& names);

// The text with line 0 and its line break deleted, the given number of times.
std::string DeleteFirstLines(std::string_view text, int times);

// A name list's text as the generator reads it, by count and zero-based index.
class TextNameList : public NameList {
public:
    explicit TextNameList(std::string_view text);
    int Count() const override;
    std::string At(int index) const override;

private:
    std::vector<std::string> entries_;
};

}  // namespace tarnwick
