#pragma once
// Writes uncompressed Windows bitmap files of 24 or 32 bits per pixel, bottom-up, so that
// tests can hand textures to the programs as files.
#include "pixelbitmap.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

inline QByteArray encodeBmp(const TBitmap& bitmap, int bitsPerPixel)
{
    const int w = bitmap.Width(), h = bitmap.Height(), bytes = bitsPerPixel / 8;
    const int stride = (w * bytes + 3) / 4 * 4;
    QByteArray data(54 + stride * h, '\0');
    char* d = data.data();
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, d + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, d + at); };
    d[0] = 'B';
    d[1] = 'M';
    put32(2, quint32(data.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    put16(26, 1);
    put16(28, quint16(bitsPerPixel));
    put32(34, quint32(stride * h));
    for (int y = 0; y < h; ++y) {
        char* row = d + 54 + (h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const TColor c = bitmap.Pixel(x, y);
            row[x * bytes + 0] = char((c >> 16) & 0xFF); // blue
            row[x * bytes + 1] = char((c >> 8) & 0xFF);
            row[x * bytes + 2] = char(c & 0xFF);
            if (bytes == 4)
                row[x * bytes + 3] = char(0x7F); // a stray alpha byte plays no part
        }
    }
    return data;
}

inline bool writeBmp(const QString& path, const TBitmap& bitmap, int bitsPerPixel)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(encodeBmp(bitmap, bitsPerPixel)) > 0;
}
