#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace tarnwick {

// The two facts the page needs of a file, each looked up by a bare name resolved
// against one folder (never the process's current directory, so several folders can
// be looked up at once from several threads, one FileFacts each).
class FileFacts {
public:
    virtual ~FileFacts() = default;
    // The local date and time of the name's last write, any year the clock can show; or
    // nothing when no entry matches, the entry is a folder, or the name is empty. A name
    // that no entry has exactly and that holds "*" or "?" is a search pattern: the first
    // match in folder order.
    virtual std::optional<LocalDateTime> LastWrite(const std::string& name) = 0;
    // The length of the regular file of that exact name, readable or not, or -1.
    // Anything but a regular file is never opened.
    virtual std::int64_t Length(const std::string& name) = 0;

    // The names whose facts are about to be asked for, each LastWrite then Length, in
    // this order: an implementation that LooksUpAhead may look them all up at once
    // beforehand. Facts asked for otherwise are still right. Worth telling from this
    // many names on.
    static constexpr int NamesWorthExpecting = 4096;
    virtual bool LooksUpAhead() const { return false; }
    virtual void Expect(std::vector<std::string> /*names*/) {}

    // Whether a folder itself (not a link to one) stands at a path below the folder.
    // A subfolder whose page name is taken by a folder can never hold its page.
    virtual bool IsFolderItself(const std::string& /*path*/) { return false; }
};

}  // namespace tarnwick
