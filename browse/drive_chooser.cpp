#include "browse/drive_chooser.h"

#include "browse/folder_list.h"
#include "platform/exceptions.h"

namespace tarnwick {

DriveChooser::DriveChooser(Directory& directory, Volumes& volumes)
    : directory_(directory), volumeSource_(volumes) {}

void DriveChooser::SetFolderList(FolderList* folderList) {
    folderList_ = folderList;
    if (folderList_ != nullptr) folderList_->AddBuiltListener([this] { FollowFolderList(); });
}

void DriveChooser::ReadEntries() {
    if (read_) return;
    volumes_ = volumeSource_.Mounted();
    read_ = true;
    // A start folder that is gone has been reported by the folder list already; the
    // drives are still listed, with none chosen.
    try {
        selectedIndex_ = VolumeIndexOfFolder(volumes_, FolderShown());
    } catch (const Exception&) {
        selectedIndex_ = -1;
    }
    if (onUpdate) onUpdate();
}

std::string DriveChooser::EntryText(int index) const {
    if (index < 0 || index >= static_cast<int>(volumes_.size())) return "";
    return VolumeEntryText(volumes_[static_cast<std::size_t>(index)]);
}

std::string DriveChooser::FolderShown() {
    return folderList_ != nullptr ? folderList_->CurrentFolder() : directory_.Current();
}

// Folders on this system may lie on any volume, so after every build the selection shows
// the volume that holds the folder now shown.
void DriveChooser::FollowFolderList() {
    if (!read_) return;
    const int holding = VolumeIndexOfFolder(volumes_, folderList_->CurrentFolder());
    if (holding == selectedIndex_) return;
    selectedIndex_ = holding;
    if (onUpdate) onUpdate();
}

void DriveChooser::Choose(int index) {
    if (index < 0 || index >= static_cast<int>(volumes_.size())) return;
    if (selectedIndex_ >= 0 && index == selectedIndex_) return;
    selectedIndex_ = index;
    if (onUpdate) onUpdate();
    if (VolumeIndexOfFolder(volumes_, FolderShown()) == index) return;
    const std::string& mountPath = volumes_[static_cast<std::size_t>(index)].mountPath;
    if (folderList_ != nullptr)
        folderList_->ChangeFolder(mountPath);
    else
        directory_.SetCurrent(mountPath);
}

}  // namespace tarnwick
