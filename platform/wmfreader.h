#pragma once
// Windows metafiles (.wmf), drawn by libwmf at the metafile's own size: a placeable
// metafile by the frame and the units per inch of its header (at 96 pixels per inch), any
// other by the extent of what it draws, one logical unit to the pixel. The records are
// walked here first, so that a damaged or truncated file is reported before it is played;
// ellipses, pies and chords go to libwmf as polygons, since its drawing leaves them unfilled.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace WmfReader {

// Draws the metafile on white. Throws Exception with "<what> is not a valid metafile:
// <reason>".
QImage Decode(const QByteArray& data, const QString& what);

} // namespace WmfReader
