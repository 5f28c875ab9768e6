#pragma once
// JPEG decoding through libjpeg: baseline and progressive files, colour (YCbCr, RGB),
// greyscale and CMYK/YCCK. Damaged or truncated data is reported, never decoded halfway, and
// so is a file with far more scans than a picture needs.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace JpegReader {

// Decodes the JPEG data. Throws Exception with "<what> is not a valid JPEG image: <reason>"
// on damaged or truncated data.
QImage Decode(const QByteArray& data, const QString& what);

} // namespace JpegReader
