#pragma once

#include <functional>
#include <string>

namespace tarnwick {

// Reading and setting the process's current directory, handed to the commands so a
// test (or the window, with the directory service of its own) can stand in for it.
struct CurrentFolderAccess {
    // The current directory's full path, or "" when it cannot be told.
    std::function<std::string()> get;
    // Makes the folder current; a failure leaves the current directory where it was.
    std::function<void(const std::string&)> set;
};

// The process's own current directory (getcwd and chdir).
CurrentFolderAccess ProcessCurrentFolder();

}  // namespace tarnwick
