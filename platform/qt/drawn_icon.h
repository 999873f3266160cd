#pragma once

#include <QIcon>

#include <functional>

class QPainter;

namespace tarnwick {

// A picture drawn by `drawing` into a square of `designSize` units.
using Drawing = std::function<void(QPainter&)>;

// An icon that draws its picture afresh at whatever size and pixel ratio it is shown
// in, so it stays sharp on a screen of any scale instead of being an enlarged copy of a
// small one.
QIcon DrawnIcon(int designSize, Drawing drawing);

}  // namespace tarnwick
