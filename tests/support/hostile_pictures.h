#pragma once
// Pictures that are small as files and costly to show: a few bytes that ask for a great deal
// of drawing or decoding. The loader's tests show that it refuses them, its benchmark how long
// they hold it.
#include <QByteArray>

// An enhanced metafile of side x side pixels that fills `count` ellipses over its whole frame.
QByteArray FullFrameEllipsesEmf(int side, int count);

// An enhanced metafile of side x side pixels that strokes a line of `points` points from
// corner to corner and back with a pen nearly as wide as the frame.
QByteArray WidePenZigzagEmf(int side, int points);

// Its ordinary counterpart, a large drawing: a background over the whole frame and `shapes`
// rectangles and ellipses of a tenth of its side and less on it, in many colours.
QByteArray ManyShapesEmf(int side, int shapes);

// A placeable Windows metafile of side x side pixels that fills `count` rectangles over its
// whole frame.
QByteArray FullFrameRectanglesWmf(int side, int count);

// The JPEG file with its last scan repeated until it has `times` copies of it: every copy is
// decoded again over the whole picture.
QByteArray WithLastScanRepeated(const QByteArray& jpeg, int times);
