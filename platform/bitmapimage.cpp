/*
 * Copies pixels row by row between a TBitmap's 32-bit rows and a QImage in Format_RGB32. Loading a
 * file decodes its bytes with BmpReader and converts the resulting image.
 */
#include "bitmapimage.h"

#include "bmpreader.h"
#include "picture.h"

QImage ImageFromBitmap(const TBitmap& bitmap)
{
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint32_t* source = bitmap.ScanLine(y);
        // Format_RGB32 stores an opaque top byte of 0xFF, and the colour comes from the bitmap's
        // low 24 bits.
        for (int x = 0; x < bitmap.Width(); ++x)
            row[x] = 0xFF000000u | source[x];
    }
    return image;
}

TBitmap BitmapFromImage(const QImage& image)
{
    TBitmap bitmap(image.width(), image.height());
    // The depth is checked before conversion, because the converted image always has 32 bits per
    // pixel.
    bitmap.SetMonochrome(image.depth() == 1);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint32_t* target = bitmap.ScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            target[x] = row[x] & 0x00FFFFFFu;
    }
    return bitmap;
}

TBitmap LoadBitmapFromFile(const QString& fileName)
{
    return BitmapFromImage(BmpReader::Decode(ReadPictureFile(fileName), QStringLiteral("\"%1\"").arg(fileName)));
}
