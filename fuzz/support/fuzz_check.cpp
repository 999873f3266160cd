/*
 * Reports a failed fuzz check on stderr and aborts. Each text involved is printed by Printable,
 * with every byte outside printable ASCII shown as a two-digit lowercase hex escape.
 */
#include "fuzz/support/fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarnwick::fuzz {

std::string Printable(std::string_view bytes) {
    std::string shown;
    static constexpr char digits[] = "0123456789abcdef";
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // The backslash is escaped too, as "\x5c", so every "\x" in the output starts an escape.
        if (value >= 0x20 && value < 0x7F && byte != '\\') {
            shown += byte;
        } else {
            shown += "\\x";
            shown += digits[value >> 4];
            shown += digits[value & 0xF];
        }
    }
    return shown;
}

void Require(bool holds, std::string_view what, std::string_view expected,
             std::string_view actual) {
    if (holds) return;
    std::fprintf(stderr, "FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
    // A check with no texts prints only its name.
    if (!expected.empty() || !actual.empty()) {
        const std::string shownExpected = Printable(expected);
        std::fprintf(stderr, "  expected: \"%s\"\n", shownExpected.c_str());
        const std::string shownActual = Printable(actual);
        std::fprintf(stderr, "  actual:   \"%s\"\n", shownActual.c_str());
    }
    std::abort();
}

}  // namespace tarnwick::fuzz
