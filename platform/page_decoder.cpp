#include "platform/page_decoder.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>

#include <unistd.h>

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
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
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

std::optional<std::string> ReadPageFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
}

}  // namespace tarnwick
