#pragma once

#include <QStyledItemDelegate>

class QAbstractItemModel;
class QListView;

namespace tarnwick {

// Draws a chooser's row at a fixed height, indented by the row's depth (a role of the
// model; none means no indent). One height for all rows lets the view skip measuring,
// which keeps a list of 100,000 names fast.
class ListRowDelegate : public QStyledItemDelegate {
public:
    ListRowDelegate(int depthRole, QObject* parent);
    void SetHeight(int height) { height_ = height; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int Indent(const QModelIndex& index) const;

    int depthRole_;
    int height_ = 16;
};

// Sets a chooser's list view up over its model: rows of one height drawn by a
// ListRowDelegate, one selected entry at a time, nothing editable in place.
void SetUpChooserView(QListView& view, QAbstractItemModel& model, int depthRole, int rowHeight);

// The busy pointer over the whole program on (true) and off (false), for a chooser's long
// reading.
void ShowBusyPointer(bool on);

}  // namespace tarnwick
