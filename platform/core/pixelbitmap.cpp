/*
 * Draws into TBitmap's pixel rows, which store each pixel as 0x00RRGGBB; rgbOf converts every
 * TColor on the way in. Each drawing call clips to the bitmap, and rectangles are half-open.
 * Brushes are either solid or a pattern anchored at the bitmap's origin, so adjacent fills line
 * up. Ellipses and pies test each pixel centre in doubled integer coordinates, pies adding a wedge
 * test by cross products. A copy from a bitmap into itself goes through a temporary copy.
 */
#include "pixelbitmap.h"

#include <algorithm>
#include <cstring>

namespace {

// The ellipse test multiplies four coordinate-sized factors, so it works in 128-bit integers.
__extension__ typedef __int128 Wide;

std::uint32_t rgbOf(TColor color) { return RgbFromColor(ColorToRGB(color)); }

// The pixels of a brush, row by row: a solid colour or the anchored pattern.
class BrushPixels {
public:
    // The solid colour is converted only when there is no pattern.
    explicit BrushPixels(const TBrush& brush) : pattern_(brush.Bitmap), solid_(brush.Bitmap ? 0 : rgbOf(brush.Color)) {}
    bool PaintsNothing() const { return pattern_ && pattern_->Empty(); }
    std::uint32_t At(int x, int y) const
    {
        if (!pattern_)
            return solid_;
        // Pattern indices are target coordinates modulo the pattern size, which anchors the
        // pattern at the bitmap's origin; callers pass clipped, non-negative coordinates.
        return pattern_->ScanLine(y % pattern_->Height())[x % pattern_->Width()];
    }

private:
    const TBitmap* pattern_;
    std::uint32_t solid_;
};

// Doubled coordinates: pixel centres and box centres are then whole numbers.
struct Ellipse2 {
    std::int64_t cx, cy, a, b; // centre and the two axes, all doubled
    // Box {0,0,4,2} gives cx=4 and cy=2 (a centre at (2,1)), and a=4 and b=2: the doubled
    // semi-axes.
    explicit Ellipse2(const TRect& box)
        : cx(std::int64_t(box.Left) + box.Right), cy(std::int64_t(box.Top) + box.Bottom),
          a(std::int64_t(box.Right) - box.Left), b(std::int64_t(box.Bottom) - box.Top)
    {}
    bool Contains(int x, int y) const
    {
        // dx and dy are the doubled distances from the centre to the pixel's centre.
        const Wide dx = 2 * std::int64_t(x) + 1 - cx;
        const Wide dy = 2 * std::int64_t(y) + 1 - cy;
        const Wide a2 = Wide(a) * a, b2 = Wide(b) * b;
        // This is (dx/a)² + (dy/b)² ≤ 1 without division. Pixel (0,0) in box {0,0,4,2} gives 9·4 +
        // 1·16 = 52 ≤ 64, so it is inside.
        return dx * dx * b2 + dy * dy * a2 <= a2 * b2;
    }
};

struct Vec {
    // With y flipped, cross(p, q) > 0 means q lies counterclockwise of p as seen on the screen.
    std::int64_t x, y; // y upwards, so that counterclockwise on the screen is positive
};
std::int64_t cross(Vec p, Vec q) { return p.x * q.y - p.y * q.x; }
std::int64_t dot(Vec p, Vec q) { return p.x * q.x + p.y * q.y; }

} // namespace

TRect InflateRect(TRect rect, int dx, int dy)
{
    return {rect.Left - dx, rect.Top - dy, rect.Right + dx, rect.Bottom + dy};
}

// Negative sizes become 0, and the same size leaves the pixels untouched. Otherwise a black buffer
// is filled with the overlapping top-left part: 4x3 resized to 2x5 keeps a 2x3 block.
void TBitmap::SetSize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == width_ && height == height_)
        return;
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height), 0);
    const int keepWidth = std::min(width, width_), keepHeight = std::min(height, height_);
    for (int y = 0; y < keepHeight; ++y)
        std::copy_n(ScanLine(y), keepWidth, pixels.data() + std::size_t(y) * std::size_t(width));
    pixels_.swap(pixels);
    width_ = width;
    height_ = height;
}

TColor TBitmap::TransparentColor() const
{
    // A monochrome bitmap always treats white as transparent.
    if (monochrome_)
        return clWhite;
    // Otherwise the bottom-left pixel sets the transparent colour; an empty bitmap yields clBlack
    // from Pixel's range check.
    return Pixel(0, height_ - 1);
}

TColor TBitmap::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return clBlack;
    return ColorFromRgb(ScanLine(y)[x]);
}

void TBitmap::SetPixel(int x, int y, TColor color)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    ScanLine(y)[x] = rgbOf(color);
}

// The result can be empty or inverted; callers check IsEmpty or compare the bounds before looping.
TRect TBitmap::clip(const TRect& rect) const
{
    return {std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, width_),
            std::min(rect.Bottom, height_)};
}

