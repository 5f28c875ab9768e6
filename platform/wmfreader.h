#pragma once
// Windows metafiles (.wmf), drawn by libwmf at the metafile's own size: a placeable
// metafile by the frame and the units per inch of its header (at 96 pixels per inch), any
// other by the extent of what it draws, one logical unit to the pixel. The records are
// walked here first, so that a damaged or truncated file is reported before it is played;
// ellipses, pies and chords go to libwmf as polygons, since its drawing leaves them unfilled.
// libwmf is old C code that can fault on hostile records: it draws only in the process that
// LoadPictureFromFile starts for a picture, whose limits stop a drawing that would not end.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace WmfReader {

// Draws the metafile on white. Throws Exception with "<what> is not a valid metafile:
// <reason>". libwmf keeps the memory of each drawing (it has no way to free it), which the
// picture reader's process gives back as it ends.
QImage Decode(const QByteArray& data, const QString& what);

// What follows the checks of the records: libwmf's drawing of the metafile. For the tests,
// which put a step of their own in place of it; nullptr puts libwmf's back.
using DrawingStep = QImage (*)(const QByteArray& data);
void ReplaceDrawingStep(DrawingStep step);

} // namespace WmfReader
