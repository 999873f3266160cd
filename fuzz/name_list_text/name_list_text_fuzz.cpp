// A name list's text as a user may leave it (any bytes): read as entries and written
// back it is the same text (with the line break a last line lacked), the entries read
// again are the same entries, and the generator's view and the deletion of first lines
// agree with them.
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
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> entries = tarnwick::NameListEntries(text);

    const std::string written = tarnwick::NameListText(entries);
    const std::string expected =
        text.empty() || text.back() == '\n' ? std::string(text) : std::string(text) + "\n";
    Require(written == expected, "text -> entries -> text changed the text", expected, written);
    Require(tarnwick::NameListEntries(written) == entries,
            "entries -> text -> entries changed them");

    const tarnwick::TextNameList list(text);
    Require(list.Count() == static_cast<int>(entries.size()), "the generator counts other entries");
    for (int index = 0; index < list.Count(); ++index)
        Require(list.At(index) == entries[static_cast<std::size_t>(index)],
                "the generator reads another entry", entries[static_cast<std::size_t>(index)],
                list.At(index));
    Require(list.At(-1).empty() && list.At(list.Count()).empty(),
            "an index outside the list gave a name");

    // Deleting the first k lines leaves the text of the remaining entries.
    for (const int times : {0, 1, 2, static_cast<int>(entries.size()), 1000}) {
        const std::string rest = tarnwick::DeleteFirstLines(text, times);
        const std::size_t kept =
            entries.size() - std::min(entries.size(), static_cast<std::size_t>(times));
        Require(rest.size() <= text.size() && text.substr(text.size() - rest.size()) == rest,
                "deleting lines changed what follows them", text, rest);
        Require(tarnwick::NameListEntries(rest).size() == kept,
                "deleting lines left another number of entries");
    }
    return 0;
}
