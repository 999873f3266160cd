#include "platform/page_encoder.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/exceptions.h"
#include "platform/utf8.h"

namespace tarnwick {

namespace {

// One conversion with the system's converter; the converted bytes, or "" when it fails.
std::string Convert(iconv_t converter, const std::string& in) {
    char out[16];
    char* inBytes = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outBytes = out;
    std::size_t outLeft = sizeof out;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(converter, &inBytes, &inLeft, &outBytes, &outLeft) == static_cast<std::size_t>(-1))
        return {};
    return std::string(out, sizeof out - outLeft);
}

std::string Utf32(std::uint32_t codePoint) {
    const char bytes[4] = {static_cast<char>(codePoint >> 24), static_cast<char>(codePoint >> 16),
                           static_cast<char>(codePoint >> 8), static_cast<char>(codePoint)};
    return std::string(bytes, 4);
}

// The CP932 code of every BMP character (0 where there is none), taken from the system's
// converter. Only characters that come back as themselves when the page is read are
// kept: the converter also writes "¥" as "\" and "〜" as "～", which would change a
// file name and break its link, so those become character references instead. The
// private-use area is left out too, as browsers do not read the user-defined codes.
std::vector<std::uint16_t> BuildCodeTable() {
    iconv_t decoder = ::iconv_open("UTF-32BE", "CP932");
    iconv_t encoder = ::iconv_open("CP932", "UTF-32BE");
    if (decoder == reinterpret_cast<iconv_t>(-1) || encoder == reinterpret_cast<iconv_t>(-1))
        throw Exception("Shift-JIS (CP932) conversion is not installed");
    std::vector<std::uint16_t> codes(0x10000, 0);
    auto consider = [&](std::uint16_t code, const std::string& bytes) {
        const std::string decoded = Convert(decoder, bytes);
        if (decoded.size() != 4) return;
        const std::uint32_t codePoint = (static_cast<std::uint8_t>(decoded[0]) << 24) |
                                        (static_cast<std::uint8_t>(decoded[1]) << 16) |
                                        (static_cast<std::uint8_t>(decoded[2]) << 8) |
                                        static_cast<std::uint8_t>(decoded[3]);
        if (codePoint < 0x80 || codePoint > 0xFFFF) return;
        if (codePoint >= 0xE000 && codePoint <= 0xF8FF) return;
        if (Convert(encoder, Utf32(codePoint)) == bytes) codes[codePoint] = code;
    };
    for (unsigned byte = 0xA1; byte <= 0xDF; ++byte)
        consider(static_cast<std::uint16_t>(byte), std::string(1, static_cast<char>(byte)));
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            consider(static_cast<std::uint16_t>(lead << 8 | trail), std::string(bytes, 2));
        }
    }
    ::iconv_close(decoder);
    ::iconv_close(encoder);
    return codes;
}

const std::vector<std::uint16_t>& CodeTable() {
    static const std::vector<std::uint16_t> table = BuildCodeTable();
    return table;
}

// The character of every CP932 code that CodeTable writes back as that code (0 where
// none): the way back, so a name decoded with it is encoded again to its own bytes.
std::vector<std::uint16_t> BuildDecodeTable() {
    const std::vector<std::uint16_t>& codes = CodeTable();
    std::vector<std::uint16_t> characters(0x10000, 0);
    for (std::uint32_t codePoint = 0x80; codePoint <= 0xFFFF; ++codePoint)
        if (codes[codePoint] != 0)
            characters[codes[codePoint]] = static_cast<std::uint16_t>(codePoint);
    return characters;
}

const std::vector<std::uint16_t>& DecodeTable() {
    static const std::vector<std::uint16_t> table = BuildDecodeTable();
    return table;
}

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void AppendCharacterReference(std::string& out, std::uint32_t codePoint) {
    static constexpr char digits[] = "0123456789ABCDEF";
    char hex[8];
    int count = 0;
    do {
        hex[count++] = digits[codePoint & 0xF];
        codePoint >>= 4;
    } while (codePoint != 0);
    out += "&#x";
    while (count > 0) out += hex[--count];
    out += ';';
}

