#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The saved bytes of a page (Shift-JIS, CP932) back as UTF-8 text. A byte sequence
// that is not CP932 is passed through unchanged, as the encoder passes through bytes
// that are not UTF-8.
std::string DecodePageText(std::string_view cp932);

}  // namespace tarnwick
