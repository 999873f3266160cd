/*
 * Shows a DriveChooser's volumes in a combo box and passes the user's choices back to it. The
 * chooser's onUpdate runs ShowEntries, which rebuilds the items only when their count changes and
 * then sets the selection, with updating_ set so that index change is not taken for a choice.
 */
#include "browse/widgets/drive_combo_box.h"

#include "browse/widgets/chooser_pictures.h"
#include "browse/widgets/directory_list_box.h"
#include "platform/qt/error_box.h"

namespace tarnwick {

TDriveComboBox::TDriveComboBox(QWidget* parent)
    : QComboBox(parent), logic_(SystemDirectory(), SystemVolumes()) {
    setEditable(false);
    logic_.onUpdate = [this] { ShowEntries(); };
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { Chosen(index); });
}

DriveChooser& TDriveComboBox::Logic() {
    // Finds the named folder list in the window on first use; a null QPointer (none found yet, or
    // destroyed) makes the next call look again.
    if (dirList_.isNull() && !dirListName_.isEmpty()) {
        dirList_ = window()->findChild<TDirectoryListBox*>(dirListName_);
        if (!dirList_.isNull()) logic_.SetFolderList(&dirList_->Logic());
    }
    return logic_;
}

void TDriveComboBox::ShowEntries() {
    updating_ = true;
    const auto& volumes = logic_.Entries();
    if (count() != static_cast<int>(volumes.size())) {
        clear();
        for (int i = 0; i < static_cast<int>(volumes.size()); ++i)
            addItem(DrivePicture(volumes[static_cast<std::size_t>(i)].kind),
                    QString::fromStdString(logic_.EntryText(i)));
    }
    setCurrentIndex(logic_.SelectedIndex());
    updating_ = false;
}

// The entries are read once, when the window first comes up.
void TDriveComboBox::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    Guarded([this] { Logic().ReadEntries(); });
}

void TDriveComboBox::Chosen(int index) {
    if (updating_) return;
    Guarded([this, index] { Logic().Choose(index); });
}

}  // namespace tarnwick
