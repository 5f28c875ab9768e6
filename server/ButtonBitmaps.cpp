/*
 * Paints the server window's placeholder button pictures and files each in the button list under a
 * fixed number. Each picture function passes a drawing routine to drawn, which supplies a cleared,
 * antialiased image of the required size. FillButtonBitmaps fills in the caption buttons, the
 * option switch's two states, four arrows and a frame strip, replacing whatever the list held at
 * those numbers.
 */
#include "ButtonBitmaps.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Plain drawn pictures until the window's artwork takes their place.
QImage drawn(QSize size, const std::function<void(QPainter&, QRect)>& draw)
{
    // Starts fully transparent so the corners outside each rounded shape stay see-through.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, image.rect());
    return image;
}

QImage captionButton(const QString& symbol, bool hovered)
{
    return drawn(QSize(22, 23), [&](QPainter& p, QRect r) {
        p.setPen(QColor(0x10, 0x50, 0x8D));
        p.setBrush(hovered ? QColor(0xFA, 0xC5, 0x2F) : QColor(0xF0, 0xE1, 0xC8));
        // Half-pixel insets put the one-pixel outline on pixel centres: in the 22 by 23 image the
        // box runs from 1.5 to 20.5 across and from 1.5 to 21.5 down.
        p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        QFont font(QStringLiteral("Verdana"));
        font.setPixelSize(13);
        font.setBold(true);
        p.setFont(font);
        p.drawText(r, Qt::AlignCenter, symbol);
    });
}

QImage checkImage(bool on)
{
    return drawn(QSize(23, 23), [&](QPainter& p, QRect r) {
        p.setPen(QPen(QColor(0xC8, 0xE1, 0xBB), 1.5));
        p.setBrush(QColor(0x12, 0x5B, 0xA1));
        p.drawRoundedRect(QRectF(r).adjusted(3.5, 3.5, -3.5, -3.5), 3, 3);
        // An off switch is only the empty box; the on state adds the tick.
        if (!on)
            return;
        QPainterPath tick;
        tick.moveTo(7, 12);
        tick.lineTo(10, 15.5);
        tick.lineTo(16, 7.5);
        p.setPen(QPen(QColor(0xFA, 0xC5, 0x2F), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    });
}

QImage arrow(bool right, bool hovered)
{
    return drawn(QSize(17, 21), [&](QPainter& p, QRect) {
        QPolygonF shape;
        // Both triangles span 5 to 16 down, centred on 10.5 in the 21-pixel height, and differ
        // only in which way they point.
        if (right)
            shape << QPointF(5, 5) << QPointF(13, 10.5) << QPointF(5, 16);
        else
            shape << QPointF(12, 5) << QPointF(4, 10.5) << QPointF(12, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(hovered ? QColor(0xFA, 0xC5, 0x2F) : QColor(0xC8, 0xE1, 0xBB));
        p.drawPolygon(shape);
    });
}

QImage frameMiddle()
{
    return drawn(QSize(63, 21), [](QPainter& p, QRect r) {
        p.setPen(QColor(0xC8, 0xE1, 0xBB));
        p.setBrush(QColor(0x12, 0x5B, 0xA1));
        p.drawRect(QRectF(r).adjusted(0.5, 2.5, -0.5, -2.5));
    });
}

} // namespace

void FillButtonBitmaps(TBitmapList& list)
{
    // Caption buttons take numbers in pairs, hovered first: symbol i goes to 2i and 2i+1, so the
    // last symbol lands on 6 and 7.
    const QString symbols[] = {QStringLiteral("?"), QStringLiteral("@"), QStringLiteral("_"), QStringLiteral("×")};
    for (int i = 0; i < 4; ++i) {
        list.setBitmap(2 * i, captionButton(symbols[i], true));
        list.setBitmap(2 * i + 1, captionButton(symbols[i], false));
    }
    list.setBitmap(CheckImageOff, checkImage(false));
    list.setBitmap(CheckImageOn, checkImage(true));
    list.setBitmap(50, arrow(true, false));
    list.setBitmap(51, arrow(true, true));
    list.setBitmap(52, arrow(false, false));
    list.setBitmap(53, arrow(false, true));
    list.setBitmap(54, frameMiddle());
}
