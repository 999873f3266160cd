#pragma once

#include <cstddef>
#include <functional>
#include <optional>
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

// A name (or a path) whose bytes are not UTF-8 read as Shift-JIS (CP932), as the names of
// files unpacked from archives made on Japanese Windows are: its text in UTF-8, or
// nothing when some byte is no CP932 character. Only characters that a Shift-JIS page
// writes back as the very same bytes count, so the page shows the name's own bytes.
std::optional<std::string> Cp932AsUtf8(std::string_view bytes);

// The page text as the bytes saved in "00_index.htm".
std::string EncodePageText(std::string_view utf8, PageEncoding encoding = PageEncoding::ShiftJis);

// Encodes a page's text as it is made, piece by piece, and hands the bytes on in chunks
// of about `chunkBytes`, so a page of any size is never held whole, as text or as bytes.
// The bytes handed on, put together, are those of EncodePageText over all the pieces put
// together, wherever the pieces are cut (a character cut in two is encoded whole once its
// end comes).
class PageEncoder {
public:
    using Deliver = std::function<void(std::string_view bytes)>;
    static constexpr std::size_t DefaultChunkBytes = 1u << 20;

    PageEncoder(PageEncoding encoding, Deliver deliver, std::size_t chunkBytes = DefaultChunkBytes);

    void Append(std::string_view utf8);
    // Hands on what is left; the encoder may be used again for another page after it.
    void Finish();

private:
    void DeliverFull();

    PageEncoding encoding_;
    Deliver deliver_;
    std::size_t chunkBytes_;
    std::string bytes_;    // encoded, not yet handed on
    std::string pending_;  // the start of a character cut at the end of the last piece
};

}  // namespace tarnwick
