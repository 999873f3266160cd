#include "shell/speed_button.h"

#include <QHelpEvent>
#include <QMouseEvent>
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
    setIcon(QIcon(ToolPicture(name)));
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

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setMouseTracking(true);
}

void TPanel::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMove();
    QFrame::mouseMoveEvent(event);
}

}  // namespace tarnwick
