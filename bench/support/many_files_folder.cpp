#include "bench/support/many_files_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

void MakeManyFilesFolder(const std::string& folder, int files) {
    const std::string marker = folder + "/.tarnwick-bench-" + std::to_string(files);
    if (::access(marker.c_str(), F_OK) == 0) return;
    std::filesystem::create_directories(folder);
    for (int i = 0; i < files; ++i) {
        const std::string path = folder + "/" + ManyFilesName(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
        if (::ftruncate(fd, static_cast<off_t>(i) * 7919 % 3'000'000) != 0)
            throw std::system_error(errno, std::generic_category(), path);
        const time_t when = 788918400 + static_cast<time_t>(i) * 9461;
        const timespec times[2] = {{when, 0}, {when, 0}};
        ::futimens(fd, times);
        ::close(fd);
    }
    ::close(::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}

std::vector<std::string> VisibleNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) throw std::system_error(errno, std::generic_category(), folder);
    while (const dirent* entry = ::readdir(entries))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(entries);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tarnwick::bench