// The length of the run of ASCII bytes at the start of text.
std::size_t AsciiRun(const unsigned char* text, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < size && text[i] < 0x80) ++i;
    return i;
}

// Whether the bytes from text[at] to the end are the start of a well-formed character
// that the next piece of text may finish.
bool IsCutCharacter(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t have = text.size() - at;
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the first continuation byte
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
        return false;
    }
    if (have >= length) return false;
    if (have > 1 && (byte(1) < low || byte(1) > high)) return false;
    for (std::size_t i = 2; i < have; ++i)
        if ((byte(i) & 0xC0) != 0x80) return false;
    return true;
}

// Appends the Shift-JIS bytes of `utf8` to `out`. With `more` (more text follows), a
// character cut at the end is left for the next piece: returns how many bytes were
// encoded.
std::size_t AppendShiftJis(std::string& out, std::string_view utf8, bool more) {
    const std::vector<std::uint16_t>& codes = CodeTable();
    const auto* text = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    std::size_t i = 0;
    while (i < size) {
        // ASCII is the same in CP932 and most of any page, so it is copied in runs.
        const std::size_t run = AsciiRun(text + i, size - i);
        out.append(utf8.data() + i, run);
        i += run;
        if (i == size) break;
        const Utf8Character character = DecodeUtf8(utf8, i);
        if (character.length == 0) {
            if (more && size - i < 4 && IsCutCharacter(utf8, i)) return i;
            out += static_cast<char>(text[i]);
            ++i;
            continue;
        }
        const std::uint16_t code = character.codePoint <= 0xFFFF ? codes[character.codePoint] : 0;
        if (code > 0xFF) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else if (code != 0) {
            out += static_cast<char>(code);
        } else {
            AppendCharacterReference(out, character.codePoint);
        }
        i += character.length;
    }
    return size;
}

}  // namespace

std::optional<std::string> Cp932AsUtf8(std::string_view bytes) {
    const std::vector<std::uint16_t>& characters = DecodeTable();
    std::string text;
    text.reserve(bytes.size() * 3 / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        std::uint16_t code = byte;
        if (byte < 0x80) {
            text += static_cast<char>(byte);
            continue;
        }
        // A lead byte takes the next byte with it; halfwidth katakana stand alone.
        if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
            if (i + 1 == bytes.size()) return std::nullopt;
            code = static_cast<std::uint16_t>(byte << 8 | static_cast<unsigned char>(bytes[++i]));
        }
        if (characters[code] == 0) return std::nullopt;
        AppendUtf8(text, characters[code]);
    }
    return text;
}

std::string EncodePageText(std::string_view utf8, PageEncoding encoding) {
    if (encoding == PageEncoding::Utf8) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    AppendShiftJis(out, utf8, false);
    return out;
}

PageEncoder::PageEncoder(PageEncoding encoding, Deliver deliver, std::size_t chunkBytes)
    : encoding_(encoding),
      deliver_(std::move(deliver)),
      chunkBytes_(std::max<std::size_t>(chunkBytes, 1)) {}

void PageEncoder::Append(std::string_view utf8) {
    // Taken a chunk at a time, so one large piece does not make a large buffer.
    while (!utf8.empty()) {
        const std::string_view piece = utf8.substr(0, chunkBytes_);
        utf8.remove_prefix(piece.size());
        if (encoding_ == PageEncoding::Utf8) {
            bytes_.append(piece);
        } else if (pending_.empty()) {
            const std::size_t done = AppendShiftJis(bytes_, piece, true);
            pending_.assign(piece.substr(done));
        } else {
            const std::string joined = pending_ + std::string(piece);
            const std::size_t done = AppendShiftJis(bytes_, joined, true);
            pending_.assign(std::string_view(joined).substr(done));
        }
        DeliverFull();
    }
}

void PageEncoder::Finish() {
    if (!pending_.empty()) {
        AppendShiftJis(bytes_, pending_, false);
        pending_.clear();
    }
    if (!bytes_.empty()) {
        deliver_(bytes_);
        bytes_.clear();
    }
}

void PageEncoder::DeliverFull() {
    if (bytes_.size() < chunkBytes_) return;
    deliver_(bytes_);
    bytes_.clear();
}

}  // namespace tarnwick
