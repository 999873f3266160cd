#include "shell/speed_button.h"

#include <QMouseEvent>

#include "shell/tool_pictures.h"

namespace tarnwick {

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setIconSize(QSize(24, 24));
}

void TSpeedButton::SetPicture(const QString& name) {
    picture_ = name;
    setIcon(QIcon(ToolPicture(name)));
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
