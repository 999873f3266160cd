#include "platform/qt/modal_focus.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace tarnwick {

namespace {

class ModalFocusReturn : public QObject {
public:
    static constexpr const char* Name = "ModalFocusReturn";

    explicit ModalFocusReturn(QApplication& application) : QObject(&application) {
        setObjectName(Name);
        application.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // A window minimised or brought back by the user is no modal window closing.
        if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() ||
            !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow()) return false;
        if (type == QEvent::Show) {
            if (window->isModal()) Remember(*window);
        } else {
            const auto below = below_.constFind(window);
            if (below != below_.constEnd()) {
                const Below back = *below;
                below_.erase(below);
                // Once the modal window is gone and no longer blocks the one below.
                QMetaObject::invokeMethod(
                    this, [back] { Activate(back); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    struct Below {
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
    };

    // The window below is the owner's; an ownerless box (the error box) shows over the
    // window that was active.
    void Remember(QWidget& modal) {
        QWidget* below = modal.parentWidget() != nullptr ? modal.parentWidget()->window()
                                                         : QApplication::activeWindow();
        if (below == nullptr || below == &modal) return;
        below_.insert(&modal, Below{below, below->focusWidget()});
    }

    static void Activate(const Below& below) {
        QWidget* window = below.window;
        if (window == nullptr || !window->isVisible()) return;
        // Another modal window that came up meanwhile keeps the keyboard.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != window) return;
        if (below.focus != nullptr && below.focus->window() == window)
            below.focus->setFocus(Qt::ActiveWindowFocusReason);
        window->raise();
        window->activateWindow();
    }

    QHash<QWidget*, Below> below_;
};

}  // namespace

void ReturnFocusWhenModalsClose(QApplication& application) {
    if (application.findChild<QObject*>(ModalFocusReturn::Name, Qt::FindDirectChildrenOnly) ==
        nullptr)
        new ModalFocusReturn(application);
}

}  // namespace tarnwick
