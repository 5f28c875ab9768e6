#pragma once
// Pixel bitmaps to and from Qt images, and bitmap files read into pixel bitmaps.
#include "pixelbitmap.h"

#include <QImage>
#include <QString>

// An image of the bitmap's size in QImage::Format_RGB32.
QImage ImageFromBitmap(const TBitmap& bitmap);
// The image's colours (any alpha is dropped); an image of one bit per pixel becomes a
// monochrome bitmap.
TBitmap BitmapFromImage(const QImage& image);
// Reads a Windows bitmap file, whatever its name. Throws Exception naming the file when
// it cannot be read or is no valid bitmap.
TBitmap LoadBitmapFromFile(const QString& fileName);
