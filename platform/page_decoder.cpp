/*
 * Turns saved CP932 page bytes into UTF-8 with iconv, converting into a 16 KB buffer and appending
 * each filled part; a byte the converter rejects is copied unchanged and conversion resumes after
 * it.
 */
#include "platform/page_decoder.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace tarnwick {

std::string DecodePageText(std::string_view cp932) {
    iconv_t converter = ::iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("the CP932 converter is missing");
    std::string out;
    out.reserve(cp932.size() + cp932.size() / 2);
    char buffer[16384];
    char* in = const_cast<char*>(cp932.data());
    size_t inLeft = cp932.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = ::iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        // Appended before the error check, so text converted ahead of a bad byte is kept.
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        // E2BIG only means the buffer filled; the loop goes on.
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            // Not CP932 (or cut short at the end): keep the byte as it is and go on.
            out.push_back(*in);
            ++in;
            --inLeft;
            ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(converter);
    return out;
}

}  // namespace tarnwick
