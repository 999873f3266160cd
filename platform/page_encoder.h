#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The page text (UTF-8) as the bytes saved in "00_index.htm": Shift-JIS (CP932), with
// every character CP932 cannot hold written as an HTML numeric character reference
// ("&#x1F600;"), so nothing is lost. Bytes that are not valid UTF-8 (a file name
// from another encoding) are passed through unchanged, so links to such files still
// resolve.
std::string EncodePageText(std::string_view utf8);

}  // namespace tarnwick
