#pragma once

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

}  // namespace tarnwick
