#pragma once

#include <ctime>
#include <string>

namespace tarnwick::bench {

// The i-th file name of the benchmark folder: plain names of varied length, Japanese
// ones, and ones with blanks and the characters the page escapes.
std::string ManyFilesName(int i);

// The last-write date (seconds since 1970) of the i-th file: within 1995 to 2024 for
// any i.
time_t ManyFilesDate(int i);

// Makes the folder (and its parents) with `files` files of varied sizes up to about
// 3 MB (sparse) and dates spread over 1995 to 2024. A folder made before for the same
// count is reused: a marker inside it records the count.
void MakeManyFilesFolder(const std::string& folder, int files);

}  // namespace tarnwick::bench
