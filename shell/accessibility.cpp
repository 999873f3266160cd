#include "shell/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusFrame>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>

#include "shell/Unit1.h"
#include "shell/speed_button.h"

namespace tarnwick {

namespace {

// While a modal window is up the main window takes no commands, from the bus neither.
bool BlockedByModal(const QWidget& widget) {
    const QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal != widget.window();
}

// A picture button: named by its caption (the hint its tool tip shows), described by its
// status text. A press through the bus returns at once and clicks from the event loop:
// the click may open a modal window, whose loop would otherwise hold the bus call (and
// with it the screen reader) until the window closed.
class AccessibleSpeedButton : public QAccessibleWidget {
public:
    explicit AccessibleSpeedButton(TSpeedButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        const TSpeedButton& button = Button();
        switch (kind) {
            case QAccessible::Name:
                return button.accessibleName().isEmpty() ? button.toolTip()
                                                         : button.accessibleName();
            case QAccessible::Description:
                return button.accessibleDescription();
            case QAccessible::Accelerator:
                return button.shortcut().toString(QKeySequence::NativeText);
            default:
                return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (Button().isDown()) state.pressed = true;
        if (BlockedByModal(Button())) state.disabled = true;
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override {
        if (name != pressAction()) return;
        TSpeedButton* button = &Button();
        QMetaObject::invokeMethod(
            button,
            [button] {
                if (!BlockedByModal(*button)) button->click();
            },
            Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        if (name != pressAction() || Button().shortcut().isEmpty()) return {};
        return {Button().shortcut().toString(QKeySequence::NativeText)};
    }

private:
    TSpeedButton& Button() const { return *static_cast<TSpeedButton*>(widget()); }
};

// The status bar is read as the text it shows (the toolkit announces each new message
// as a change of its name). Its size grip is left out: it serves the pointer only (the
// window manager sizes the window from the keyboard), and the toolkit has no role for it
// but "unknown".
class AccessibleStatusBar : public QAccessibleWidget {
public:
    explicit AccessibleStatusBar(QStatusBar* bar)
        : QAccessibleWidget(bar, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<const QStatusBar*>(widget())->currentMessage();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// The drive chooser, named by its label like every other chooser. The toolkit names a
// combo box by the entry it shows, which then says nothing of what is chosen.
class AccessibleDriveChooser : public QAccessibleWidget {
public:
    explicit AccessibleDriveChooser(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return Box().currentText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        const bool open = Box().view()->isVisible();
        state.expanded = open;
        state.collapsed = !open;
        return state;
    }

    // The list of entries, as the toolkit's own combo box has it.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Box().view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == Box().view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction()}; }
    // Returns at once, as a press of a tool button does.
    void doAction(const QString& name) override {
        if (name != showMenuAction()) return;
        QComboBox* box = &Box();
        QMetaObject::invokeMethod(box, &QComboBox::showPopup, Qt::QueuedConnection);
    }

private:
    QComboBox& Box() const { return *static_cast<QComboBox*>(widget()); }
};

// Asked before the toolkit's own factory (installed after it), most derived class first.
QAccessibleInterface* AccessibleFor(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    // The toolkit takes a top-level plain widget for a "filler"; ours is the main window.
    if (className == QLatin1String("tarnwick::TForm1"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("tarnwick::TSpeedButton"))
        return new AccessibleSpeedButton(static_cast<TSpeedButton*>(widget));
    if (className == QLatin1String("tarnwick::TPanel"))
        return new QAccessibleWidget(widget, QAccessible::ToolBar);
    if (className == QLatin1String("tarnwick::TDriveComboBox"))
        return new AccessibleDriveChooser(static_cast<QComboBox*>(widget));
    if (className == QLatin1String("QStatusBar"))
        return new AccessibleStatusBar(static_cast<QStatusBar*>(widget));
    // A plain frame inside a window (the about box's panel, the editor dialog's file
    // view) would be announced as a window frame of its own.
    if (className == QLatin1String("QFrame") && !widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Pane);
    // The toolkit gives a splitter's handle the role "unknown".
    if (className == QLatin1String("QSplitterHandle"))
        return new QAccessibleWidget(widget, QAccessible::Separator);
    return nullptr;
}

// A labelled control is named by its label's text, as a sighted user reads it.
void NameByLabels(QWidget& window) {
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        QWidget* control = label->buddy();
        if (control != nullptr && control->accessibleName().isEmpty())
            control->setAccessibleName(label->text());
    }
}

// The style marks a multi-line text box that has the keyboard by its caret alone, a
// line a pixel wide that blinks; a frame goes round it instead, as round the other
// controls. One frame serves all: it moves to whichever text box takes the keyboard.
void FrameTextBoxWithFocus(QWidget* now) {
    static QPointer<QFocusFrame> frame;
    auto* box = qobject_cast<QPlainTextEdit*>(now);
    if (box == nullptr) {
        if (frame) frame->setWidget(nullptr);
        return;
    }
    if (!frame) frame = new QFocusFrame(box);
    frame->setWidget(box);
}

// The style marks the control that has the keyboard only once the keyboard has moved
// it; until then a user of the keyboard alone cannot see where it is. So each window
// shows the mark from the moment it comes up; a click of the pointer hides it again, as
// the style wants for the pointer's users.
class FocusShownFromTheStart : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            if (widget->isWindow()) widget->setAttribute(Qt::WA_KeyboardFocusChange);
        }
        return false;
    }
};

}  // namespace

// Installed after the application's own factory, so asked before it; before any window,
// since an interface once made for a widget stays its interface.
void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleFor);
        qApp->installEventFilter(new FocusShownFromTheStart(qApp));
        QObject::connect(qApp, &QApplication::focusChanged,
                         [](QWidget*, QWidget* now) { FrameTextBoxWithFocus(now); });
        return true;
    }();
    (void)installed;
}

void MakeAccessible(TForm1& window) {
    NameByLabels(window);
    // The tool buttons are built before the choosers, so the window would give them the
    // keyboard first (EXIT, where a stray Space ends the program); it starts in the
    // drive chooser.
    window.DriveComboBox1->setFocus(Qt::OtherFocusReason);

    // The editor dialog's size grip has no role a screen reader knows either; the dialog
    // stays sizeable through its frame.
    window.OpenDialog1->setSizeGripEnabled(false);
}

}  // namespace tarnwick
