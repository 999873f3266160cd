#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// The two facts the page needs of a file, each looked up by a bare name resolved
// against one folder (never the process's current directory, so several folders can
// be looked up at once from several threads, one FileFacts each).
class FileFacts {
public:
    virtual ~FileFacts() = default;
    // The packed DOS date and time of the name's last write in local time, or -1 when
    // nothing matches, the entry is a folder, or the time lies outside 1980 to 2107.
    // A name with "*" or "?" is a search pattern: the first match in folder order.
    virtual std::int32_t DateStamp(const std::string& name) = 0;
    // The length of a regular file that can be opened for reading, or -1. Anything but
    // a regular file is never opened.
    virtual std::int64_t Length(const std::string& name) = 0;
};

}  // namespace tarnwick
