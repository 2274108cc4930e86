#include "widgets/ImageList.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>

static constexpr int imageCount = 8;
static constexpr int imageSize = 16;

// Every picture is drawn on a 16 x 16 grid; coordinates on half pixels put
// one-pixel outlines exactly on the pixel grid.

static void drawDevice(QPainter& p)
{
    // Cable: leaves the device on its left side and runs down to the corner.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 40, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cable(QPointF(5, 9));
    cable.cubicTo(QPointF(1.5, 9), QPointF(4, 15), QPointF(1, 15));
    p.drawPath(cable);

    // Body with a face of lighter grey, a green lamp and a vent.
    QLinearGradient body(0, 2, 0, 13);
    body.setColorAt(0, QColor(200, 200, 200));
    body.setColorAt(1, QColor(128, 128, 128));
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(5.5, 2.5, 10, 10), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 190, 0));
    p.drawRect(QRectF(7, 4, 2, 2));
    p.setBrush(QColor(80, 80, 80));
    for (int y = 8; y <= 10; y += 2)
        p.drawRect(QRectF(7, y, 7, 1));
}

static void drawMagnifier(QPainter& p)
{
    // Handle first, so that the rim covers its inner end.
    p.setPen(QPen(QColor(90, 50, 20), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));

    QRadialGradient glass(QPointF(5, 5), 6);
    glass.setColorAt(0, QColor(255, 255, 255));
    glass.setColorAt(1, QColor(150, 200, 240));
    p.setPen(QPen(QColor(30, 30, 30), 1.6));
    p.setBrush(glass);
    p.drawEllipse(QPointF(6.5, 6.5), 4.7, 4.7);

    // Glint on the glass.
    p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3.8, 3.8, 5.4, 5.4), 100 * 16, 70 * 16);
}

static void drawArrowRight(QPainter& p)
{
    QPolygonF arrow;
    arrow << QPointF(1.5, 5.5) << QPointF(7.5, 5.5) << QPointF(7.5, 1.5) << QPointF(14.5, 8) << QPointF(7.5, 14.5)
          << QPointF(7.5, 10.5) << QPointF(1.5, 10.5);
    QLinearGradient fill(0, 1, 0, 15);
    fill.setColorAt(0, QColor(110, 170, 255));
    fill.setColorAt(1, QColor(0, 60, 200));
    p.setPen(QPen(QColor(0, 30, 120), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(fill);
    p.drawPolygon(arrow);
}

static void drawDisplayBox(QPainter& p)
{
    QLinearGradient body(0, 1, 0, 15);
    body.setColorAt(0, QColor(215, 215, 215));
    body.setColorAt(1, QColor(140, 140, 140));
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(0.5, 1.5, 15, 13), 1.5, 1.5);

    // Display window with two lines of digits.
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(20, 70, 60));
    p.drawRect(QRectF(2.5, 3.5, 11, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 255, 160));
    p.drawRect(QRectF(4, 5, 6, 1));
    p.drawRect(QRectF(4, 7, 8, 1));

    // Two keys under the display.
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(3, 11, 3, 2));
    p.drawRect(QRectF(7, 11, 3, 2));
}

static void drawPadlock(QPainter& p)
{
    // Shackle: a steel arch over the body.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(70, 70, 70), 3.2, Qt::SolidLine, Qt::FlatCap));
    QPainterPath shackle(QPointF(4.5, 8));
    shackle.lineTo(4.5, 5);
    shackle.arcTo(QRectF(4.5, 1.5, 7, 7), 180, -180);
    shackle.lineTo(11.5, 8);
    p.drawPath(shackle);
    p.setPen(QPen(QColor(175, 175, 175), 1.2, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(shackle);

    QLinearGradient body(0, 7, 0, 15);
    body.setColorAt(0, QColor(255, 240, 90));
    body.setColorAt(1, QColor(225, 170, 0));
    p.setPen(QPen(QColor(130, 90, 0), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5, 7.5, 13, 8), 1.5, 1.5);

    // Keyhole.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 0));
    p.drawEllipse(QPointF(8, 10.5), 1.3, 1.3);
    p.drawRect(QRectF(7.4, 10.5, 1.2, 3));
}

static void drawDoor(QPainter& p)
{
    // Frame, then the leaf inside it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 40, 30));
    p.drawRect(QRectF(2, 0, 12, 16));

    QLinearGradient leaf(3, 0, 13, 0);
    leaf.setColorAt(0, QColor(170, 20, 20));
    leaf.setColorAt(1, QColor(110, 0, 0));
    p.setBrush(leaf);
    p.drawRect(QRectF(3, 1, 10, 15));

    // Two sunk panels.
    p.setPen(QPen(QColor(70, 0, 0), 1));
    p.setBrush(QColor(140, 10, 10));
    p.drawRect(QRectF(4.5, 2.5, 7, 5));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));

    // Brass knob.
    p.setPen(QPen(QColor(120, 90, 0), 0.8));
    p.setBrush(QColor(255, 210, 40));
    p.drawEllipse(QPointF(11, 8.5), 1.4, 1.4);
}

