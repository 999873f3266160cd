#include "settings/current_folder.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace tarnwick {

namespace {

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

CurrentFolderAccess ProcessCurrentFolder() {
    return {CurrentDirectory, [](const std::string& folder) {
                // The result is not looked at: a folder that went away stays gone.
                int ignored = chdir(folder.c_str());
                (void)ignored;
            }};
}

}  // namespace tarnwick
