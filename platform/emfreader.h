#pragma once
// Enhanced metafiles (.emf): libuemf checks every record, and the records are drawn with
// QPainter at the metafile's own size, its frame at 96 pixels per inch, on a transparent
// picture. Drawn: the mapping modes, window and viewport, world transforms, saved states,
// pens, brushes and fonts (stock objects too), lines, rectangles, ellipses, arcs, polygons,
// poly-polygons, Bézier curves, paths, text and device-independent bitmaps. Records of other
// kinds (clipping, raster operations other than copying, palettes, gradients) are skipped.
// Drawing is weighed as it goes, and a metafile that asks for much more of it than a large
// picture needs is refused.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace EmfReader {

// Throws Exception with "<what> is not a valid metafile: <reason>".
QImage Decode(const QByteArray& data, const QString& what);

} // namespace EmfReader