static void drawCloseCross(QPainter& p)
{
    QLinearGradient fill(0, 1, 0, 15);
    fill.setColorAt(0, QColor(255, 90, 80));
    fill.setColorAt(1, QColor(190, 0, 0));
    p.setPen(QPen(QColor(110, 0, 0), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2.5, 2.5);

    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.8, 4.8), QPointF(11.2, 11.2));
    p.drawLine(QPointF(11.2, 4.8), QPointF(4.8, 11.2));
}

static void drawUsbPlug(QPainter& p)
{
    // Cable out of the bottom of the grip.
    p.setPen(QPen(QColor(30, 30, 30), 2.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(8, 12), QPointF(8, 16));

    // Metal shell with the two square windows of a USB-A plug.
    QLinearGradient shell(4, 0, 12, 0);
    shell.setColorAt(0, QColor(240, 240, 240));
    shell.setColorAt(1, QColor(160, 160, 160));
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(shell);
    p.drawRect(QRectF(3.5, 0.5, 9, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(5, 2, 2, 2));
    p.drawRect(QRectF(9, 2, 2, 2));

    // Black grip, a little wider than the shell, with a shine down its side.
    QLinearGradient grip(2, 0, 14, 0);
    grip.setColorAt(0, QColor(110, 110, 110));
    grip.setColorAt(0.4, QColor(40, 40, 40));
    grip.setColorAt(1, QColor(10, 10, 10));
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(grip);
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 5), 1.5, 1.5);
}

using DrawFunction = void (*)(QPainter&);
static constexpr std::array<DrawFunction, imageCount> drawFunctions = {
    drawDevice, drawMagnifier, drawArrowRight, drawDisplayBox, drawPadlock, drawDoor, drawCloseCross, drawUsbPlug,
};

// Draws picture `index` scaled to `pixels` x `pixels`.
static QImage draw(int index, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(qreal(pixels) / imageSize, qreal(pixels) / imageSize);
    drawFunctions[static_cast<std::size_t>(index)](painter);
    painter.end();
    return image;
}

// Renders picture `index` at `scale` times its size (2 gives a sharp icon
// on high-density screens).
static QPixmap render(int index, int scale)
{
    return QPixmap::fromImage(draw(index, imageSize * scale));
}

struct ImageListStore {
    std::array<QPixmap, imageCount> pixmaps;
    std::array<QIcon, imageCount> icons;
};

// Pixmaps must not outlive the application object, so the store is freed
// when the application ends and drawn anew if another one starts.
static ImageListStore* store = nullptr;

static void freeStore()
{
    delete store;
    store = nullptr;
}

static ImageListStore& images()
{
    if (!store) {
        store = new ImageListStore;
        for (int i = 0; i < imageCount; ++i) {
            const auto at = static_cast<std::size_t>(i);
            store->pixmaps[at] = render(i, 1);
            store->icons[at].addPixmap(store->pixmaps[at]);
            store->icons[at].addPixmap(render(i, 2));
        }
        qAddPostRoutine(freeStore);
    }
    return *store;
}

static bool validIndex(int index)
{
    return index >= 0 && index < imageCount;
}

int ImageList1::count()
{
    return imageCount;
}

QPixmap ImageList1::pixmap(int index)
{
    if (!validIndex(index))
        return QPixmap();
    return images().pixmaps[static_cast<std::size_t>(index)];
}

QImage ImageList1::image(int index, int pixels)
{
    if (!validIndex(index) || pixels <= 0)
        return QImage();
    return draw(index, pixels);
}

QIcon ImageList1::icon(int index)
{
    if (!validIndex(index))
        return QIcon();
    return images().icons[static_cast<std::size_t>(index)];
}
