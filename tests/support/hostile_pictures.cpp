#include "hostile_pictures.h"

#include "support_metafiles.h"

QByteArray FullFrameEllipsesEmf(int side, int count)
{
    EmfBuilder emf(side, side);
    emf.selectStock(8); // NULL_PEN
    emf.select(quint32(emf.brush(0xFFFF0000u)));
    for (int i = 0; i < count; ++i)
        emf.ellipse(0, 0, side, side);
    return emf.file();
}

QByteArray WidePenZigzagEmf(int side, int points)
{
    EmfBuilder emf(side, side);
    emf.select(quint32(emf.pen(side * 3 / 4, 0xFF0000FFu)));
    std::vector<std::pair<qint16, qint16>> line;
    for (int i = 0; i < points; ++i)
        line.emplace_back(qint16(i % 2 ? side : 0), qint16(i % 4 < 2 ? 0 : side));
    emf.polyline16(line);
    return emf.file();
}

QByteArray ManyShapesEmf(int side, int shapes)
{
    EmfBuilder emf(side, side);
    emf.selectStock(8);
    emf.select(quint32(emf.brush(0xFFFFFFF0u)));
    emf.rectangle(0, 0, side, side);
    for (int i = 0; i < shapes; ++i) {
        emf.select(quint32(emf.brush(0xFF000000u | (quint32(i) * 2654435761u >> 8))));
        const int size = side / (10 + i % 50), x = (i * 37) % side, y = (i * 101) % side;
        i % 2 ? emf.ellipse(x, y, x + size, y + size) : emf.rectangle(x, y, x + size, y + size);
    }
    return emf.file();
}

QByteArray FullFrameRectanglesWmf(int side, int count)
{
    WmfBuilder wmf;
    wmf.window(0, 0, qint16(side), qint16(side));
    wmf.select(wmf.nullPen());
    wmf.select(wmf.brush(0xFFFF0000u));
    for (int i = 0; i < count; ++i)
        wmf.rectangle(0, 0, qint16(side), qint16(side));
    return wmf.file(WmfBuilder::Placeable{0, 0, qint16(side), qint16(side), 96});
}

QByteArray WithLastScanRepeated(const QByteArray& jpeg, int times)
{
    // Inside a scan's coded data every 0xFF byte is followed by 0x00 or a restart marker, so
    // the last start-of-scan marker of the file is the last 0xFF 0xDA in it.
    const qsizetype scan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    if (scan < 0 || end < scan)
        return jpeg;
    return jpeg.left(end) + jpeg.mid(scan, end - scan).repeated(times - 1) + jpeg.mid(end);
}
