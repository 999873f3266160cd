#include "platform/page_encoder.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {
namespace {

TEST(PageEncoder, WritesShiftJisAndReferencesWhatItCannotHold) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"<a href=\"x\\y~z\">", "<a href=\"x\\y~z\">"},
        {"日本", "\x93\xFA\x96\x7B"},
        {"ファイル一覧.txt", "\x83\x74\x83\x40\x83\x43\x83\x8B\x88\xEA\x97\x97.txt"},
        {"～", "\x81\x60"},           // fullwidth tilde
        {"①㈱", "\x87\x40\x87\x8A"},  // NEC specials
        {"ｱ", "\xB1"},                // halfwidth katakana: one byte
        {"😀", "&#x1F600;"},
        {"é", "&#xE9;"},
        {"a\u00A0b", "a&#xA0;b"},
        // Read back, these bytes would be other characters ("\", "～", "－") and
        // change a file name, so they are references too.
        {"¥100", "&#xA5;100"},
        {"〜", "&#x301C;"},
        {"−", "&#x2212;"},
        {"\uE000", "&#xE000;"},  // private use: browsers do not read the user codes
    };
    for (const Case& c : cases) EXPECT_EQ(EncodePageText(c.text), c.bytes) << c.text;
}

TEST(PageEncoder, PassesBytesThatAreNotUtf8Through) {
    const std::string cases[] = {
        "\xFF",
        "a\x93\xFA"
        "b",                 // Shift-JIS already
        "\xE6\x97",          // a character cut short
        "\xED\xA0\x80",      // a surrogate
        "\xC0\xAF",          // an overlong "/"
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        std::string("x\0y", 3),
    };
    for (const std::string& text : cases) EXPECT_EQ(EncodePageText(text), text);
    EXPECT_EQ(EncodePageText("\xFF日\xE6\x97"), "\xFF\x93\xFA\xE6\x97");
}

TEST(PageEncoder, JapaneseTextReadsBackAsItself) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "いろはにほへと・チリヌルヲ　漢字かな交じり文（全角）ＡＢＣ１２３ｱｲｳ①Ⅱ㈱\n";
    const std::string encoded = EncodePageText(text);

    iconv_t decoder = ::iconv_open("UTF-8", "CP932");
    ASSERT_NE(decoder, reinterpret_cast<iconv_t>(-1));
    std::string decoded(encoded.size() * 3, '\0');
    char* in = const_cast<char*>(encoded.data());
    std::size_t inLeft = encoded.size();
    char* out = decoded.data();
    std::size_t outLeft = decoded.size();
    ASSERT_NE(::iconv(decoder, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    ::iconv_close(decoder);
    decoded.resize(decoded.size() - outLeft);
    EXPECT_EQ(decoded, text);
}

// The page's bytes made piece by piece and handed on in chunks are those of the whole
// text, wherever the pieces are cut: inside a character, between a character's bytes
// that turn out not to be one, or at a stray byte.
TEST(PageEncoder, EncodesPieceByPieceAsItEncodesTheWhole) {
    const std::string text =
        "<td>日本語 ﾌｧｲﾙ 😀 é ¥</td>\r\n\xFF\xE6\x97x \xF0\x9F\x98 \xED\xA0\x80 一覧";
    for (const PageEncoding encoding : {PageEncoding::ShiftJis, PageEncoding::Utf8}) {
        const std::string whole = EncodePageText(text, encoding);
        for (std::size_t piece = 1; piece <= 7; ++piece) {
            for (const std::size_t chunk : {1u, 5u, 4096u}) {
                std::vector<std::string> chunks;
                PageEncoder encoder(
                    encoding, [&](std::string_view bytes) { chunks.emplace_back(bytes); }, chunk);
                for (std::size_t at = 0; at < text.size(); at += piece)
                    encoder.Append(std::string_view(text).substr(at, piece));
                encoder.Finish();
                std::string joined;
                for (const std::string& bytes : chunks) {
                    EXPECT_FALSE(bytes.empty());
                    joined += bytes;
                }
                EXPECT_EQ(joined, whole) << "pieces of " << piece << ", chunks of " << chunk;
                // Chunks are handed on once they are full, not held to the end.
                if (chunk < whole.size()) {
                    EXPECT_GT(chunks.size(), 1u);
                }
            }
        }
    }
    EXPECT_EQ(EncodePageText(text, PageEncoding::Utf8), text);
}

}  // namespace
}  // namespace tarnwick
