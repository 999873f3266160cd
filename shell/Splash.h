#pragma once

#include <QDialog>

#include "ui_Splash.h"

namespace tarnwick {

// The small frameless window that is the splash at start (OK hidden, shown without a
// modal loop) and the about box (OK shown, modal). A fresh instance for each use; the
// window that shows it releases it.
class TForm2 : public QDialog, public ::Ui::TForm2 {
    Q_OBJECT

public:
    explicit TForm2(QWidget* owner);

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tarnwick
