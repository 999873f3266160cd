#include "shell/speed_button.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "shell/tool_pictures.h"

namespace tarnwick {

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    // Reached by Tab, not taken on a click: a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setIconSize(QSize(24, 24));
}

void TSpeedButton::SetPicture(const QString& name) {
    picture_ = name;
    setIcon(ToolPicture(name));
}

// The hint stays the button's own tool tip text; the shortcut is added where it is shown,
// so the layout names each key once.
QString TSpeedButton::ShownToolTip() const {
    if (shortcut().isEmpty()) return toolTip();
    return toolTip() + QStringLiteral(" (") + shortcut().toString(QKeySequence::NativeText) +
           QStringLiteral(")");
}

bool TSpeedButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !toolTip().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ShownToolTip(), this);
        return true;
    }
    return QToolButton::event(event);
}

void TSpeedButton::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMove();
    QToolButton::mouseMoveEvent(event);
    // The move was over the button: the panel beneath must not see it too.
    event->accept();
}

// A flat button draws no frame of its own, and the style's focus mark lies under the
// picture: while the button has the keyboard a frame goes round it, outside the picture.
void TSpeedButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setMouseTracking(true);
}

void TPanel::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMove();
    QFrame::mouseMoveEvent(event);
}

}  // namespace tarnwick
