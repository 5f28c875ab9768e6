#pragma once
// Windows metafiles (.wmf), drawn by libwmf at the metafile's own size: a placeable
// metafile by the frame and the units per inch of its header (at 96 pixels per inch), any
// other by the extent of what it draws, one logical unit to the pixel. The records are
// walked here first, so that a damaged or truncated file is reported before it is played;
// ellipses, pies and chords go to libwmf as polygons, since its drawing leaves them unfilled.
// A file that libwmf has not drawn within DrawingLimit is refused.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>

namespace WmfReader {

// Draws the metafile on white. Throws Exception with "<what> is not a valid metafile:
// <reason>".
QImage Decode(const QByteArray& data, const QString& what);

// libwmf draws in a process of its own, which gets this long for a file: one it has not
// drawn by then counts as damaged, so that no metafile holds the program much longer.
inline constexpr std::chrono::milliseconds DrawingLimit{4000};

// What that process runs: the metafile's bytes to the PNG of its picture. For the tests,
// which put a step of their own in place of libwmf's drawing; nullptr puts libwmf's back.
using DrawingStep = QByteArray (*)(const QByteArray& data);
void ReplaceDrawingStep(DrawingStep step);

} // namespace WmfReader
