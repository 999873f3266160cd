/*
 * Turns one folder listing into sorted name lists by kind, leaving out every name IsHiddenName
 * rejects.
 */
#include "browse/listing_names.h"

#include "platform/collation.h"

namespace tarnwick {

std::vector<std::string> VisibleNames(std::vector<DirectoryEntry>& entries, EntryKind kind) {
    std::vector<std::string> names;
    for (DirectoryEntry& entry : entries)
        if (entry.kind == kind && !IsHiddenName(entry.name)) names.push_back(std::move(entry.name));
    // Sorting by the system collation gives both lists one shared order.
    Collation::System().Sort(names);
    return names;
}

ListedNames NamesOfListing(std::vector<DirectoryEntry> entries) {
    ListedNames names;
    names.subfolders = VisibleNames(entries, EntryKind::Folder);
    names.files = VisibleNames(entries, EntryKind::File);
    return names;
}

}  // namespace tarnwick
