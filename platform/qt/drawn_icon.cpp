#include "platform/qt/drawn_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace tarnwick {

namespace {

class DrawnIconEngine : public QIconEngine {
public:
    DrawnIconEngine(int designSize, Drawing drawing)
        : designSize_(designSize), drawing_(std::move(drawing)) {}

    // The picture is square: it keeps its shape in the middle of a rectangle of another.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const int side = qMin(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / double(designSize_), side / double(designSize_));
        drawing_(*painter);
        painter->restore();
    }

    // The toolkit asks for the size in device pixels and marks the pixel ratio itself.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap picture(size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, picture.rect(), mode, state);
        return picture;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }
    QIconEngine* clone() const override { return new DrawnIconEngine(designSize_, drawing_); }
    QString key() const override { return QStringLiteral("tarnwick-drawn"); }

private:
    int designSize_;
    Drawing drawing_;
};

}  // namespace

QIcon DrawnIcon(int designSize, Drawing drawing) {
    return QIcon(new DrawnIconEngine(designSize, std::move(drawing)));
}

}  // namespace tarnwick
