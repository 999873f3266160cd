/*
 * Draws chooser rows through a QStyledItemDelegate, each shifted right by its depth and given the
 * fixed height height_. A row whose text holds a backslash is drawn in two passes: first the
 * style's row without its text, then a QTextLayout carrying EscapeRanges' formats. Other rows go
 * to the base class. SetUpChooserView puts the delegate and the view's settings together.
 */
#include "browse/widgets/list_row_delegate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QListView>
#include <QPainter>
#include <QSize>
#include <QStyle>
#include <QTextLayout>

#include "browse/widgets/escape_marks.h"

namespace tarnwick {

namespace {
constexpr int kIndentStep = 8;
}

ListRowDelegate::ListRowDelegate(int depthRole, QObject* parent)
    : QStyledItemDelegate(parent), depthRole_(depthRole) {}

int ListRowDelegate::Indent(const QModelIndex& index) const {
    // A negative depth role means no indent; otherwise a depth of 2 gives 2 × 8 = 16 pixels.
    return depthRole_ < 0 ? 0 : kIndentStep * index.data(depthRole_).toInt();
}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem shifted(option);
    shifted.rect.setLeft(option.rect.left() + Indent(index));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.contains(u'\\')) {
        QStyledItemDelegate::paint(painter, shifted, index);
        return;
    }
    // A shown name with escapes: the row as the style draws it without its text, then the
    // text with its escapes marked.
    initStyleOption(&shifted, index);
    // With the text emptied, the style draws everything but the text, and subElementRect below
    // still gives the area the text takes.
    shifted.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &shifted, painter, widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &shifted, widget);
    QTextLayout layout(text, shifted.font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.setFormats(EscapeRanges(text, shifted.font));
    layout.beginLayout();
    // One unwrapped line holds the whole name; the clip to textRect cuts off whatever runs past
    // it.
    QTextLine line = layout.createLine();
    layout.endLayout();
    painter->save();
    painter->setClipRect(textRect);
    painter->setPen(shifted.palette.color(
        shifted.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // Centres the line vertically: a 20-pixel text rect and a 14-pixel line put the top 3 pixels
    // down.
    const qreal top = textRect.top() + (textRect.height() - line.height()) / 2;
    layout.draw(painter, QPointF(textRect.left() + 3, top));
    painter->restore();
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    // Every row reports height_ whatever its text, which setUniformItemSizes relies on; only the
    // width grows by the indent.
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
    // Each call with true needs a matching call with false, since override cursors stack and each
    // restore removes only the latest one.
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace tarnwick
