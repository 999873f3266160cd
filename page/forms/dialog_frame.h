#pragma once

class QDialog;
class QPushButton;

namespace tarnwick {

// The frame both page dialogs share: a title bar without buttons, freed when it closes,
// the OK and Cancel glyphs on its two buttons. How far each may be resized (the title
// dialog not at all, the preview down to its stored size) comes from its layout.
void SetUpPageDialog(QDialog& dialog, QPushButton& okButton, QPushButton& cancelButton);

// Puts a dialog in the middle of its screen rather than over its owner.
void CentreOnScreen(QDialog& dialog);

}  // namespace tarnwick
