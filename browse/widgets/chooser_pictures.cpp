#include "browse/widgets/chooser_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <utility>

#include "platform/qt/drawn_icon.h"

namespace tarnwick {

namespace {

QIcon Draw(Drawing drawing) {
    return DrawnIcon(16, std::move(drawing));
}

const QColor kOutline(70, 70, 70);
const QColor kFolderBack(214, 166, 40);
const QColor kFolderFront(250, 210, 90);

void DrawClosedFolder(QPainter& p) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kFolderBack);
    p.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
    p.setBrush(kFolderFront);
    p.drawRect(QRectF(1.5, 5.5, 13, 8));
}

void DrawOpenFolder(QPainter& p, const QColor& front) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kFolderBack);
    p.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
    p.drawRect(QRectF(1.5, 5.5, 12, 8));
    QPainterPath flap;
    flap.moveTo(1.5, 13.5);
    flap.lineTo(4.5, 8.5);
    flap.lineTo(15.0, 8.5);
    flap.lineTo(12.5, 13.5);
    flap.closeSubpath();
    p.setBrush(front);
    p.drawPath(flap);
}

void DrawBox(QPainter& p, const QColor& body) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
}

}  // namespace

const QIcon& DrivePicture(VolumeKind kind) {
    // Kept for the life of the process: icons must not outlive the application.
    static const auto& pictures = *new std::array<QIcon, 5>{
        // Removable: a stick with its plug.
        Draw([](QPainter& p) {
            p.setPen(QPen(kOutline, 1));
            p.setBrush(QColor(60, 110, 200));
            p.drawRoundedRect(QRectF(1.5, 4.5, 10, 7), 1.5, 1.5);
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(QRectF(11.5, 5.5, 3, 5));
        }),
        // Fixed: a disk box with its lamp.
        Draw([](QPainter& p) {
            DrawBox(p, QColor(190, 190, 190));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 180, 60));
            p.drawEllipse(QRectF(11, 8, 2.5, 2.5));
        }),
        // Network: a disk box on a cable.
        Draw([](QPainter& p) {
            DrawBox(p, QColor(190, 190, 190));
            p.setPen(QPen(QColor(40, 120, 40), 1.5));
            p.drawLine(QPointF(8, 11.5), QPointF(8, 15));
            p.drawLine(QPointF(2, 15), QPointF(14, 15));
        }),
        // Optical: a disc.
        Draw([](QPainter& p) {
            p.setPen(QPen(kOutline, 1));
            p.setBrush(QColor(220, 220, 235));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(6, 6, 4, 4));
        }),
        // RAM: a chip with its pins.
        Draw([](QPainter& p) {
            p.setPen(QPen(kOutline, 1));
            for (int x = 3; x <= 12; x += 3) {
                p.drawLine(QPointF(x + 0.5, 2), QPointF(x + 0.5, 14));
            }
            p.setBrush(QColor(40, 40, 40));
            p.drawRect(QRectF(1.5, 4.5, 13, 7));
        }),
    };
    return pictures[static_cast<std::size_t>(kind)];
}

const QIcon& FolderPicture(FolderEntryKind kind) {
    // Kept for the life of the process: icons must not outlive the application.
    static const auto& pictures = *new std::array<QIcon, 3>{
        Draw([](QPainter& p) { DrawOpenFolder(p, kFolderFront); }),
        // The folder shown: open, and marked in blue.
        Draw([](QPainter& p) { DrawOpenFolder(p, QColor(120, 170, 240)); }),
        Draw([](QPainter& p) { DrawClosedFolder(p); }),
    };
    return pictures[static_cast<std::size_t>(kind)];
}

const QIcon& FileKindPicture(FilePicture kind) {
    // Kept for the life of the process: icons must not outlive the application.
    static const auto& pictures = *new std::array<QIcon, 2>{
        // A program: a small window with its title bar.
        Draw([](QPainter& p) {
            p.setPen(QPen(kOutline, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 2.5, 13, 11));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 60, 160));
            p.drawRect(QRectF(2, 3, 12, 3));
        }),
        // Any other file: a page with its corner folded.
        Draw([](QPainter& p) {
            QPainterPath page;
            page.moveTo(3.5, 1.5);
            page.lineTo(10.0, 1.5);
            page.lineTo(13.5, 5.0);
            page.lineTo(13.5, 14.5);
            page.lineTo(3.5, 14.5);
            page.closeSubpath();
            p.setPen(QPen(kOutline, 1));
            p.setBrush(Qt::white);
            p.drawPath(page);
            p.drawLine(QPointF(10, 1.5), QPointF(10, 5));
            p.drawLine(QPointF(10, 5), QPointF(13.5, 5));
        }),
    };
    return pictures[static_cast<std::size_t>(kind)];
}

}  // namespace tarnwick
