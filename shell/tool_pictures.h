#pragma once

#include <QIcon>
#include <QString>

namespace tarnwick {

// The picture of a tool button by name: "exit", "list", "browser", "edit", "editor",
// "help", "about"; designed on 24 x 24 and drawn at the size and scale it is shown in.
// An unknown name gives an empty icon.
QIcon ToolPicture(const QString& name);

}  // namespace tarnwick
