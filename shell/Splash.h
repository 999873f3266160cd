#pragma once

#include <QDialog>

#include "ui_Splash.h"

namespace tarnwick {

// The small frameless window that is the splash at start (OK hidden, shown without a
// modal loop) and the about box (OK shown, modal). A fresh instance for each use; the
// window that shows it releases it. It ends only through OK: Escape and a close request
// from the window system leave it standing.
class TForm2 : public QDialog, public ::Ui::TForm2 {
    Q_OBJECT

public:
    explicit TForm2(QWidget* owner);

public slots:
    void Button1Click();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool closingThroughOk_ = false;
};

}  // namespace tarnwick
