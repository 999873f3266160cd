#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// How a page's text (UTF-8) becomes the bytes of its file.
enum class PageEncoding {
    // Shift-JIS (CP932), which the page declares ("x-sjis"), with every character CP932
    // cannot hold written as an HTML numeric character reference ("&#x1F600;"), so
    // nothing is lost. Bytes that are not valid UTF-8 (a file name from another
    // encoding) are passed through unchanged, so links to such files still resolve.
    ShiftJis,
    // The text as it is, byte for byte.
    Utf8,
};

// The page text as the bytes saved in "00_index.htm".
std::string EncodePageText(std::string_view utf8, PageEncoding encoding = PageEncoding::ShiftJis);

}  // namespace tarnwick
