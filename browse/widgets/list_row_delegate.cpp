#include "browse/widgets/list_row_delegate.h"

#include <QGuiApplication>
#include <QListView>
#include <QSize>

namespace tarnwick {

namespace {
constexpr int kIndentStep = 8;
}

ListRowDelegate::ListRowDelegate(int depthRole, QObject* parent)
    : QStyledItemDelegate(parent), depthRole_(depthRole) {}

int ListRowDelegate::Indent(const QModelIndex& index) const {
    return depthRole_ < 0 ? 0 : kIndentStep * index.data(depthRole_).toInt();
}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem shifted(option);
    shifted.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, shifted, index);
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    return QSize(natural.width() + Indent(index), height_);
}

void SetUpChooserView(QListView& view, QAbstractItemModel& model, int depthRole, int rowHeight) {
    auto* delegate = new ListRowDelegate(depthRole, &view);
    delegate->SetHeight(rowHeight);
    view.setItemDelegate(delegate);
    // The entries' pictures are drawn at the size asked for; they are made for 16.
    view.setIconSize(QSize(16, 16));
    view.setUniformItemSizes(true);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setModel(&model);
}

void ShowBusyPointer(bool on) {
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace tarnwick
