#pragma once
// Windows bitmap files (.bmp): the headers are checked here against the data that the
// file holds, so that a damaged or truncated file is reported instead of decoded halfway.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace BmpReader {

// Decodes a bitmap file. Throws Exception with "<what> is not a valid bitmap: <reason>".
QImage Decode(const QByteArray& data, const QString& what);

} // namespace BmpReader
