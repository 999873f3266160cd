#pragma once

#include <string>

namespace tarnwick {

// The leading part of a path up to and including its last "/", or "" when it holds none.
std::string FolderOfPath(const std::string& path);

// The full name of the running executable (from /proc/self/exe).
std::string ExecutableFullName();

}  // namespace tarnwick
