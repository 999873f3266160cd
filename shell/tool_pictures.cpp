/*
 * Draws the tool-bar pictures as vector shapes in a 24 x 24 design space and hands each drawing to
 * DrawnIcon. ToolPicture chooses a drawing by comparing the name against each known one in turn.
 * DrawSheet is shared by "list" and "edit", and DrawBadge by "help" and "about". Each helper sets
 * its own pen and brush, so the order of the calls inside a drawing decides which shape lies on
 * top.
 */
#include "shell/tool_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

#include "platform/qt/drawn_icon.h"

namespace tarnwick {

namespace {

// The edge colour that every outlined shape shares.
const QColor kOutline(60, 60, 60);

// Pairs each drawing with its design size of 24, the space all coordinates below are written in.
QIcon Draw(Drawing drawing) {
    return DrawnIcon(24, std::move(drawing));
}

void DrawSheet(QPainter& p) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    // Half-unit offsets put a 1-unit line on pixel centres so the edges stay sharp. The sheet
    // spans x 3.5 to 17.5 and y 2.5 to 21.5.
    p.drawRect(QRectF(3.5, 2.5, 14, 19));
    p.setPen(QPen(QColor(120, 120, 160), 1));
    // Draws ruled lines at y 7, 10, 13 and 16 (each plus 0.5); 19 is past 17, so there are four.
    for (int y = 7; y <= 17; y += 3) p.drawLine(QPointF(6, y + 0.5), QPointF(15, y + 0.5));
}

void DrawPencil(QPainter& p) {
    QPainterPath pencil;
    // Traces the pencil from its top end near (22, 9) down to its tip at (10, 21), lying across
    // the sheet's lower right.
    pencil.moveTo(21, 8);
    pencil.lineTo(23, 10);
    pencil.lineTo(13, 20);
    pencil.lineTo(10, 21);
    pencil.lineTo(11, 18);
    pencil.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(240, 180, 40));
    p.drawPath(pencil);
}

void DrawBadge(QPainter& p, const QColor& colour, const QString& mark) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(colour);
    // The disc fills the square with a 2.5 margin. The text box (2, 2, 20, 20) shares its centre
    // (12, 12), so the mark sits in the middle.
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    QFont font = p.font();
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    // Set after the disc, because drawText colours the mark with the pen, not the brush.
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, mark);
}

}  // namespace

QIcon ToolPicture(const QString& name) {
    // Names match exactly and with case, so "Exit" falls through to the empty icon.
    if (name == "exit")
        return Draw([](QPainter& p) {
            // A door, and an arrow leaving through it.
            p.setPen(QPen(kOutline, 1));
            p.setBrush(QColor(150, 95, 50));
            p.drawRect(QRectF(3.5, 2.5, 11, 19));
            p.setPen(QPen(QColor(200, 30, 30), 2.5));
            p.drawLine(QPointF(9, 12), QPointF(21, 12));
            p.drawLine(QPointF(17, 8), QPointF(21, 12));
            p.drawLine(QPointF(17, 16), QPointF(21, 12));
        });
    if (name == "list")
        return Draw([](QPainter& p) {
            DrawSheet(p);
            // A green plus whose arms cross at (18, 17.5), over the sheet's lower right corner.
            p.setPen(QPen(QColor(30, 140, 50), 2.5));
            p.drawLine(QPointF(18, 13), QPointF(18, 22));
            p.drawLine(QPointF(13.5, 17.5), QPointF(22.5, 17.5));
        });
    if (name == "browser")
        return Draw([](QPainter& p) {
            // A globe.
            p.setPen(QPen(QColor(20, 60, 140), 1));
            p.setBrush(QColor(90, 160, 230));
            p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
            // Clearing the brush keeps the meridian ellipse and the two lines from repainting the
            // blue fill.
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(7.5, 2.5, 9, 19));
            p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
            p.drawLine(QPointF(12, 2.5), QPointF(12, 21.5));
        });
    if (name == "edit")
        return Draw([](QPainter& p) {
            DrawSheet(p);
            DrawPencil(p);
        });
    if (name == "editor")
        return Draw([](QPainter& p) {
            // A gear.
            p.setPen(QPen(kOutline, 1));
            p.setBrush(QColor(150, 150, 160));
            // Moves the origin to the centre. Each tooth is drawn pointing up, then the painter
            // turns 45 degrees; eight turns make 360, so the disc drawn after is unrotated.
            p.translate(12, 12);
            for (int tooth = 0; tooth < 8; ++tooth) {
                p.drawRect(QRectF(-2, -11, 4, 5));
                p.rotate(45);
            }
            p.drawEllipse(QRectF(-7.5, -7.5, 15, 15));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(-3, -3, 6, 6));
        });
    if (name == "help") return Draw([](QPainter& p) { DrawBadge(p, QColor(230, 170, 20), "?"); });
    if (name == "about") return Draw([](QPainter& p) { DrawBadge(p, QColor(40, 90, 190), "i"); });
    // Any unknown name gets a null QIcon.
    return {};
}

}  // namespace tarnwick
