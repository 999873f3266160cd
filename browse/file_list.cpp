/*
 * Keeps the sorted, visible file names of one folder for a file list, along with its selection and
 * a lazily filled picture for each name. ChangeFolder and Read make the folder current and then
 * take the names either from a fresh listing or from names the folder list offered for that same
 * folder; every Read drops the offer afterwards. Read clears the pictures and the selection, calls
 * onRead, and ends with the change event. Picture asks the directory about an execute bit at most
 * once per name.
 */
#include "browse/file_list.h"

#include "browse/listing_names.h"

namespace tarnwick {

bool HasProgramExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // The extension must be a dot plus exactly three characters: for "a.exe" the size is 5 and the
    // dot is at 1, so 5 - 1 = 4 passes; "a.exee" gives 5 and fails, and a name with no dot fails
    // at once.
    if (dot == std::string::npos || name.size() - dot != 4) return false;
    std::string extension = name.substr(dot);
    // Only ASCII letters are lowered, so ".EXE" and ".Exe" match; all other bytes stay as they
    // are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".exe" || extension == ".com" || extension == ".bat" || extension == ".pif";
}

FilePicture PictureOfFile(const std::string& name, bool hasExecuteBit) {
    return HasProgramExtension(name) || hasExecuteBit ? FilePicture::Executable
                                                      : FilePicture::UnknownFile;
}

std::vector<std::string> FileNames(const Directory& directory, const std::string& folder) {
    std::vector<DirectoryEntry> entries = directory.List(folder);
    return VisibleNames(entries, EntryKind::File);
}

FileList::FileList(Directory& directory) : directory_(directory) {}

const std::string& FileList::Folder() {
    // An empty folder_ means the folder is not known yet, so first use reads the process's current
    // directory.
    if (folder_.empty()) folder_ = directory_.Current();
    return folder_;
}

void FileList::ChangeFolder(const std::string& folder) {
    directory_.SetCurrent(folder);
    // The folder is taken as the system reads it back, not as given. If SetCurrent throws, folder_
    // and the names keep their old values.
    folder_ = directory_.Current();
    Read();
}

void FileList::Offer(const std::string& folder, std::vector<std::string> sortedNames) {
    offeredFolder_ = folder;
    offeredNames_ = std::move(sortedNames);
    offered_ = true;
}

void FileList::DropOffer() {
    offered_ = false;
    offeredNames_ = {};
}

void FileList::Read() {
    directory_.SetCurrent(Folder());
    {
        BusyPointer pointer(onBusy);
        std::vector<std::string> names;
        // The offer is used only for the folder it was made for; an offer for any other folder is
        // ignored here and dropped below.
        if (offered_ && offeredFolder_ == folder_) {
            // The swap moves the offered names in without copying them and leaves offeredNames_
            // empty.
            names.swap(offeredNames_);
        } else {
            std::vector<DirectoryEntry> entries = directory_.List(folder_);
            // The whole listing is counted before filtering, so a large folder shows the busy
            // pointer while its names are sorted.
            pointer.Count(entries.size());
            names = VisibleNames(entries, EntryKind::File);
        }
        DropOffer();
        pointer.Count(names.size());
        names_.swap(names);
        names = {};
        // Every picture goes back to 0 ("not yet asked"), because the same indices now stand for
        // other names.
        pictures_.assign(names_.size(), 0);
        selectedIndex_ = -1;
        // onRead runs while the busy pointer may still be shown; the pointer's destructor turns it
        // off at the end of the block, before the change event.
        if (onRead) onRead();
    }
    RaiseChange();
}

FilePicture FileList::Picture(int index) const {
    if (index < 0 || index >= static_cast<int>(names_.size())) return FilePicture::UnknownFile;
    // The cache is mutable, so the const Picture can fill it.
    std::uint8_t& known = pictures_[static_cast<std::size_t>(index)];
    if (known == 0) {
        // The path joins folder and name with a single slash: "/" and "a" give "/a", while "/home"
        // and "a" give "/home/a".
        const std::string& name = names_[static_cast<std::size_t>(index)];
        // Only a name without a program extension needs the system's word.
        const bool program = HasProgramExtension(name) ||
                             directory_.HasExecuteBit(folder_ + (folder_ == "/" ? "" : "/") + name);
        // The picture is stored as its value plus 1 so that 0 keeps meaning "not asked":
        // Executable (0) is stored as 1 and UnknownFile as 2.
        known = static_cast<std::uint8_t>(PictureOfFile(name, program)) + 1;
    }
    return static_cast<FilePicture>(known - 1);
}

void FileList::Select(int index) {
    // An index of -1 is accepted and means no selection; any other index out of range is ignored.
    if (index < -1 || index >= static_cast<int>(names_.size())) return;
    selectedIndex_ = index;
    if (selectedIndex_ != lastReported_) RaiseChange();
}

void FileList::RaiseChange() {
    // Recording the reported index lets Select raise the change only when the index differs from
    // it.
    lastReported_ = selectedIndex_;
    if (onChange) onChange();
}

}  // namespace tarnwick
