/*
 * Supplies the server window's pictures from Qt resources, each loaded once on first use and then
 * kept in function-local statics for the rest of the run. Numbered lists are filled in the
 * TBitmapList constructor, while single pictures are cached by file name. The window's shape is
 * built as a union of the rectangles in the band table.
 */
#include "ServerArtwork.h"

TBitmapList::TBitmapList(const QString& prefix, int count)
{
    bitmaps_.resize(count);
    for (int i = 0; i < count; ++i)
        bitmaps_[i] = QImage(prefix + QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0')));
}

const QImage& TBitmapList::Bitmap(int index) const
{
    static const QImage none;
    // An index out of range returns a shared static null image, so the caller always gets a valid
    // reference.
    return index >= 0 && index < Count() ? bitmaps_[index] : none;
}

namespace ServerArtwork {

namespace {
const QImage& picture(const char* name)
{
    // Loaded once, at first use, for the life of the program.
    static QHash<QString, QImage> loaded;
    const QString key = QString::fromLatin1(name);
    auto it = loaded.find(key);
    if (it == loaded.end())
        it = loaded.insert(key, QImage(QStringLiteral(":/server/images/") + key));
    return *it;
}
} // namespace

const TBitmapList& Buttons()
{
    static const TBitmapList list(QStringLiteral(":/server/images/btn_"), 77);
    return list;
}

const TBitmapList& Displays()
{
    static const TBitmapList list(QStringLiteral(":/server/images/display_"), 9);
    return list;
}

const QImage& WindowBackground() { return picture("window.png"); }
const QImage& WindowMask() { return picture("window_mask.png"); }
const QImage& IndicatorFrame() { return picture("indicator_frame.png"); }

const QVector<RegionBand>& WindowRegionBands()
{
    static const QVector<RegionBand> bands = {
        {1, 2, 6, 796},     {2, 3, 4, 798},     {3, 4, 3, 799},     {4, 6, 2, 800},     {6, 596, 1, 801},
        {596, 598, 2, 800}, {598, 599, 3, 799}, {599, 600, 4, 798}, {600, 601, 6, 796},
    };
    return bands;
}

QRegion WindowRegion()
{
    QRegion region;
    for (const RegionBand& b : WindowRegionBands())
        region += QRect(b.left, b.top, b.right - b.left, b.bottom - b.top);
    return region;
}

} // namespace ServerArtwork
