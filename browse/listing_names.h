#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/directory.h"

namespace tarnwick {

// The names a folder's two lists show, from one listing of it.
struct ListedNames {
    std::vector<std::string> subfolders;  // folders that are not hidden
    std::vector<std::string> files;       // files that are neither hidden nor system
};

// The names of one kind (files or folders) of a listing that are not hidden, in the one
// case-ignoring order of both lists; no real name is dropped.
std::vector<std::string> VisibleNames(std::vector<DirectoryEntry>& entries, EntryKind kind);

// Splits one listing into the two lists' names, each in the one case-ignoring order;
// hidden and system entries are left out, no real name is dropped.
ListedNames NamesOfListing(std::vector<DirectoryEntry> entries);

// The busy pointer around the reading of a folder: on from the hundredth entry (a
// shorter reading passes too quickly to show it), off however the reading ends.
class BusyPointer {
public:
    explicit BusyPointer(const std::function<void(bool)>& onBusy) : onBusy_(onBusy) {}
    ~BusyPointer() {
        if (on_ && onBusy_) onBusy_(false);
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    // Shows the pointer once the count reaches a hundred.
    void Count(std::size_t entries) {
        if (!on_ && entries >= 100) {
            on_ = true;
            if (onBusy_) onBusy_(true);
        }
    }

private:
    const std::function<void(bool)>& onBusy_;
    bool on_ = false;
};

}  // namespace tarnwick
