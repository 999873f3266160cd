#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// Opens a file with whatever the desktop associates with its type (a page in the web
// browser). The real one is DesktopOpener (platform/qt/desktop_opener.h); tests give a
// recording stand-in. Nothing is reported: a file without a handler simply stays shut.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual void OpenFile(const std::string& absolutePath) = 0;
};

// Starts a program that runs on its own: never through a shell, so no name or argument
// is read as a command. arguments[0] is the program's path, taken as it is (no search);
// the program runs in `workingFolder`, or in the current directory when that is empty,
// in a session of its own, with standard input from /dev/null. The program is not waited
// for and leaves no zombie behind. True when the program was started.
bool StartDetached(const std::vector<std::string>& arguments,
                   const std::string& workingFolder = {});

// An existing regular file that this process may execute (links followed).
bool IsExecutableFile(const std::string& path);

// The full name of the first executable regular file called `name` in the folders of
// PATH, or "" when there is none (or `name` is empty or holds a "/"). Empty and relative
// entries of PATH are passed over, so a program lying in the selected folder is never
// picked up by accident.
std::string FindOnPath(const std::string& name);

}  // namespace tarnwick
