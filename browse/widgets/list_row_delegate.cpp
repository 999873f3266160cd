#include "browse/widgets/list_row_delegate.h"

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

}  // namespace tarnwick
