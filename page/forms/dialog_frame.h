#pragma once

class QDialog;
class QPushButton;

namespace tarnwick {

// The frame both page dialogs share: a fixed size (from the layout), a title bar without
// buttons, freed when it closes, the OK and Cancel glyphs on its two buttons.
void SetUpPageDialog(QDialog& dialog, QPushButton& okButton, QPushButton& cancelButton);

// Puts a dialog in the middle of its screen rather than over its owner.
void CentreOnScreen(QDialog& dialog);

}  // namespace tarnwick
