#pragma once
// Off-screen 32-bit pixel bitmaps with the drawing rules of the Windows graphics device
// interface that the custom-drawn controls rely on:
// - a rectangle (Left, Top, Right, Bottom) covers the columns Left .. Right - 1 and the rows
//   Top .. Bottom - 1, nothing when Right <= Left or Bottom <= Top; all drawing is clipped
//   to the target bitmap;
// - a pattern fill is anchored at the target's origin: pixel (x, y) takes the pattern's
//   pixel (x mod its width, y mod its height), wherever the filled rectangle lies;
// - copies move pixels unchanged, never stretched; a source pixel outside the source bitmap
//   leaves its target pixel as it was;
// - a bitmap drawn transparently leaves the target unchanged wherever its own pixel has its
//   transparent colour: the colour of its bottom-left pixel, white for a one-bit bitmap.
// Pixels are stored as 0x00RRGGBB; the interface speaks Windows colour values ($00BBGGRR).
// A new or enlarged bitmap's new pixels are black.
#include "color.h"

#include <cstdint>
#include <vector>

struct TPoint {
    int X = 0;
    int Y = 0;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
};

// The rectangle grown by dx and dy on each side (shrunk for negative values).
TRect InflateRect(TRect rect, int dx, int dy);

// Raster operations of copies and draws, with their Windows codes.
enum TCopyMode : std::uint32_t {
    cmSrcCopy = 0x00CC0020,   // target := source
    cmSrcInvert = 0x00660046, // target := target XOR source
    cmBlackness = 0x00000042, // target := black, the source is not read
};

class TBitmap;

// What a fill paints with: a solid colour, or a pattern bitmap anchored at the target's
// origin. A pattern that is empty paints nothing.
struct TBrush {
    TColor Color = clWhite;
    const TBitmap* Bitmap = nullptr;

    static TBrush Solid(TColor color) { return {color, nullptr}; }
    static TBrush Pattern(const TBitmap& pattern) { return {clWhite, &pattern}; }
};

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height) { SetSize(width, height); }
    virtual ~TBitmap() = default;
    TBitmap(const TBitmap&) = default;
    TBitmap& operator=(const TBitmap&) = default;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // A bitmap holds no image while either side is 0.
    bool Empty() const { return width_ == 0 || height_ == 0; }
    // Resizing keeps the pixels that stay inside; sizes below zero count as 0.
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    void SetSize(int width, int height);
    // Copies the picture of another bitmap (size, pixels, depth).
    void Assign(const TBitmap& source) { *this = source; }

    // One bit per pixel: two colours, white being the transparent one.
    bool Monochrome() const { return monochrome_; }
    void SetMonochrome(bool on) { monochrome_ = on; }
    TColor TransparentColor() const;

    // Pixel access; outside the bitmap Pixel gives black and SetPixel does nothing.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);
    // Rows as 0x00RRGGBB values.
    const std::uint32_t* ScanLine(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    std::uint32_t* ScanLine(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }

    void FillRect(const TRect& rect, const TBrush& brush);
    void FillRect(const TRect& rect, TColor color) { FillRect(rect, TBrush::Solid(color)); }
    // Copies sourceRect of source into dest (both of dest's size, from sourceRect's top-left)
    // with the raster operation.
    void CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect, TCopyMode mode = cmSrcCopy);
    // Draws source at its own size with its top-left pixel at (x, y).
    void Draw(int x, int y, const TBitmap& source, TCopyMode mode = cmSrcCopy);
    void DrawTransparent(int x, int y, const TBitmap& source);
    // One-pixel outline along the inside of the rectangle.
    void FrameRect(const TRect& rect, TColor color);
    // Copies sourceRect of source into dest, every pixel of keyColor painted brushColor.
    void BrushCopy(const TRect& dest, const TBitmap& source, const TRect& sourceRect, TColor keyColor,
                   TColor brushColor);

    // The ellipse inscribed in the box, right and bottom exclusive: a pixel belongs to it
    // when its centre lies inside or on the ellipse through the box's four side midpoints.
    // With a pen, the ellipse's pixels that touch a pixel outside it (left, right, above
    // or below) take the pen's colour and the others the brush; without one, all take
    // the brush.
    void Ellipse(const TRect& box, const TBrush& brush);
    void Ellipse(const TRect& box, const TBrush& brush, TColor pen);
    // The wedge of that ellipse from the ray through start counterclockwise (as seen on
    // the screen) to the ray through end, both rays from the box's centre through the
    // centres of the pixels start and end, filled with the brush and no outline. A pixel
    // whose centre lies on either ray belongs to the wedge; rays of the same direction give
    // the whole ellipse.
    void Pie(const TRect& box, TPoint start, TPoint end, const TBrush& brush);

private:
    void ellipse(const TRect& box, const TBrush& brush, const TColor* pen);
    TRect clip(const TRect& rect) const;

    int width_ = 0;
    int height_ = 0;
    bool monochrome_ = false;
    std::vector<std::uint32_t> pixels_;
};