void TBitmap::FillRect(const TRect& rect, const TBrush& brush)
{
    const TRect r = clip(rect);
    if (r.IsEmpty())
        return;
    const std::size_t length = std::size_t(r.Width());
    if (!brush.Bitmap) {
        const std::uint32_t c = rgbOf(brush.Color);
        for (int y = r.Top; y < r.Bottom; ++y)
            std::fill_n(ScanLine(y) + r.Left, length, c);
        return;
    }
    // An empty pattern paints nothing.
    const TBitmap& pattern = *brush.Bitmap;
    if (pattern.Empty())
        return;
    const int pw = pattern.Width(), ph = pattern.Height();
    for (int y = r.Top; y < r.Bottom; ++y) {
        std::uint32_t* row = ScanLine(y) + r.Left;
        // Rows repeat with the pattern's height, so the first ph rows of the rectangle are built
        // from the pattern and each later row copies the row ph above it.
        if (y - r.Top >= ph) { // rows repeat with the pattern's height
            std::memcpy(row, ScanLine(y - ph) + r.Left, length * sizeof(std::uint32_t));
            continue;
        }
        // The pattern row and column come from absolute coordinates, y % ph and (Left + i) % pw,
        // not from offsets within the rectangle.
        const std::uint32_t* source = pattern.ScanLine(y % ph);
        const std::size_t first = std::min<std::size_t>(std::size_t(pw), length);
        for (std::size_t i = 0; i < first; ++i)
            row[i] = source[(std::size_t(r.Left) + i) % std::size_t(pw)];
        // The row is periodic with the pattern's width: double the written part.
        for (std::size_t done = first; done < length;) {
            // Each copy doubles the written prefix, and done stays a multiple of pw until the
            // final part. With pw=3 and length=10, the steps are 3, then 6, then 10. Because chunk
            // ≤ done, the source and destination of memcpy never overlap.
            const std::size_t chunk = std::min(done, length - done);
            std::memcpy(row + done, row, chunk * sizeof(std::uint32_t));
            done += chunk;
        }
    }
}

void TBitmap::CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect, TCopyMode mode)
{
    // Blackness fills the destination with black and ignores the source.
    if (mode == cmBlackness) {
        FillRect(dest, clBlack);
        return;
    }
    // A temporary copy keeps overlapping rows from being read after they have been overwritten.
    if (&source == this) {
        const TBitmap copy(source);
        CopyRect(dest, copy, sourceRect, mode);
        return;
    }
    // The size comes from dest; sourceRect supplies only its top-left corner, as an offset.
    const int shiftX = sourceRect.Left - dest.Left, shiftY = sourceRect.Top - dest.Top;
    // The copied span is where dest, this bitmap and the shifted source overlap: dest
    // {10,10,20,20} from a 5x5 source at {0,0,..} stops at x1 = 5 + 10 = 15.
    const int x0 = std::max({dest.Left, 0, -shiftX});
    const int x1 = std::min({dest.Right, width_, source.width_ - shiftX});
    const int y0 = std::max({dest.Top, 0, -shiftY});
    const int y1 = std::min({dest.Bottom, height_, source.height_ - shiftY});
    if (x1 <= x0 || y1 <= y0)
        return;
    const std::size_t length = std::size_t(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* d = ScanLine(y) + x0;
        const std::uint32_t* s = source.ScanLine(y + shiftY) + (x0 + shiftX);
        // Source-invert XORs the pixels; any other mode copies them.
        if (mode == cmSrcInvert) {
            for (std::size_t i = 0; i < length; ++i)
                d[i] ^= s[i];
        } else {
            std::memcpy(d, s, length * sizeof(std::uint32_t));
        }
    }
}

void TBitmap::Draw(int x, int y, const TBitmap& source, TCopyMode mode)
{
    // Copies the whole source with its top-left corner at (x, y).
    CopyRect({x, y, x + source.width_, y + source.height_}, source, {0, 0, source.width_, source.height_}, mode);
}

void TBitmap::DrawTransparent(int x, int y, const TBitmap& source)
{
    if (source.Empty())
        return;
    // Pixels equal to the source's transparent colour are skipped; every other pixel is copied.
    const std::uint32_t key = RgbFromColor(source.TransparentColor());
    const TRect r = clip({x, y, x + source.width_, y + source.height_});
    for (int ty = r.Top; ty < r.Bottom; ++ty) {
        std::uint32_t* d = ScanLine(ty);
        const std::uint32_t* s = source.ScanLine(ty - y);
        for (int tx = r.Left; tx < r.Right; ++tx)
            if (s[tx - x] != key)
                d[tx] = s[tx - x];
    }
}

