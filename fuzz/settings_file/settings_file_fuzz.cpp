// The settings file as anyone may have edited it, and any editor name the file dialog
// may give: the input is the name, a NUL, then the file's bytes (no NUL: all file).
// Storing the name must give it back at the next read, and must keep every other line
// of the file byte for byte: only the key's own line changes, or the key (with its
// section when that is missing) is added.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "platform/profile_file.h"
#include "settings/editor_setting.h"
#include "tests/support/temp_folder.h"

namespace {

using tarnwick::fuzz::Require;

// The file's lines as bytes, each with its own line end ("\n" or "\r\n"; none for a
// last line without one).
std::vector<std::string> Lines(std::string_view content) {
    std::vector<std::string> lines;
    while (!content.empty()) {
        const std::size_t newline = content.find('\n');
        const std::size_t end = newline == std::string_view::npos ? content.size() : newline + 1;
        lines.emplace_back(content.substr(0, end));
        content.remove_prefix(end);
    }
    return lines;
}

// The value a read gives for a stored one: at most 127 bytes, no UTF-8 character split.
std::string AsRead(std::string_view value) {
    if (value.size() <= tarnwick::kProfileValueLimit) return std::string(value);
    std::size_t end = tarnwick::kProfileValueLimit;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
    return std::string(value.substr(0, end));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The old lines must all be in the new file, in order and unchanged, but for one place:
// either one line replaced by the key's new line (which keeps the old line's text up to
// its value, and its line end), or up to three new lines (a blank line, the section
// header, the key) inserted, where the line before may have gained the line end it
// lacked.
void RequireOtherLinesKept(const std::string& before, const std::string& after) {
    const std::vector<std::string> old = Lines(before);
    const std::vector<std::string> now = Lines(after);
    std::size_t head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head]) ++head;
    std::size_t tail = 0;
    while (tail < old.size() - head && tail < now.size() - head &&
           old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    const std::size_t oldChanged = old.size() - head - tail;
    const std::size_t newChanged = now.size() - head - tail;
    if (oldChanged == 1 && newChanged == 1) {
        // The key's line, rewritten in place: its text up to the value and its end stay.
        const std::string& was = old[head];
        const std::string& is = now[head];
        const std::size_t endLength = was.back() != '\n'                               ? 0
                                      : was.size() >= 2 && was[was.size() - 2] == '\r' ? 2
                                                                                       : 1;
        const std::string_view text = std::string_view(was).substr(0, was.size() - endLength);
        const std::size_t equals = text.find('=');
        Require(equals != std::string::npos, "a line without '=' was rewritten", was, is);
        std::size_t valueStart = equals + 1;
        while (valueStart < text.size() && IsBlank(text[valueStart])) ++valueStart;
        Require(is.size() >= valueStart + endLength &&
                    is.compare(0, valueStart, was, 0, valueStart) == 0 &&
                    is.compare(is.size() - endLength, endLength, was, was.size() - endLength) == 0,
                "the key's line lost its own spelling or line end", was, is);
        return;
    }
    // Lines added; an old last line without an end may have gained one.
    std::size_t kept = head;
    if (oldChanged == 1 && kept + 1 == old.size() && kept < now.size() &&
        old[kept].back() != '\n' &&
        (now[kept] == old[kept] + "\n" || now[kept] == old[kept] + "\r\n"))
        ++kept;
    Require(old.size() - kept - tail == 0 && now.size() - kept - tail <= 3,
            "lines other than the key's own changed", before, after);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Each input is written to a file and synced; on a memory file system that costs
    // nothing, so the run spends its time on the reader rather than waiting for a disk.
    if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string value(nul == std::string_view::npos ? std::string_view("editor")
                                                          : input.substr(0, nul));
    const std::string content(nul == std::string_view::npos ? input : input.substr(nul + 1));

    static const tarnwick::test::TempFolder folder;
    const std::string file = folder / "tarnwick.ini";
    folder.WriteFile("tarnwick.ini", content);

    const std::string before = tarnwick::ReadEditorSetting(file);
    Require(before.size() <= tarnwick::kProfileValueLimit, "a read gave more than 127 bytes", "",
            before);
    const bool written = tarnwick::WriteEditorSetting(file, value);
    const std::string after = tarnwick::test::ReadWholeFile(file);
    if (!written) {
        // Only a name that the file cannot hold is refused, and then nothing changes.
        Require(value.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos,
                "a storable name was refused", value);
        Require(after == content, "a refused write changed the file", content, after);
        return 0;
    }
    Require(tarnwick::ReadEditorSetting(file) == AsRead(value),
            "the stored name reads back changed", AsRead(value), tarnwick::ReadEditorSetting(file));
    // A byte-order mark at the start is no part of the first line, and it stays.
    static constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (content.compare(0, mark.size(), mark) == 0) {
        Require(after.compare(0, mark.size(), mark) == 0, "the byte-order mark was lost", content,
                after);
        RequireOtherLinesKept(content.substr(mark.size()), after.substr(mark.size()));
    } else {
        RequireOtherLinesKept(content, after);
    }

    // Storing it again is a change of that one line only, and gives the same file.
    Require(tarnwick::WriteEditorSetting(file, value), "a second write of the same name failed");
    Require(tarnwick::test::ReadWholeFile(file) == after, "a second write changed the file again",
            after, tarnwick::test::ReadWholeFile(file));
    return 0;
}
