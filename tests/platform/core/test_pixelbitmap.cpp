// The pixel bitmaps' drawing rules: pattern anchoring, copies and clipping, raster
// operations, transparent draws, frames, ellipses and wedges.
#include "coded_bitmap.h"
#include "pixelbitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TBitmap filled(int w, int h, TColor c)
{
    TBitmap b(w, h);
    b.FillRect({0, 0, w, h}, c);
    return b;
}

::testing::AssertionResult pixelsAre(const TBitmap& actual, const std::function<TColor(int, int)>& expected)
{
    // Every differing pixel is counted, but only the first six coordinates go into the report.
    // `++wrong <= 6` increments on each mismatch before the cap is checked, so a wholly wrong
    // bitmap still yields a short message with the full count.
    int wrong = 0;
    std::string report;
    for (int y = 0; y < actual.Height(); ++y)
        for (int x = 0; x < actual.Width(); ++x)
            if (actual.Pixel(x, y) != expected(x, y) && ++wrong <= 6)
                report += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    if (!wrong)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << report;
}

// The test is half-open, because Right and Bottom are exclusive: {1, 1, 5, 5} holds x and y from 1
// to 4. A rect with Right <= Left or Bottom <= Top holds nothing.
bool in(int x, int y, const TRect& r) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// Pixels as rows of characters: '#' for the colour, '.' for anything else.
std::string picture(const TBitmap& b, TColor c)
{
    std::string s;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x)
            s += b.Pixel(x, y) == c ? '#' : '.';
        // Each row ends in a newline, so a 6×5 bitmap gives five rows of seven characters,
        // matching the expected literals.
        s += '\n';
    }
    return s;
}

TEST(PixelBitmap, NewAndResizedBitmaps)
{
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    // Width alone leaves the bitmap empty. Only after a positive height is also set does Empty
    // report false.
    b.SetWidth(3);
    EXPECT_TRUE(b.Empty());
    b.SetHeight(2);
    EXPECT_FALSE(b.Empty());
    // Pixels of a freshly sized bitmap start black.
    EXPECT_TRUE(pixelsAre(b, [](int, int) { return clBlack; }));
    b.FillRect({0, 0, 3, 2}, 0x123456);
    b.SetSize(4, 3); // kept where it stays inside, black where it is new
    EXPECT_TRUE(pixelsAre(b, [](int x, int y) { return x < 3 && y < 2 ? 0x123456 : clBlack; }));
    // A negative width empties the bitmap, and Width then reads 0 rather than -4.
    b.SetSize(-4, 3);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
}

TEST(PixelBitmap, PatternFillsAreAnchoredAtTheTargetsOrigin)
{
    const TBitmap pattern = codedBitmap(4, 3);
    // Each expectation takes coded(x % 4, y % 3) from the target's own coordinates, not from the
    // rect's corner. So in {3, 2, 11, 9}, pixel (3, 2) must hold coded(3, 2), not coded(0, 0). The
    // list also covers a rect partly off the top-left, one running past the bottom-right, a
    // zero-width {5, 5, 5, 9} and an inverted {6, 2, 4, 8}. `in` treats the last two as holding no
    // pixel, so they must paint nothing.
    const TRect rects[] = {{3, 2, 11, 9}, {0, 0, 12, 10}, {-5, -2, 4, 3}, {7, 6, 30, 40}, {5, 5, 5, 9}, {6, 2, 4, 8}};
    for (const TRect& r : rects) {
        TBitmap b = filled(12, 10, 0x010101);
        b.FillRect(r, TBrush::Pattern(pattern));
        EXPECT_TRUE(pixelsAre(b, [&](int x, int y) { return in(x, y, r) ? coded(x % 4, y % 3) : 0x010101; }))
            << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    }
    TBitmap b = filled(5, 5, 0x010101);
    b.FillRect({0, 0, 5, 5}, TBrush::Pattern(TBitmap())); // an empty pattern paints nothing
    EXPECT_TRUE(pixelsAre(b, [](int, int) { return 0x010101; }));
}

TEST(PixelBitmap, CopiesAreClippedToTargetAndSource)
{
    const TBitmap source = codedBitmap(6, 5);
    struct Case {
        TRect dest, from;
    } cases[] = {
        {{0, 0, 6, 5}, {0, 0, 6, 5}},   {{2, 1, 5, 4}, {1, 1, 4, 4}},
        {{-2, -1, 4, 4}, {0, 0, 6, 5}}, // off the target's top-left
        {{5, 6, 11, 11}, {0, 0, 6, 5}}, // off its bottom-right
        {{0, 0, 6, 5}, {-2, -1, 4, 4}}, // partly outside the source: those target pixels stay
        {{0, 0, 6, 5}, {3, 2, 9, 7}},
    };
    for (const Case& c : cases) {
        TBitmap b = filled(8, 8, 0x010101);
        b.CopyRect(c.dest, source, c.from);
        EXPECT_TRUE(pixelsAre(b,
                              [&](int x, int y) {
                                  // A target pixel reads the source pixel offset by the difference
                                  // between the two rects' top-left corners. For dest {2, 1, 5, 4}
                                  // from {1, 1, 4, 4}, target (2, 1) reads source (1, 1). For dest
                                  // {-2, -1, 4, 4}, target (0, 0) reads source (2, 1).
                                  const int sx = x - c.dest.Left + c.from.Left, sy = y - c.dest.Top + c.from.Top;
                                  // A pixel is copied only when it lies in dest and its source
                                  // pixel lies inside the 6×5 source. Every other pixel keeps the
                                  // background.
                                  if (in(x, y, c.dest) && in(sx, sy, {0, 0, 6, 5}))
                                      return coded(sx, sy);
                                  return TColor(0x010101);
                              }))
            << c.dest.Left << "," << c.dest.Top << " from " << c.from.Left << "," << c.from.Top;
    }
}