void TBitmap::FrameRect(const TRect& rect, TColor color)
{
    // The four one-pixel edges are filled through FillRect, which clips them; the corners are
    // painted twice.
    if (rect.IsEmpty())
        return;
    FillRect({rect.Left, rect.Top, rect.Right, rect.Top + 1}, color);
    FillRect({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, color);
    FillRect({rect.Left, rect.Top, rect.Left + 1, rect.Bottom}, color);
    FillRect({rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, color);
}

void TBitmap::BrushCopy(const TRect& dest, const TBitmap& source, const TRect& sourceRect, TColor keyColor,
                        TColor brushColor)
{
    if (&source == this) {
        const TBitmap copy(source);
        BrushCopy(dest, copy, sourceRect, keyColor, brushColor);
        return;
    }
    const TBitmap& copy = source;
    // Copies source pixels, replacing each one that equals keyColor with brushColor; the span is
    // computed as in CopyRect, and an empty overlap leaves the loops without a pass.
    const std::uint32_t key = rgbOf(keyColor), brush = rgbOf(brushColor);
    const int shiftX = sourceRect.Left - dest.Left, shiftY = sourceRect.Top - dest.Top;
    const int x0 = std::max({dest.Left, 0, -shiftX});
    const int x1 = std::min({dest.Right, width_, copy.width_ - shiftX});
    const int y0 = std::max({dest.Top, 0, -shiftY});
    const int y1 = std::min({dest.Bottom, height_, copy.height_ - shiftY});
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* d = ScanLine(y);
        const std::uint32_t* s = copy.ScanLine(y + shiftY);
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = s[x + shiftX];
            d[x] = p == key ? brush : p;
        }
    }
}

void TBitmap::Ellipse(const TRect& box, const TBrush& brush) { ellipse(box, brush, nullptr); }

void TBitmap::Ellipse(const TRect& box, const TBrush& brush, TColor pen) { ellipse(box, brush, &pen); }

void TBitmap::ellipse(const TRect& box, const TBrush& brush, const TColor* pen)
{
    if (box.IsEmpty())
        return;
    const Ellipse2 e(box);
    const BrushPixels fill(brush);
    const std::uint32_t penRgb = pen ? rgbOf(*pen) : 0;
    const TRect r = clip(box);
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            if (!e.Contains(x, y))
                continue;
            // With a pen, an inside pixel that has a 4-neighbour outside the ellipse becomes the
            // one-pixel outline, which lies within the box. A brush with an empty pattern still
            // gets its outline.
            const bool rim =
                pen
                && (!e.Contains(x - 1, y) || !e.Contains(x + 1, y) || !e.Contains(x, y - 1) || !e.Contains(x, y + 1));
            if (rim)
                ScanLine(y)[x] = penRgb;
            else if (!fill.PaintsNothing())
                ScanLine(y)[x] = fill.At(x, y);
        }
}

// Fills the part of the ellipse that runs counterclockwise (as seen on the screen) from the ray
// through start to the ray through end. There is no outline, and an empty pattern paints nothing.
void TBitmap::Pie(const TRect& box, TPoint start, TPoint end, const TBrush& brush)
{
    const BrushPixels fill(brush);
    if (box.IsEmpty() || fill.PaintsNothing())
        return;
    const Ellipse2 e(box);
    // A point names a pixel, as the box's edges do: its ray runs through the pixel's centre,
    // so that in a box of odd size the rays to the middle of a side follow a pixel row or
    // column exactly.
    const auto ray = [&e](TPoint p) { return Vec{2 * std::int64_t(p.X) + 1 - e.cx, e.cy - 2 * std::int64_t(p.Y) - 1}; };
    // Box {0,0,5,5} has its doubled centre at (5,5). Start (4,2) gives a = (4,0), pointing right,
    // and end (2,0) gives b = (0,4), pointing up, so ab = 16 and the filled wedge is the
    // upper-right quarter.
    const Vec a = ray(start), b = ray(end);
    // A ray of length zero (a point at the centre's pixel) or two rays in the same direction
    // select the whole ellipse.
    const bool whole = (a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0) || (cross(a, b) == 0 && dot(a, b) > 0);
    const std::int64_t ab = cross(a, b);
    auto inWedge = [&](Vec v) {
        if (whole || (v.x == 0 && v.y == 0))
            return true;
        // For a wedge under 180°, v must lie between a and b.
        if (ab > 0)
            return cross(a, v) >= 0 && cross(v, b) >= 0;
        // For a wedge over 180°, v is rejected only when it lies strictly inside the remaining
        // angle from b to a.
        if (ab < 0)
            return !(cross(b, v) > 0 && cross(v, a) > 0);
        return cross(a, v) >= 0; // opposite rays: half the ellipse
    };
    // The pixel at the centre has a zero vector and is always filled.
    const TRect r = clip(box);
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (e.Contains(x, y) && inWedge({2 * std::int64_t(x) + 1 - e.cx, e.cy - 2 * std::int64_t(y) - 1}))
                ScanLine(y)[x] = fill.At(x, y);
}
