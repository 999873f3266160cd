// A name list's text as a user may leave it, and the names a folder may hold (any bytes
// but NUL and "/"): the input is names separated by NUL. Each name shows as one line and
// that line leads back to the name's exact bytes; no two names share a shown line; a
// text read as entries and written back line by line is the same text (with the line
// break a last line lacked); and deleting first lines leaves the text of the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browse/name_list_text.h"
#include "fuzz/support/fuzz_check.h"

using tarnwick::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The input as a list's text: entries and back.
    const std::vector<std::string> entries = tarnwick::NameListEntries(input);
    std::string written;
    for (const std::string& entry : entries) written += entry + "\n";
    const std::string expected =
        input.empty() || input.back() == '\n' ? std::string(input) : std::string(input) + "\n";
    Require(written == expected, "text -> entries -> text changed the text", expected, written);
    for (const int times : {0, 1, 2, static_cast<int>(entries.size()), 1000}) {
        const std::string rest = tarnwick::DeleteFirstLines(input, times);
        const std::size_t kept =
            entries.size() - std::min(entries.size(), static_cast<std::size_t>(times));
        Require(rest.size() <= input.size() && input.substr(input.size() - rest.size()) == rest,
                "deleting lines changed what follows them", input, rest);
        Require(tarnwick::NameListEntries(rest).size() == kept,
                "deleting lines left another number of entries");
    }

    // The input as names: shown one a line, read back as the same bytes.
    std::vector<std::string> names;
    for (std::string_view rest = input;;) {
        const std::size_t nul = rest.find('\0');
        names.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    tarnwick::ShownNames shown;
    const std::string text = shown.Show(names);
    const tarnwick::TextNameList list(text, &shown);
    Require(list.Count() == static_cast<int>(names.size()), "a name did not show as one line",
            std::to_string(names.size()), std::to_string(list.Count()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        Require(list.At(static_cast<int>(i)) == names[i], "a shown line leads to another name",
                names[i], list.At(static_cast<int>(i)));
        if (i > 0 && names[i] != names[i - 1])
            Require(tarnwick::ShownName(names[i]) != tarnwick::ShownName(names[i - 1]),
                    "two names share a shown line", names[i - 1], names[i]);
    }
    Require(list.At(-1).empty() && list.At(list.Count()).empty(),
            "an index outside the list gave a name");
    return 0;
}
