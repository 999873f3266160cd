#pragma once

#include <string>
#include <vector>

namespace tarnwick::bench {

// The i-th file name of the benchmark folder: plain names of varied length, Japanese
// ones, and ones with blanks and the characters the page escapes.
std::string ManyFilesName(int i);

// Makes the folder (and its parents) with `files` files of varied sizes up to about
// 3 MB (sparse) and dates spread over 1995 to 2024. A folder made before for the same
// count is reused: a marker inside it records the count.
void MakeManyFilesFolder(const std::string& folder, int files);

// The folder's visible names in byte order, as the file list would hold them.
std::vector<std::string> VisibleNames(const std::string& folder);

}  // namespace tarnwick::bench
