#pragma once

#include <QFrame>
#include <QToolButton>

namespace tarnwick {

// A flat tool-bar button with a drawn picture (Picture names it) that reports every
// mouse move over it, pressed or not. Its tool tip shows its hint and, where it has one,
// its keyboard shortcut.
class TSpeedButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Picture READ Picture WRITE SetPicture)

public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    QString Picture() const { return picture_; }
    void SetPicture(const QString& name);
    // The text the tool tip shows: "LIST作成 (Ctrl+L)".
    QString ShownToolTip() const;

signals:
    void mouseMove();

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString picture_;
};

// A raised panel that reports mouse moves over its own surface (not over its buttons).
class TPanel : public QFrame {
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent = nullptr);

signals:
    void mouseMove();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace tarnwick
