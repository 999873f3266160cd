/*
 * Shows a FileList in a list view through FileNameModel, which reads the FileList's names in place
 * and is reset after each reading. The FileList's callbacks drive the view: onRead resets the
 * model, onChange raises change(), onBusy toggles the busy pointer, and the first showEvent starts
 * the reading.
 */
#include "browse/widgets/file_list_box.h"

#include "browse/name_list_text.h"
#include "browse/widgets/chooser_pictures.h"
#include "browse/widgets/list_row_delegate.h"
#include "platform/qt/error_box.h"

namespace tarnwick {

FileNameModel::FileNameModel(const FileList& files, QObject* parent)
    : QAbstractListModel(parent), files_(files) {}

void FileNameModel::Refresh() {
    // An empty reset pair is enough: the model holds only a reference, so rowCount and data read
    // the FileList's new names once the reset ends.
    beginResetModel();
    endResetModel();
}

int FileNameModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(files_.Names().size());
}

// Rows are turned into text only when drawn, so a long list costs nothing up front.
QVariant FileNameModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(
                ShownName(files_.Names()[static_cast<std::size_t>(index.row())]));
        case Qt::DecorationRole:
            if (!showGlyphs_) return {};
            return FileKindPicture(files_.Picture(index.row()));
        default:
            return {};
    }
}

TFileListBox::TFileListBox(QWidget* parent)
    : QListView(parent), logic_(SystemDirectory()), model_(logic_) {
    SetUpChooserView(*this, model_, -1, itemHeight_);
    logic_.onRead = [this] {
        // Set during the reset so the selection change the reset causes is not passed on to
        // logic_.Select.
        updating_ = true;
        model_.Refresh();
        updating_ = false;
    };
    logic_.onChange = [this] { emit change(); };
    logic_.onBusy = ShowBusyPointer;
}

void TFileListBox::SetShowGlyphs(bool show) {
    showGlyphs_ = show;
    model_.SetShowGlyphs(show);
}

void TFileListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    // The cast holds because the constructor's SetUpChooserView installed a ListRowDelegate;
    // doItemsLayout makes the view lay the rows out again at the new height.
    static_cast<ListRowDelegate*>(itemDelegate())->SetHeight(height);
    doItemsLayout();
}

// The list reads its folder when it first comes up, before it is on the screen.
void TFileListBox::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    if (read_) return;
    read_ = true;
    Guarded([this] { logic_.Read(); });
}

void TFileListBox::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    QListView::selectionChanged(selected, deselected);
    if (updating_) return;
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    const int index = rows.isEmpty() ? -1 : rows.first().row();
    // An emptied selection (-1) is not reported, so the FileList is not told to select anything.
    if (index < 0) return;
    Guarded([this, index] { logic_.Select(index); });
}

}  // namespace tarnwick
