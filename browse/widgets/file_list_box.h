#pragma once

#include <QAbstractListModel>
#include <QListView>

#include <string>
#include <vector>

#include "browse/file_list.h"

namespace tarnwick {

// The names of a file list as rows, each with its picture.
class FileNameModel : public QAbstractListModel {
    Q_OBJECT

public:
    FileNameModel(const FileList& files, QObject* parent = nullptr);
    void Refresh();
    void SetShowGlyphs(bool show) { showGlyphs_ = show; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const FileList& files_;
    bool showGlyphs_ = true;
};

// The file list: the files of the folder shown, read when the window first comes up and
// again whenever its folder list shows another folder.
class TFileListBox : public QListView {
    Q_OBJECT
    Q_PROPERTY(bool ShowGlyphs READ ShowGlyphs WRITE SetShowGlyphs)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

public:
    explicit TFileListBox(QWidget* parent = nullptr);

    FileList& Logic() { return logic_; }
    const std::vector<std::string>& Names() const { return logic_.Names(); }
    int SelectedIndex() const { return logic_.SelectedIndex(); }

    bool ShowGlyphs() const { return showGlyphs_; }
    void SetShowGlyphs(bool show);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);

signals:
    // The file list's change event: raised at the end of every reading and whenever the
    // selection differs from the one last reported.
    void change();

protected:
    void showEvent(QShowEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    FileList logic_;
    FileNameModel model_;
    bool showGlyphs_ = true;
    bool read_ = false;
    bool updating_ = false;
    int itemHeight_ = 16;
};

}  // namespace tarnwick
