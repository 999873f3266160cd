#include "browse/listing_names.h"

#include "platform/collation.h"

namespace tarnwick {

ListedNames NamesOfListing(std::vector<DirectoryEntry> entries) {
    ListedNames names;
    for (DirectoryEntry& entry : entries) {
        if (IsHiddenName(entry.name)) continue;
        if (entry.kind == EntryKind::Folder) names.subfolders.push_back(std::move(entry.name));
        if (entry.kind == EntryKind::File) names.files.push_back(std::move(entry.name));
    }
    Collation::System().Sort(names.subfolders);
    Collation::System().Sort(names.files);
    return names;
}

}  // namespace tarnwick
