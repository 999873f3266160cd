#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/directory.h"

namespace tarnwick {

class FileList;

enum class FolderEntryKind { Path, Current, Subfolder };

// One line of the folder list: a folder on the way down from the root, the folder shown,
// or one of its subfolders.
struct FolderEntry {
    std::string text;
    FolderEntryKind kind = FolderEntryKind::Subfolder;
    bool operator==(const FolderEntry&) const = default;
};

// The folder list's entries for a folder: the root "/" and each folder on the way as path
// entries, the folder itself as the current entry, then the subfolder names in the given
// order. currentIndex receives the current entry's index.
std::vector<FolderEntry> BuildFolderEntries(const std::string& currentFolder,
                                            const std::vector<std::string>& subfolderNames,
                                            int& currentIndex);

// The full path of the folder that entry i stands for; "" when i is past the end.
std::string EntryPathOf(const std::string& currentFolder, const std::vector<FolderEntry>& entries,
                        int index);

// The folder list: the folder shown (CurrentFolder), its entries and selection, and the
// opening of an entry. Everything it shows follows the process's current directory.
class FolderList {
public:
    explicit FolderList(Directory& directory);

    // The file list this folder list drives; may be null.
    void SetFileList(FileList* fileList) { fileList_ = fileList; }
    // Called after every build (the window redraws, the drive chooser follows).
    void AddBuiltListener(std::function<void()> listener);
    // The folder list's change event.
    std::function<void()> onChange;
    // The busy pointer on (true) and off (false) around a long reading.
    std::function<void(bool)> onBusy;

    // The folder shown: the process's current directory as read back after the folder
    // was made current (read from the system on first use).
    const std::string& CurrentFolder();
    // Rebuilds the entries from CurrentFolder, the current entry selected. The one
    // listing of the folder gives its file list the folder's files too.
    void Build();

    const std::vector<FolderEntry>& Entries();
    int SelectedIndex();
    // Moves the selection (single click, arrow keys); opens nothing.
    void Select(int index);
    std::string EntryPath(int index);
    CaseFlags Flags();
    // The list draws its entries in lower case on a volume that neither keeps nor heeds
    // letter case.
    bool DrawsLowerCase();

    // Opens the selected entry: makes its folder current, rebuilds and raises the change
    // (the file list's first). Nothing happens for the folder already shown. Throws
    // EInOutError, with nothing changed, when the folder cannot be made current.
    void OpenSelected();
    // Makes a folder current, then rebuilds and raises the change (a drive change).
    void ChangeFolder(const std::string& folder);

private:
    void EnsureBuilt();
    bool SameFolder(const std::string& a, const std::string& b);
    void RaiseChange();

    Directory& directory_;
    FileList* fileList_ = nullptr;
    std::vector<std::function<void()>> builtListeners_;
    std::string currentFolder_;
    std::vector<FolderEntry> entries_;
    int selectedIndex_ = -1;
    bool built_ = false;
    CaseFlags flags_;
};

}  // namespace tarnwick