TEST(PixelBitmap, RasterOperations)
{
    const TBitmap source = codedBitmap(4, 4);
    TBitmap b = filled(6, 6, 0x0F0F0F);
    // The 4×4 source lands on target pixels 1 to 4 in each direction, each XORed with the 0x0F0F0F
    // background.
    b.Draw(1, 1, source, cmSrcInvert);
    EXPECT_TRUE(pixelsAre(b, [&](int x, int y) {
        return in(x, y, {1, 1, 5, 5}) ? TColor(coded(x - 1, y - 1) ^ 0x0F0F0F) : TColor(0x0F0F0F);
    }));
    b.Draw(1, 1, source, cmSrcInvert); // XOR twice gives the target back
    EXPECT_TRUE(pixelsAre(b, [](int, int) { return 0x0F0F0F; }));
    // cmBlackness ignores the source, so a self-copy merely blackens the rect. The rect is clipped
    // to the 6×6 target, which leaves columns 2 to 5 of rows 3 to 5.
    b.CopyRect({2, 3, 9, 9}, b, {2, 3, 9, 9}, cmBlackness);
    EXPECT_TRUE(pixelsAre(b, [](int x, int y) { return x >= 2 && y >= 3 ? clBlack : 0x0F0F0F; }));
}

TEST(PixelBitmap, TransparentDrawsAreKeyedOnTheBottomLeftPixel)
{
    TBitmap source = codedBitmap(3, 4);
    const TColor key = 0x00FF00;
    // The bottom-left pixel (0, 3) of the 3×4 source sets the key. Every pixel equal to it is
    // skipped, including (2, 0). White at (1, 1) is drawn like any other colour.
    source.SetPixel(0, 3, key);
    source.SetPixel(2, 0, key);
    source.SetPixel(1, 1, 0xFFFFFF);
    TBitmap b = filled(6, 6, 0x101010);
    // At (2, 3) the source would cover target rows 3 to 6. The target has only six rows, so source
    // row 3 is clipped away, yet the key still comes from its pixel.
    b.DrawTransparent(2, 3, source); // partly beyond the bottom edge
    EXPECT_TRUE(pixelsAre(b, [&](int x, int y) {
        if (!in(x, y, {2, 3, 5, 7}))
            return TColor(0x101010);
        const TColor p = source.Pixel(x - 2, y - 3);
        return p == key ? TColor(0x101010) : p;
    }));
    // A one-bit bitmap's transparent colour is white, whatever its bottom-left pixel.
    source.SetMonochrome(true);
    EXPECT_EQ(source.TransparentColor(), clWhite);
    TBitmap m = filled(6, 6, 0x101010);
    m.DrawTransparent(0, 0, source);
    EXPECT_TRUE(pixelsAre(m, [&](int x, int y) {
        const TColor p = source.Pixel(x, y);
        // The expectation reads the source's pixels after SetMonochrome, so it holds whatever the
        // conversion left. Only pixels equal to white are skipped.
        return !in(x, y, {0, 0, 3, 4}) || p == clWhite ? TColor(0x101010) : p;
    }));
}

TEST(PixelBitmap, FrameRectAndBrushCopy)
{
    TBitmap b = filled(6, 5, 0x101010);
    b.FrameRect({1, 1, 5, 5}, 0x0000FF);
    // The frame is one pixel wide and lies inside the rect. For {1, 1, 5, 5} it runs along columns
    // 1 and 4 and rows 1 and 4, because Right and Bottom are exclusive.
    EXPECT_EQ(picture(b, 0x0000FF), "......\n.####.\n.#..#.\n.#..#.\n.####.\n");

    TBitmap source = codedBitmap(4, 4);
    source.SetPixel(1, 2, 0x777777);
    source.SetPixel(3, 3, 0x777777);
    TBitmap t = filled(5, 5, 0x101010);
    // Source and target rects coincide, so the expectation can read source.Pixel(x, y) directly.
    // Both marked pixels, (1, 2) and (3, 3), lie inside {1, 1, 4, 4} and are drawn as 0xABCDEF.
    t.BrushCopy({1, 1, 4, 4}, source, {1, 1, 4, 4}, 0x777777, 0xABCDEF);
    EXPECT_TRUE(pixelsAre(t, [&](int x, int y) {
        if (!in(x, y, {1, 1, 4, 4}))
            return TColor(0x101010);
        return source.Pixel(x, y) == 0x777777 ? TColor(0xABCDEF) : source.Pixel(x, y);
    }));
}

