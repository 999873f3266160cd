// Any bytes as page text. Text that is UTF-8 (the page as the program makes it, names
// escaped for HTML) must come back as the same characters when the saved bytes are read
// as Shift-JIS and the encoder's character references are resolved; bytes that are not
// UTF-8 (a name in another encoding) pass through, and any bytes read as a saved page
// decode without fault. Encoded piece by piece, as the command writes a page, with the
// pieces and chunks cut where the input's first bytes say, the bytes are the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/support/browser_model.h"
#include "fuzz/support/fuzz_check.h"
#include "page/html_escape.h"
#include "platform/page_decoder.h"
#include "platform/page_encoder.h"

namespace {

using tarnwick::fuzz::Require;

// The length of the well-formed UTF-8 character at text[at], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

// The text with every byte that is not part of a UTF-8 character left out.
std::string WellFormedPart(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Any bytes, encoded or read as a saved page.
    const std::string encoded = tarnwick::EncodePageText(bytes);
    (void)tarnwick::DecodePageText(bytes);
    (void)tarnwick::DecodePageText(encoded);

    // The characters of the page come back.
    const std::string text = WellFormedPart(bytes);
    const std::string page = tarnwick::EscapeHtml(text);
    const std::string saved = tarnwick::EncodePageText(page);
    const std::string read =
        tarnwick::fuzz::ResolveCharacterReferences(tarnwick::DecodePageText(saved), false);
    Require(read == text, "the saved page reads back as other characters", text, read);

    // A name read as Shift-JIS is written back as its very bytes.
    if (const std::optional<std::string> name = tarnwick::Cp932AsUtf8(bytes))
        Require(tarnwick::EncodePageText(*name) == bytes,
                "a Shift-JIS name does not come back as its own bytes", std::string(bytes),
                tarnwick::EncodePageText(*name));

    // Piece by piece, in chunks, both encodings.
    if (size >= 2) {
        const std::size_t piece = data[0] % 16 + 1;
        const std::size_t chunk = data[1] % 64 + 1;
        for (const auto encoding :
             {tarnwick::PageEncoding::ShiftJis, tarnwick::PageEncoding::Utf8}) {
            std::string streamed;
            tarnwick::PageEncoder encoder(
                encoding, [&](std::string_view part) { streamed += part; }, chunk);
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                encoder.Append(bytes.substr(at, piece));
            encoder.Finish();
            const std::string whole = tarnwick::EncodePageText(bytes, encoding);
            Require(streamed == whole, "the page encoded piece by piece differs", whole, streamed);
        }
    }

    // ASCII is the same in Shift-JIS: it passes unchanged.
    bool ascii = true;
    for (const char c : page) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) Require(saved == page, "ASCII text changed on encoding", page, saved);
    return 0;
}
