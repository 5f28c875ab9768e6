#pragma once
// Metafiles written record by record for the picture loader's tests, so that each test
// knows exactly what the file holds and can damage it on purpose.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// Little-endian fields, as every record of a metafile or a bitmap file holds them.
QByteArray le16(quint16 v);
QByteArray le32(quint32 v);

// A Windows metafile (.wmf). Objects are numbered in the order they are made, from 0.
class WmfBuilder {
public:
    struct Placeable {
        qint16 left, top, right, bottom;
        quint16 unitsPerInch;
    };

    WmfBuilder& window(qint16 left, qint16 top, qint16 width, qint16 height);
    // colour as 0xAARRGGBB (a QRgb); the helpers stay free of Qt Gui.
    int brush(quint32 colour);
    int nullPen();
    WmfBuilder& select(int object);
    WmfBuilder& rectangle(qint16 left, qint16 top, qint16 right, qint16 bottom);
    WmfBuilder& ellipse(qint16 left, qint16 top, qint16 right, qint16 bottom);
    // The pie of the ellipse in the box, counter-clockwise from the start point's angle to the end's.
    WmfBuilder& pie(qint16 left, qint16 top, qint16 right, qint16 bottom, qint16 startX, qint16 startY, qint16 endX,
                    qint16 endY);
    WmfBuilder& text(qint16 x, qint16 y, const QByteArray& text);
    // A record of any function with its parameter bytes.
    WmfBuilder& record(quint16 function, const QByteArray& parameters);

    // The whole file: the placeable header when given, the header, the records, the end record.
    QByteArray file(const std::optional<Placeable>& placeable) const;

private:
    QByteArray records_;
    int objects_ = 0;
    quint32 largestRecord_ = 3;
};

// Two colours side by side, left red and right blue, on a frame of 2880 x 1440 units at
// 1440 units per inch: a placeable metafile of 192 x 96 pixels, with a line of text.
QByteArray SampleWmf();

// An enhanced metafile (.emf) on a reference device of 96 pixels per inch, so that one
// device unit is one pixel of the picture. Colours as 0xAARRGGBB.
class EmfBuilder {
public:
    // The frame in pixels (stored in hundredths of a millimetre).
    EmfBuilder(int width, int height);

    EmfBuilder& record(quint32 type, const QByteArray& parameters);
    // Records made elsewhere, whole (type, size, parameters each), `count` of them: for
    // drawings of millions of records, which one call per record would make slowly.
    EmfBuilder& records(const QByteArray& made, quint32 count);
    EmfBuilder& mapMode(quint32 mode);
    EmfBuilder& windowExtent(qint32 cx, qint32 cy);
    EmfBuilder& viewportExtent(qint32 cx, qint32 cy);
    // eM11, eM12, eM21, eM22, eDx, eDy
    EmfBuilder& worldTransform(float m11, float m12, float m21, float m22, float dx, float dy);
    int brush(quint32 colour);
    // A solid pen of that width in logical units.
    int pen(qint32 width, quint32 colour);
    EmfBuilder& select(quint32 handle);
    EmfBuilder& selectStock(quint32 stockObject) { return select(0x80000000u | stockObject); }
    EmfBuilder& rectangle(qint32 left, qint32 top, qint32 right, qint32 bottom);
    EmfBuilder& ellipse(qint32 left, qint32 top, qint32 right, qint32 bottom);
    EmfBuilder& polygon16(const std::initializer_list<std::pair<qint16, qint16>>& points);
    EmfBuilder& polyline16(const std::vector<std::pair<qint16, qint16>>& points);
    EmfBuilder& beginPath() { return record(59, {}); }
    EmfBuilder& endPath() { return record(60, {}); }
    EmfBuilder& fillPath() { return record(62, QByteArray(16, '\0')); }
    // A bottom-up 24-bit bitmap of 2 x 2 pixels (rows from the top, 0xRRGGBB) stretched over
    // the rectangle at (x, y) of width x height logical units.
    EmfBuilder& stretchBitmap(qint32 x, qint32 y, qint32 width, qint32 height, const quint32 (&top)[2],
                              const quint32 (&bottom)[2]);
    // Text at (x, y), its top-left corner there, in a new font of that pixel height and face.
    EmfBuilder& text(qint32 x, qint32 y, qint32 height, quint32 colour, const QString& text,
                     const QString& face = QStringLiteral("DejaVu Sans"));

    // The header with the counts of what was written, the records, the end record.
    QByteArray file() const;

private:
    int width_, height_;
    QByteArray records_;
    quint32 count_ = 0;
    quint32 handles_ = 1;
};

// Red on the left, blue on the right: an enhanced metafile of 192 x 96 pixels.
QByteArray SampleEmf();