TEST(PixelBitmap, EllipseIsInscribedInTheBoxRightAndBottomExclusive)
{
    TBitmap b = filled(8, 7, clBlack);
    // The 4×4 box covers pixels 1 to 4 in each direction. The shape fills exactly those columns
    // and rows, with one pixel cut from each corner.
    b.Ellipse({1, 1, 5, 5}, TBrush::Solid(0x0000FF));
    EXPECT_EQ(picture(b, 0x0000FF), "........\n..##....\n.####...\n.####...\n..##....\n........\n........\n");

    TBitmap wide = filled(12, 8, clBlack);
    // The third argument colours a one-pixel outline, and the fill paints only the interior. The
    // two pictures therefore never mark the same pixel. Row 7 lies outside the 7-row box and stays
    // unmarked in both.
    wide.Ellipse({0, 0, 12, 7}, TBrush::Solid(0xFFFFFF), 0x0000FF);
    EXPECT_EQ(picture(wide, 0x0000FF) + picture(wide, 0xFFFFFF), "...######...\n"
                                                                 ".##......##.\n"
                                                                 "#..........#\n"
                                                                 "#..........#\n"
                                                                 "#..........#\n"
                                                                 ".##......##.\n"
                                                                 "...######...\n"
                                                                 "............\n"
                                                                 "............\n"
                                                                 "...######...\n"
                                                                 ".##########.\n"
                                                                 ".##########.\n"
                                                                 ".##########.\n"
                                                                 "...######...\n"
                                                                 "............\n"
                                                                 "............\n");
}

TEST(PixelBitmap, PieWedgesRunCounterclockwiseFromTheFirstRay)
{
    // The expected pictures split the 8×8 box into 4-pixel halves, for example columns 4 to 7 for
    // the right half. In the 9×9 box, column and row 4 belong to the wedges on both sides.
    const TRect even{0, 0, 8, 8}, odd{0, 0, 9, 9};
    struct Case {
        const char* name;
        TRect box;
        TPoint start, end;
        const char* expected;
    } cases[] = {
        {"twelve to three, clockwise",
         even,
         {8, 4},
         {4, 0},
         "....##..\n....###.\n....####\n....####\n........\n........\n........\n........\n"},
        {"right half",
         even,
         {4, 8},
         {4, 0},
         "....##..\n....###.\n....####\n....####\n....####\n....####\n....###.\n....##..\n"},
        {"all but the top-left quarter",
         even,
         {0, 4},
         {4, 0},
         "....##..\n....###.\n....####\n....####\n########\n########\n.######.\n..####..\n"},
        {"one ray twice: the whole ellipse",
         even,
         {4, 0},
         {5, -7},
         "..####..\n.######.\n########\n########\n########\n########\n.######.\n..####..\n"},
        // The rays of an odd box run through the centres of the middle row and column: the
        // pixels on the first ray belong to the wedge as those on the second do.
        {"odd box, twelve to three",
         odd,
         {8, 4},
         {4, 0},
         "....###..\n....####.\n....#####\n....#####\n....#####\n.........\n.........\n.........\n.........\n"},
        {"odd box, right half",
         odd,
         {4, 8},
         {4, 0},
         "....###..\n....####.\n....#####\n....#####\n....#####\n....#####\n....#####\n....####.\n....###..\n"},
        // A ray to a corner pixel runs along the diagonal through the pixels' centres: the
        // pixels on it belong to the wedge, on the first ray as on the second.
        {"odd box, top-right corner to top-left corner",
         odd,
         {8, 0},
         {0, 0},
         "..#####..\n.#######.\n..#####..\n...###...\n....#....\n.........\n.........\n.........\n.........\n"},
    };
    for (const Case& c : cases) {
        // The target is exactly the box's size, so the picture shows the whole ellipse and nothing
        // else.
        TBitmap b = filled(c.box.Right, c.box.Bottom, clBlack);
        b.Pie(c.box, c.start, c.end, TBrush::Solid(0x00FF00));
        // The wedge runs counterclockwise from the ray toward start to the ray toward end. Start
        // (8, 4) with end (4, 0) therefore sweeps the top-right quarter, and start (0, 4) sweeps
        // three quarters.
        EXPECT_EQ(picture(b, 0x00FF00), c.expected) << c.name;
    }
    // A pattern fills the wedge anchored at the target's origin.
    const TBitmap pattern = codedBitmap(3, 2);
    TBitmap b = filled(8, 8, clBlack);
    // Pixel (4, 4) must hold coded(4 % 3, 4 % 2), which is coded(1, 0), so the pattern is anchored
    // at the target's origin. Corner (0, 0) lies outside the ellipse and stays black.
    b.Pie(even, {4, 0}, {4, 0}, TBrush::Pattern(pattern));
    EXPECT_EQ(b.Pixel(4, 4), coded(1, 0));
    EXPECT_EQ(b.Pixel(0, 0), clBlack);
}

} // namespace
