#pragma once
// The server window's pictures: the numbered bitmap lists its image controls draw from,
// the window background with its shape, and the indicator frame. They are built into
// the program; resources/server/ holds their sources and the renderer.
#include <QHash>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QVector>

// Bitmaps numbered from 0. A number without a picture (or out of range) gives a null
// image, which an image control simply does not draw.
class TBitmapList {
public:
    // Loads the pictures "<prefix>NN.png" (NN the number, two digits) that exist.
    TBitmapList(const QString& prefix, int count);
    int Count() const { return static_cast<int>(bitmaps_.size()); }
    const QImage& Bitmap(int index) const;

private:
    QVector<QImage> bitmaps_;
};

namespace ServerArtwork {

// The buttons, frames and check images: 77 numbers, of which only some have pictures.
const TBitmapList& Buttons();
// The display-type previews: number n shows display type n; number 0 is not shown.
const TBitmapList& Displays();

// The 802 x 602 background painted at the window's top-left corner.
const QImage& WindowBackground();
// The same size: opaque where the window keeps its pixels.
const QImage& WindowMask();
// The 125 x 24 bitmap the listener indicator's frame is filled with.
const QImage& IndicatorFrame();

// One band of the window's shape: rows [top, bottom) keep columns [left, right).
struct RegionBand {
    int top, bottom, left, right;
};
// The window's shape: an 800 x 600 rectangle from (1, 1) with its corners cut in steps.
const QVector<RegionBand>& WindowRegionBands();
QRegion WindowRegion();

} // namespace ServerArtwork
