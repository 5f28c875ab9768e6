/*
 * Checks a bitmap file's headers against the bytes it holds, then hands the whole file to Qt's BMP
 * decoder. check reads the 14-byte file header and an info header whose size picks the layout. The
 * 12-byte core layout has 16-bit fields and 3-byte palette entries, and the larger sizes have
 * signed 32-bit fields. It then tests size, planes, depth, compression, palette and pixel extent
 * in turn, stopping at the first failure. Decode turns that reason, or a later loader failure,
 * into an Exception.
 */
#include "bmpreader.h"

#include "exception.h"

#include <QtEndian>

namespace BmpReader {
namespace {

constexpr qint64 MaxPixels = 200ll * 1000 * 1000;
constexpr int FileHeaderSize = 14;

enum Compression : quint32 { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

quint16 u16(const QByteArray& d, qsizetype at) { return qFromLittleEndian<quint16>(d.constData() + at); }
quint32 u32(const QByteArray& d, qsizetype at) { return qFromLittleEndian<quint32>(d.constData() + at); }
qint32 s32(const QByteArray& d, qsizetype at) { return qFromLittleEndian<qint32>(d.constData() + at); }

// Returns the reason why the headers do not describe a picture the data can hold, or an
// empty text when they do.
QString check(const QByteArray& data)
{
    // The minimum covers the file header plus the smallest info header, so the reads at offsets 10
    // and 14 and every core-header field stay inside the data.
    if (data.size() < FileHeaderSize + 12)
        return QStringLiteral("the file is too short");
    if (data[0] != 'B' || data[1] != 'M')
        return QStringLiteral("the file does not start with a bitmap header");
    const quint32 pixelOffset = u32(data, 10);
    const quint32 infoSize = u32(data, FileHeaderSize);
    qint64 width = 0, height = 0;
    quint16 planes = 0, bitCount = 0;
    quint32 compression = Rgb;
    quint32 paletteUsed = 0;
    int paletteEntrySize = 4;
    if (infoSize == 12) { // OS/2 core header
        width = u16(data, FileHeaderSize + 4);
        height = u16(data, FileHeaderSize + 6);
        planes = u16(data, FileHeaderSize + 8);
        bitCount = u16(data, FileHeaderSize + 10);
        paletteEntrySize = 3;
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 || infoSize == 108
               || infoSize == 124) {
        // The larger layouts are read up to offset 14 + 36, so the whole declared info header must
        // be present first.
        if (data.size() < FileHeaderSize + qsizetype(infoSize))
            return QStringLiteral("the file ends inside its header");
        width = s32(data, FileHeaderSize + 4);
        height = s32(data, FileHeaderSize + 8);
        planes = u16(data, FileHeaderSize + 12);
        bitCount = u16(data, FileHeaderSize + 14);
        compression = u32(data, FileHeaderSize + 16);
        paletteUsed = u32(data, FileHeaderSize + 32);
    } else {
        return QStringLiteral("unknown header size %1").arg(infoSize);
    }
    // A negative height marks rows stored top to bottom: height -100 gives topDown and a height of
    // 100.
    const bool topDown = height < 0;
    height = std::abs(height);
    if (width <= 0 || height <= 0)
        return QStringLiteral("the picture has no pixels (%1 x %2)").arg(width).arg(height);
    if (topDown && (compression == Rle8 || compression == Rle4))
        return QStringLiteral("a compressed bitmap cannot be stored top-down");
    // The product test catches pictures whose sides each pass: 20000 x 20000 is 400,000,000
    // pixels, above MaxPixels.
    if (width * height > MaxPixels || width > 65535 || height > 65535)
        return QStringLiteral("the picture is too large (%1 x %2)").arg(width).arg(height);
    if (planes != 1)
        return QStringLiteral("%1 colour planes").arg(planes);
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return QStringLiteral("%1 bits per pixel").arg(bitCount);
    }
    const bool compressionFits =
        compression == Rgb || (compression == Rle8 && bitCount == 8) || (compression == Rle4 && bitCount == 4)
        || ((compression == BitFields || compression == AlphaBitFields) && (bitCount == 16 || bitCount == 32));
    if (!compressionFits)
        return QStringLiteral("compression %1 with %2 bits per pixel").arg(compression).arg(bitCount);
    if (bitCount <= 8) {
        // A zero colours-used count means the full palette of the depth, so 8 bits gives 256
        // entries. With a 40-byte header and 4-byte entries, 14 + 40 + 1024 = 1078 bytes must
        // exist.
        const quint64 colours = paletteUsed ? paletteUsed : (1u << bitCount);
        if (colours > (1u << bitCount))
            return QStringLiteral("a palette of %1 colours").arg(colours);
        if (quint64(FileHeaderSize) + infoSize + colours * quint64(paletteEntrySize) > quint64(data.size()))
            return QStringLiteral("the file ends inside its palette");
    }
    // The pixel data must start after both headers and at least one byte before the end of the
    // file.
    if (pixelOffset < quint32(FileHeaderSize) + infoSize || pixelOffset >= quint64(data.size()))
        return QStringLiteral("the pixel data lies outside the file");
    // Run-length data has no fixed size, so only uncompressed and bitfield pictures get the full
    // extent check.
    if (compression != Rle8 && compression != Rle4) {
        // Rows are padded to 4 bytes: width 3 at 24 bits is (72 + 31) / 32 = 3 words, 12 bytes, so
        // height 2 needs 24 bytes after pixelOffset.
        const quint64 stride = ((quint64(width) * bitCount + 31) / 32) * 4;
        if (pixelOffset + stride * quint64(height) > quint64(data.size()))
            return QStringLiteral("the file is truncated");
    }
    return {};
}

} // namespace

QImage Decode(const QByteArray& data, const QString& what)
{
    const QString problem = check(data);
    if (!problem.isEmpty())
        throw Exception(QStringLiteral("%1 is not a valid bitmap: %2").arg(what, problem));
    // The headers fit the data: Qt's own bitmap decoder does the pixels.
    QImage image;
    // Even with valid headers, Qt may still reject the pixel bytes, and that case gets its own
    // reason.
    if (!image.loadFromData(data, "BMP") || image.isNull())
        throw Exception(QStringLiteral("%1 is not a valid bitmap: its pixel data is damaged").arg(what));
    return image;
}

} // namespace BmpReader
