#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/volumes.h"

namespace tarnwick {

class FolderList;

// The drive chooser: the volumes that hold real data, the one selected, and the change
// to another volume.
class DriveChooser {
public:
    DriveChooser(Directory& directory, Volumes& volumes);

    // The folder list this chooser drives; may be null. The selection follows the
    // volume of the folder it shows.
    void SetFolderList(FolderList* folderList);
    // The entries or the selection changed (the window redraws).
    std::function<void()> onUpdate;

    // Reads the volumes once (later calls keep them) and selects the one holding the
    // folder shown; that starts no change.
    void ReadEntries();
    const std::vector<Volume>& Entries() const { return volumes_; }
    std::string EntryText(int index) const;
    int SelectedIndex() const { return selectedIndex_; }

    // A new selection: another volume than the folder list's makes its mount path the
    // current directory, rebuilds the folder list and raises its change. Throws
    // EInOutError when the volume cannot be entered; the selection then stays on it.
    void Choose(int index);

private:
    std::string FolderShown();
    void FollowFolderList();

    Directory& directory_;
    Volumes& volumeSource_;
    FolderList* folderList_ = nullptr;
    std::vector<Volume> volumes_;
    bool read_ = false;
    int selectedIndex_ = -1;
};

}  // namespace tarnwick
