/*
 * A Qt list view that shows a FolderList's entries through FolderEntryModel. The model points at
 * the list's entry vector instead of copying it and gives each row a depth role. The view links
 * its file list by object name when Logic is first used, and redraws after every build. It passes
 * single selections on to the logic and opens the selected entry on a double click or on Return.
 * Opening runs inside Guarded, since it throws when the folder cannot be made current.
 */
#include "browse/widgets/directory_list_box.h"

#include <QKeyEvent>

#include "browse/name_list_text.h"
#include "browse/widgets/chooser_pictures.h"
#include "browse/widgets/file_list_box.h"
#include "browse/widgets/list_row_delegate.h"
#include "platform/collation.h"
#include "platform/qt/error_box.h"

namespace tarnwick {

FolderEntryModel::FolderEntryModel(QObject* parent) : QAbstractListModel(parent) {}

// The model keeps only a pointer to the entries, so the vector must stay alive while it is shown;
// each build rebuilds that vector and calls Show again through the built listener.
void FolderEntryModel::Show(const std::vector<FolderEntry>* entries, bool lowerCase) {
    beginResetModel();
    entries_ = entries;
    lowerCase_ = lowerCase;
    // Row 0 counts as the current row when no current entry is found.
    currentIndex_ = 0;
    if (entries_ != nullptr)
        for (std::size_t i = 0; i < entries_->size(); ++i)
            if ((*entries_)[i].kind == FolderEntryKind::Current)
                currentIndex_ = static_cast<int>(i);
    endResetModel();
}

int FolderEntryModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || entries_ == nullptr) return 0;
    return static_cast<int>(entries_->size());
}

QVariant FolderEntryModel::data(const QModelIndex& index, int role) const {
    // Rows past the end give an empty value.
    if (!index.isValid() || entries_ == nullptr || index.row() >= rowCount()) return {};
    const FolderEntry& entry = (*entries_)[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            // One row each, in the form the name lists show.
            return QString::fromStdString(
                ShownName(lowerCase_ ? LowerCase(entry.text) : entry.text));
        case Qt::DecorationRole:
            return FolderPicture(entry.kind);
        case DepthRole:
            // Path entries and the current entry take their row number as depth, and every
            // subfolder sits one level below the current entry. With "/", "home" and "ann", the
            // subfolders get depth 3.
            return entry.kind == FolderEntryKind::Subfolder ? currentIndex_ + 1 : index.row();
        default:
            return {};
    }
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QListView(parent), logic_(SystemDirectory()) {
    SetUpChooserView(*this, model_, FolderEntryModel::DepthRole, itemHeight_);
    logic_.AddBuiltListener([this] { ShowEntries(); });
    logic_.onChange = [this] { emit change(); };
    logic_.onBusy = ShowBusyPointer;
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { OpenSelected(); });
}

FolderList& TDirectoryListBox::Logic() {
    // The lookup is repeated on each call until the widget is found, so a file list created after
    // this box still gets linked.
    if (fileList_.isNull() && !fileListName_.isEmpty()) {
        fileList_ = window()->findChild<TFileListBox*>(fileListName_);
        if (!fileList_.isNull()) logic_.SetFileList(&fileList_->Logic());
    }
    return logic_;
}

std::vector<std::string> TDirectoryListBox::EntryTexts() {
    std::vector<std::string> texts;
    for (const FolderEntry& entry : Logic().Entries()) texts.push_back(entry.text);
    return texts;
}

void TDirectoryListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    static_cast<ListRowDelegate*>(itemDelegate())->SetHeight(height);
    doItemsLayout();
}

void TDirectoryListBox::ShowEntries() {
    // The updating_ flag stops the selectionChanged that setCurrentIndex fires from being fed back
    // into the logic.
    updating_ = true;
    model_.Show(&logic_.Entries(), logic_.DrawsLowerCase());
    const QModelIndex selected = model_.index(logic_.SelectedIndex());
    setCurrentIndex(selected);
    scrollTo(selected);
    updating_ = false;
}

void TDirectoryListBox::OpenSelected() {
    Guarded([this] { Logic().OpenSelected(); });
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    // Return and Enter open the selected entry instead of going to the view's default handling;
    // other keys move the selection as usual.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenSelected();
        return;
    }
    QListView::keyPressEvent(event);
}

void TDirectoryListBox::selectionChanged(const QItemSelection& selected,
                                         const QItemSelection& deselected) {
    QListView::selectionChanged(selected, deselected);
    if (updating_ || selected.indexes().isEmpty()) return;
    // Only the first selected row is passed on; the selection moves, and nothing opens.
    logic_.Select(selected.indexes().first().row());
}

}  // namespace tarnwick
