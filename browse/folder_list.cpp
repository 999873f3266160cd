/*
 * Builds the folder list's entries for the folder shown: the root, each folder on the way down,
 * the folder itself, then its visible subfolders. It also maps an entry back to a full path.
 * FolderList builds on first query. Each build lists the folder once, offers that listing's files
 * to the linked file list, and then calls every built listener. Opening an entry or changing
 * folder makes the folder current, reads the current directory back, rebuilds, and raises the
 * change. The file list moves first, when its folder differs under the volume's case rules.
 */
#include "browse/folder_list.h"

#include "browse/file_list.h"
#include "browse/listing_names.h"
#include "platform/collation.h"

namespace tarnwick {

std::vector<FolderEntry> BuildFolderEntries(const std::string& currentFolder,
                                            const std::vector<std::string>& subfolderNames,
                                            int& currentIndex) {
    std::vector<FolderEntry> entries;
    // This reserves room for the subfolders plus a few path entries; a deeper path still grows the
    // vector.
    entries.reserve(subfolderNames.size() + 8);
    // Every path starts at the root, so the drive part is empty and the first text cut
    // off, "", becomes the root entry "/".
    std::string_view rest = currentFolder;
    if (!rest.empty()) {
        // When the text ends with "/", nothing is cut and the whole text becomes the current
        // entry; "/" therefore gives the single entry "/".
        if (rest.back() != '/') {
            bool first = true;
            // Tracing "/home/ann": the loop cuts "" (made into "/"), then "home", and leaves "ann"
            // as the current entry. The entries are "/", "home", "ann", with currentIndex 2.
            for (std::size_t slash = rest.find('/'); slash != std::string_view::npos;
                 slash = rest.find('/')) {
                std::string text(rest.substr(0, slash));
                // Only the first piece gets a slash, which turns the empty text before the leading
                // "/" into the root entry.
                if (first) text += '/';
                first = false;
                entries.push_back({std::move(text), FolderEntryKind::Path});
                rest.remove_prefix(slash + 1);
            }
        }
        entries.push_back({std::string(rest), FolderEntryKind::Current});
    }
    // An empty folder gives no entries and a currentIndex of -1.
    currentIndex = static_cast<int>(entries.size()) - 1;
    for (const std::string& name : subfolderNames)
        entries.push_back({name, FolderEntryKind::Subfolder});
    return entries;
}

std::string EntryPathOf(const std::string& currentFolder, const std::vector<FolderEntry>& entries,
                        int index) {
    if (index < 0 || index >= static_cast<int>(entries.size())) return "";
    // Entry 0 gives "/" whatever its kind.
    if (index == 0) return "/";
    const FolderEntry& entry = entries[static_cast<std::size_t>(index)];
    switch (entry.kind) {
        case FolderEntryKind::Subfolder:
            // This avoids a doubled slash: "/" plus "etc" gives "/etc", and "/home" plus "ann"
            // gives "/home/ann".
            if (!currentFolder.empty() && currentFolder.back() == '/')
                return currentFolder + entry.text;
            return currentFolder + "/" + entry.text;
        case FolderEntryKind::Current:
            return currentFolder;
        case FolderEntryKind::Path: {
            // Up to, not including, the (index + 1)-th "/".
            std::size_t at = std::string::npos;
            // Tracing "/home/ann/src" with index 1: seen 0 finds the slash at 0 and seen 1 finds
            // the slash at 5, so the result is "/home".
            for (int seen = 0; seen <= index; ++seen) {
                at = currentFolder.find('/', at == std::string::npos ? 0 : at + 1);
                // If there are fewer slashes than the index needs, the whole folder is returned.
                if (at == std::string::npos) return currentFolder;
            }
            return currentFolder.substr(0, at);
        }
    }
    return "";
}

FolderList::FolderList(Directory& directory) : directory_(directory) {}

void FolderList::AddBuiltListener(std::function<void()> listener) {
    builtListeners_.push_back(std::move(listener));
}

const std::string& FolderList::CurrentFolder() {
    if (currentFolder_.empty()) currentFolder_ = directory_.Current();
    return currentFolder_;
}

void FolderList::Build() {
    const std::string& folder = CurrentFolder();
    // The case flags are read again on every build, since the new folder may be on another volume.
    flags_ = directory_.VolumeCaseFlags(folder);
    {
        BusyPointer pointer(onBusy);
        std::vector<DirectoryEntry> listing = directory_.List(folder);
        // The whole listing is counted before it is split into folders and files and sorted.
        pointer.Count(listing.size());
        entries_ =
            BuildFolderEntries(folder, VisibleNames(listing, EntryKind::Folder), selectedIndex_);
        // VisibleNames moves out only the names of the kind it takes, so this second pass still
        // finds every file name.
        if (fileList_ != nullptr) fileList_->Offer(folder, VisibleNames(listing, EntryKind::File));
    }
    // The flag is set only after the listing succeeds; if List throws, the list stays unbuilt and
    // the next query tries again.
    built_ = true;
    // Listeners run after built_ is set, so a listener that asks for Entries does not trigger
    // another build.
    for (const auto& listener : builtListeners_) listener();
}

void FolderList::EnsureBuilt() {
    if (!built_) Build();
}

const std::vector<FolderEntry>& FolderList::Entries() {
    EnsureBuilt();
    return entries_;
}

int FolderList::SelectedIndex() {
    EnsureBuilt();
    return selectedIndex_;
}

void FolderList::Select(int index) {
    EnsureBuilt();
    // Indices out of range are ignored, so the selection always stays a valid entry or the value
    // the build set.
    if (index >= 0 && index < static_cast<int>(entries_.size())) selectedIndex_ = index;
}

std::string FolderList::EntryPath(int index) {
    EnsureBuilt();
    return EntryPathOf(currentFolder_, entries_, index);
}

CaseFlags FolderList::Flags() {
    EnsureBuilt();
    return flags_;
}

bool FolderList::DrawsLowerCase() {
    const CaseFlags flags = Flags();
    // For example, preservesCase false and caseSensitive false give lower-case drawing; if either
    // flag is true, names are drawn as they are.
    return !flags.preservesCase && !flags.caseSensitive;
}

bool FolderList::SameFolder(const std::string& a, const std::string& b) {
    return Flags().caseSensitive ? a == b : EqualIgnoringCase(a, b);
}

void FolderList::OpenSelected() {
    const std::string path = EntryPath(SelectedIndex());
    // An empty path means nothing valid is selected. Opening the current entry compares equal to
    // the folder shown and does nothing.
    if (path.empty() || SameFolder(path, CurrentFolder())) return;
    ChangeFolder(path);
}

void FolderList::ChangeFolder(const std::string& folder) {
    // If SetCurrent throws, currentFolder_, the entries and the file list all keep their old
    // state.
    directory_.SetCurrent(folder);
    currentFolder_ = directory_.Current();
    Build();
    RaiseChange();
}

void FolderList::RaiseChange() {
    // The file list follows first, so its handler runs before this list's. Two folders
    // whose names differ only in letter case are different folders on a case-sensitive
    // volume. A file list that stays where it is keeps its names: the folder is not
    // read again (the names offered are dropped, so a later reading lists afresh).
    if (fileList_ != nullptr) {
        // Folder() reads the current directory on first use if the file list does not know its
        // folder yet.
        if (!SameFolder(fileList_->Folder(), currentFolder_))
            fileList_->ChangeFolder(currentFolder_);
        else
            fileList_->DropOffer();
    }
    if (onChange) onChange();
}

}  // namespace tarnwick
