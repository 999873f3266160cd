#include "bench/support/many_files_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tarnwick::bench {

std::string ManyFilesName(int i) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", i);
    switch (i % 10) {
        case 0:
            return std::string("資料_") + number + "_日本語のファイル名.txt";
        case 1:
            return std::string("R&D report #") + number + " 50% done.doc";
        case 2:
            return std::string("写真 ") + number + ".jpg";
        default:
            return "file_" + std::string(number) + std::string(i * 7 % 41, 'x') + ".dat";
    }
}

// The dates of file i step 9461 s (2 h 37 min 41 s) at a time through the 30 years from
// 1995 on, and start over, so a folder of any size keeps to real dates.
time_t ManyFilesDate(int i) {
    constexpr time_t From = 788918400;                  // 1 January 1995, 00:00 UTC
    constexpr time_t Span = 30LL * 365 * 24 * 60 * 60;  // about 30 years
    return From + static_cast<time_t>(i) * 9461 % Span;
}

void MakeManyFilesFolder(const std::string& folder, int files) {
    // The marker names the way the folder was made (v2: dates kept within real years).
    const std::string marker = folder + "/.tarnwick-bench-v2-" + std::to_string(files);
    if (::access(marker.c_str(), F_OK) == 0) return;
    std::filesystem::create_directories(folder);
    for (int i = 0; i < files; ++i) {
        const std::string path = folder + "/" + ManyFilesName(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
        if (::ftruncate(fd, static_cast<off_t>(i) * 7919 % 3'000'000) != 0)
            throw std::system_error(errno, std::generic_category(), path);
        const time_t when = ManyFilesDate(i);
        const timespec times[2] = {{when, 0}, {when, 0}};
        ::futimens(fd, times);
        ::close(fd);
    }
    ::close(::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}

}  // namespace tarnwick::bench
