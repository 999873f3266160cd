#pragma once

#include <string>
#include <string_view>

namespace tarnwick::fuzz {

// Stops the run as a finding (libFuzzer keeps the input) when `holds` is false, after
// printing what failed and the texts involved, with every byte that is not printable
// ASCII written as \xHH so the report shows exactly what differed.
void Require(bool holds, std::string_view what, std::string_view expected = {},
             std::string_view actual = {});

// The bytes as one printable line: \xHH for all but printable ASCII.
std::string Printable(std::string_view bytes);

}  // namespace tarnwick::fuzz
