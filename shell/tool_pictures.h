#pragma once

#include <QPixmap>
#include <QString>

namespace tarnwick {

// The 24 x 24 picture of a tool button by name: "exit", "list", "browser", "edit",
// "editor", "help", "about". An unknown name gives an empty picture.
QPixmap ToolPicture(const QString& name);

}  // namespace tarnwick
