#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>

#include <string>
#include <vector>

#include "browse/folder_list.h"

namespace tarnwick {

class TFileListBox;

// The entries of a folder list as rows: text, picture and depth.
class FolderEntryModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int DepthRole = Qt::UserRole + 1;
    explicit FolderEntryModel(QObject* parent = nullptr);
    void Show(const std::vector<FolderEntry>* entries, bool lowerCase);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const std::vector<FolderEntry>* entries_ = nullptr;
    bool lowerCase_ = false;
    int currentIndex_ = 0;
};

// The folder list: the folder shown, the folders on the way to it and its subfolders.
// A double-click or Enter opens the selected entry; a click or the arrow keys only move
// the selection. FileList names the file list it drives, in the same window.
class TDirectoryListBox : public QListView {
    Q_OBJECT
    Q_PROPERTY(QString FileList READ FileListName WRITE SetFileListName)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The folder list itself, linked to its file list.
    FolderList& Logic();

    std::string CurrentFolder() { return Logic().CurrentFolder(); }
    int SelectedIndex() { return Logic().SelectedIndex(); }
    std::string EntryPath(int index) { return Logic().EntryPath(index); }
    // The entries' texts, in order.
    std::vector<std::string> EntryTexts();

    QString FileListName() const { return fileListName_; }
    void SetFileListName(const QString& name) { fileListName_ = name; }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);

signals:
    // The folder list's change event: raised after it shows another folder, after the
    // file list's.
    void change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void OpenSelected();
    void ShowEntries();

    FolderList logic_;
    FolderEntryModel model_;
    QString fileListName_;
    QPointer<TFileListBox> fileList_;
    int itemHeight_ = 16;
    bool updating_ = false;
};

}  // namespace tarnwick
