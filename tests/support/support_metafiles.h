#pragma once
// Metafiles written record by record for the picture loader's tests, so that each test
// knows exactly what the file holds and can damage it on purpose.
#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <optional>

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
