// The gauge's bars by pixels: plain and textured fills, transparency, the splash's own
// gauge, end caps, blocks and the running strip.
#include "gauge_fixtures.h"
#include "qt_application.h"

#include <gtest/gtest.h>

namespace {

constexpr TColor Navy = 0x800000, White = 0xFFFFFF, Black = 0;

// A gauge without text, so that the bar alone shows.
struct BarGauge : TTavGauge {
    BarGauge(int width, int height, TTavGaugeKind kind, TBorderStyle border, int progress)
    {
        resize(width, height);
        SetShowText(false);
        SetKind(kind);
        SetBorderStyle(border);
        SetProgress(progress);
    }
};

TEST(GaugeBars, PlainBarsAtNoneHalfAndFull)
{
    // fill: the filled pixels in control coordinates (the rest of the inside is BackColor).
    struct Case {
        TTavGaugeKind kind;
        TBorderStyle border;
        int width, height, progress;
        TRect fill;
        int filledExtent;
    } cases[] = {
        {tgkHorizontalBar, bsSingle, 150, 20, 0, {}, 0},
        {tgkHorizontalBar, bsSingle, 150, 20, 50, {1, 1, 74, 19}, 74},    // W1 149, 74 pixels less the start
        {tgkHorizontalBar, bsSingle, 150, 20, 100, {1, 1, 149, 19}, 149}, // ends at the rectangle's edge
        {tgkHorizontalBar, bsNone, 150, 20, 0, {}, 0},
        {tgkHorizontalBar, bsNone, 150, 20, 50, {0, 0, 75, 20}, 75},
        {tgkHorizontalBar, bsNone, 150, 20, 100, {0, 0, 150, 20}, 151}, // one beyond, clipped
        {tgkHorizontalBar, bsSingle, 150, 20, 1, {}, 1},                // 1 pixel: right edge at L
        {tgkVerticalBar, bsSingle, 20, 150, 0, {}, 0},
        {tgkVerticalBar, bsSingle, 20, 150, 50, {1, 75, 19, 149}, 74},
        {tgkVerticalBar, bsSingle, 20, 150, 100, {1, 1, 19, 149}, 149},
        {tgkVerticalBar, bsNone, 20, 150, 50, {0, 76, 20, 150}, 75},
        {tgkVerticalBar, bsNone, 20, 150, 100, {0, 0, 20, 150}, 151},
    };
    for (const Case& c : cases) {
        BarGauge g(c.width, c.height, c.kind, c.border, c.progress);
        g.SetBorderColor(0x0000FF);
        g.Paint();
        const bool framed = c.border == bsSingle;
        const TRect in = framed ? TRect{1, 1, c.width - 1, c.height - 1} : TRect{0, 0, c.width, c.height};
        EXPECT_TRUE(pixelsAre(g.Canvas(),
                              [&](int x, int y) {
                                  if (!inside(x, y, in))
                                      return TColor(0x0000FF);
                                  return inside(x, y, c.fill) ? Navy : White;
                              }))
            << "kind " << int(c.kind) << " border " << int(c.border) << " at " << c.progress;
        EXPECT_EQ(g.FilledExtent(), c.filledExtent);
        EXPECT_EQ(g.DrawnExtent(), 0); // only a textured fill counts what it drew
    }
}

// The 32-bit differences of the widest range wrap around, so that the percent can pass 100:
// a horizontal bar then fills its length, a vertical one stops a pixel short of its top.
TEST(GaugeBars, APercentAboveHundred)
{
    for (TTavGaugeKind kind : {tgkHorizontalBar, tgkVerticalBar}) {
        BarGauge g(20, 50, kind, bsNone, 0);
        g.SetMinValue(-2147483647);
        g.SetMaxValue(2147483647);
        g.SetProgress(2147483646);
        ASSERT_EQ(g.CurrentPercent(), 150);
        g.Paint();
        if (kind == tgkHorizontalBar) {
            EXPECT_EQ(g.FilledExtent(), 21);
            EXPECT_TRUE(pixelsAre(g.Canvas(), [](int, int) { return Navy; }));
        } else {
            EXPECT_EQ(g.FilledExtent(), 50);
            EXPECT_TRUE(pixelsAre(g.Canvas(), [](int, int y) { return y == 0 ? White : Navy; }));
        }
    }
}

// Back texture at the origin; the fore texture over it where the bar is filled.
TEST(GaugeBars, TexturesWithBothTransparencyFlags)
{
    const TBitmap back = codedBitmap(5, 4);
    TBitmap fore(3, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 3; ++x)
            fore.SetPixel(x, y, (x + y) % 2 ? TColor(0x0000C0 + y) : PureGreen);
    fore.SetPixel(0, 6, PureGreen); // the bottom-left pixel: its transparent colour
    fore.SetPixel(0, 3, PureGreen); // see-through over the back texture's own key pixel
    const TColor backKey = back.Pixel(0, 3);
    const TColor backColor = 0x336699;
    struct Case {
        bool transparentBack, transparentFore;
        bool backOffAgain; // TransparentBack turned on, then off again
    } cases[] = {
        {false, false, false},
        {true, false, false},
        {false, true, false},
        {true, true, false},
        // Turning it off composes the fore texture over the plain back texture again, its
        // key pixels included.
        {true, true, true},
    };
    for (const Case& c : cases) {
        const bool transparentBack = c.transparentBack && !c.backOffAgain, transparentFore = c.transparentFore;
        BarGauge g(60, 12, tgkHorizontalBar, bsNone, 50);
        g.SetBackColor(backColor);
        g.SetTextureOnBack(back);
        g.SetTextureOnFore(fore);
        g.SetTransparentFore(c.transparentFore);
        g.SetTransparentBack(c.transparentBack);
        if (c.backOffAgain)
            g.SetTransparentBack(false);
        g.Paint();
        const int f = ScaleByPercent(50, 61);
        auto background = [&](int x, int y) {
            const TColor p = back.Pixel(x % 5, y % 4);
            return transparentBack && p == backKey ? backColor : p;
        };
        EXPECT_TRUE(pixelsAre(g.Canvas(),
                              [&](int x, int y) {
                                  if (x >= f)
                                      return background(x, y);
                                  const TColor p = fore.Pixel(x % 3, y % 7);
                                  // The composed fore texture shows the background as tiled at its own origin,
                                  // which here is the gauge's: 3 x 7 tiles of a 5 x 4 background.
                                  return transparentFore && p == PureGreen ? background(x % 3, y % 7) : p;
                              }))
            << "TransparentBack " << c.transparentBack << (c.backOffAgain ? " and off again" : "")
            << " TransparentFore " << transparentFore;
    }
}

TEST(GaugeBars, TheSplashGauge)
{
    const TBitmap back = splashBackTexture(), fore = splashForeTexture();
    struct Case {
        int progress, filled;
    } cases[] = {{25, 35}, {61, 86}, {96, 135}, {99, 139}, {0, 0}};
    for (const Case& c : cases) {
        TTavGauge g;
        g.SetShowText(false);
        g.SetBorderStyle(bsNone);
        g.SetFrame3D(false);
        g.SetBackColor(clGrayText);
        g.SetForeColor(clNavy);
        g.SetTextureOnBack(back);
        g.SetTextureOnFore(fore);
        g.SetTransparentFore(true);
        g.resize(140, 15);
        g.SetProgress(c.progress);
        g.Paint();
        EXPECT_EQ(g.FilledExtent(), c.filled);
        // The two textures have one size, so the bead's green shows the very background
        // pixels that lie around it.
        EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) {
            const TColor p = fore.Pixel(x % 6, y);
            return x < c.filled && p != PureGreen ? p : back.Pixel(x % 6, y);
        })) << c.progress;
    }
}

TEST(GaugeBars, ComposedTexturesAreRebuiltBySettersOnly)
{
    const TBitmap back = codedBitmap(4, 4), fore = splashForeTexture();
    TTavGauge g;
    g.SetTextureOnBack(back);
    EXPECT_TRUE(g.BackComposed().Empty()); // TransparentBack is off
    g.SetTransparentBack(true);
    const TColor key = back.Pixel(0, 3);
    EXPECT_TRUE(
        pixelsAre(g.BackComposed(), [&](int x, int y) { return back.Pixel(x, y) == key ? White : back.Pixel(x, y); }));
    g.SetTextureOnFore(fore);
    g.SetTransparentFore(true);
    auto composedOver = [&](TColor backColor) {
        return [&, backColor](int x, int y) {
            if (fore.Pixel(x, y) != PureGreen)
                return fore.Pixel(x, y);
            const TColor b = back.Pixel(x % 4, y % 4);
            return b == key ? backColor : b;
        };
    };
    EXPECT_TRUE(pixelsAre(g.ForeComposed(), composedOver(White)));
    // A new BackColor rebuilds the back texture at once; the fore texture keeps the old one.
    g.SetBackColor(0x123456);
    EXPECT_TRUE(pixelsAre(g.BackComposed(),
                          [&](int x, int y) { return back.Pixel(x, y) == key ? 0x123456 : back.Pixel(x, y); }));
    EXPECT_TRUE(pixelsAre(g.ForeComposed(), composedOver(White)));
    g.SetTextureOnFore(fore);
    EXPECT_TRUE(pixelsAre(g.ForeComposed(), composedOver(0x123456)));
}

// Column x of the edge bitmap shows which texture column, by the cap rules.
int edgeColumn(int x, int f, int tw, int e)
{
    const int c = f > 2 * e ? e : f / 2 + 1;
    if (x < c)
        return x;
    if (x >= f - c)
        return tw - (f - x);
    return e + x % (tw - 2 * e);
}

TEST(GaugeBars, EndCaps)
{
    constexpr int Tw = 10, Th = 6;
    const TBitmap texture = codedBitmap(Tw, Th);
    struct Case {
        int width, progress, edge;
        TBorderStyle border;
        int filled;
    } cases[] = {
        {100, 50, 2, bsNone, 50},                               // F above 2E: caps of E and a tiled middle
        {100, 37, 3, bsSingle, 36}, {100, 5, 3, bsNone, 5},     // F at most 2E: caps of F div 2 + 1, the start cap wins
        {100, 6, 3, bsNone, 6},     {100, 100, 2, bsNone, 100}, // lowered from W1 = 101 to the control's width
    };
    for (const Case& c : cases) {
        BarGauge g(c.width, Th, tgkHorizontalBar, c.border, c.progress);
        g.SetTextureOnFore(texture);
        g.Edge = c.edge;
        g.Paint();
        ASSERT_EQ(g.FilledExtent(), c.filled) << c.progress;
        EXPECT_EQ(g.EdgeBitmap().Width(), c.filled);
        EXPECT_TRUE(
            pixelsAre(g.EdgeBitmap(), [&](int x, int y) { return coded(edgeColumn(x, c.filled, Tw, c.edge), y); }))
            << c.progress << " % with edge " << c.edge;
        const int l = c.border == bsSingle ? 1 : 0;
        const TRect in{l, l, c.width - l, Th - l};
        EXPECT_TRUE(pixelsAre(g.Canvas(),
                              [&](int x, int y) {
                                  if (!inside(x, y, in))
                                      return Black;
                                  return x < c.filled ? coded(edgeColumn(x, c.filled, Tw, c.edge), y % Th) : White;
                              }))
            << c.progress << " % with edge " << c.edge;
    }
}

TEST(GaugeBars, EndCapsWithTransparentForeComposeTheEdgeBitmap)
{
    TBitmap texture = codedBitmap(8, 5);
    texture.SetPixel(3, 2, texture.Pixel(0, 4)); // a see-through pixel in the middle piece
    BarGauge g(50, 5, tgkHorizontalBar, bsNone, 40);
    g.SetBackColor(0x445566);
    g.SetTextureOnFore(texture);
    g.SetTransparentFore(true);
    g.Edge = 2;
    g.Paint();
    const int f = 20;
    const TColor key = texture.Pixel(0, 4);
    ASSERT_EQ(g.ForeComposed().Width(), f);
    EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) {
        if (x >= f)
            return TColor(0x445566);
        const TColor p = texture.Pixel(edgeColumn(x, f, 8, 2), y);
        return p == key ? TColor(0x445566) : p;
    }));
}

TEST(GaugeBars, VerticalEndCapsAreOneTextureWideAtTheLeft)
{
    TBitmap texture = codedBitmap(4, 10);
    const TColor key = texture.Pixel(0, 9);
    texture.SetPixel(2, 4, coded(0, 0)); // drawn transparently, the edge bitmap's bottom-left colour
    for (bool transparent : {false, true}) {
        BarGauge g(12, 40, tgkVerticalBar, bsSingle, 50);
        g.SetTextureOnFore(texture);
        g.SetTransparentFore(transparent);
        g.Edge = 2;
        g.Paint();
        const int h1 = 39, f = ScaleByPercent(50, h1);
        ASSERT_EQ(g.FilledExtent(), f);
        auto edgeRow = [&](int row) { return edgeColumn(row, f, 10, 2); };
        // The edge bitmap's bottom-left pixel is the end cap's: the texture's (0, 9).
        ASSERT_EQ(g.EdgeBitmap().TransparentColor(), key);
        EXPECT_TRUE(pixelsAre(g.Canvas(),
                              [&](int x, int y) {
                                  if (!inside(x, y, {1, 1, 11, 39}))
                                      return Black;
                                  if (x < 4 && y >= h1 - f) {
                                      const TColor p = texture.Pixel(x, edgeRow(y - (h1 - f)));
                                      return transparent && p == key ? White : p;
                                  }
                                  return White;
                              }))
            << "TransparentFore " << transparent;
    }
}

TEST(GaugeBars, PiesUseTheComposedEdgeBitmapOfTheLastEndCapPaint)
{
    const TBitmap texture = codedBitmap(8, 5);
    BarGauge g(50, 5, tgkHorizontalBar, bsNone, 40);
    g.SetTextureOnFore(texture);
    g.SetTransparentFore(true);
    g.Edge = 2;
    g.Paint();
    const TBitmap composed = g.ForeComposed();
    ASSERT_EQ(composed.Width(), 20); // the filled extent, not the texture's 8
    g.SetKind(tgkPie);
    g.SetProgress(100);
    g.SetBorderStyle(bsNone);
    g.Paint();
    EXPECT_EQ(g.ForeComposed().Width(), 20);
    EXPECT_EQ(g.Canvas().Pixel(25, 2), composed.Pixel(25 % 20, 2));
}

TEST(GaugeBars, Blocks)
{
    const TBitmap texture = codedBitmap(7, 4);
    struct Case {
        int progress, blockSize;
        TBorderStyle border;
        int drawn;
    } cases[] = {
        {50, 0, bsNone, 49},                           // F 50 in blocks of the texture's width, 7
        {50, 10, bsNone, 50},   {50, -12, bsNone, 48}, // a negative size acts as its magnitude
        {5, 0, bsNone, 0},                             // shorter than one block: nothing
        {100, 0, bsNone, 101},                         // the full bar is never cut
        {100, 0, bsSingle, 99}, {63, 8, bsSingle, 56},
    };
    for (const Case& c : cases) {
        BarGauge g(100, 4 + (c.border == bsSingle ? 2 : 0), tgkHorizontalBar, c.border, c.progress);
        g.SetTextureOnFore(texture);
        g.ForeAsBlocks = true;
        g.ForeBlockSize = c.blockSize;
        g.Paint();
        EXPECT_EQ(g.DrawnExtent(), c.drawn) << c.progress << " % in blocks of " << c.blockSize;
        const int l = c.border == bsSingle ? 1 : 0;
        EXPECT_TRUE(pixelsAre(g.Canvas(),
                              [&](int x, int y) {
                                  if (!inside(x, y, {l, l, 100 - l, 4 + l}))
                                      return Black;
                                  return x >= l && x < c.drawn ? texture.Pixel(x % 7, y % 4) : White;
                              }))
            << c.progress << " % in blocks of " << c.blockSize;
    }
}

TEST(GaugeBars, VerticalBlocks)
{
    const TBitmap texture = codedBitmap(3, 6);
    BarGauge g(6, 41, tgkVerticalBar, bsNone, 50);
    g.SetTextureOnFore(texture);
    g.ForeAsBlocks = true;
    g.Paint();
    const int h1 = 42, f = ScaleByPercent(50, h1), d = f / 6 * 6;
    EXPECT_EQ(g.DrawnExtent(), d);
    EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) { return y >= h1 - d ? texture.Pixel(x % 3, y % 6) : White; }));
}

TEST(GaugeBars, RunningStrip)
{
    // The strip stands at its start; the texture's whole steps past the bar's end show
    // again over its beginning.
    const TBitmap texture = codedBitmap(26, 5);
    struct Case {
        int step;
        TBorderStyle border;
        int width;
    } cases[] = {{4, bsNone, 20}, {4, bsSingle, 22}, {3, bsNone, 20},
                 {7, bsNone, 20}, {30, bsNone, 20},  {4, bsNone, 40}};
    for (const Case& c : cases) {
        BarGauge g(c.width, 5 + (c.border == bsSingle ? 2 : 0), tgkHorizontalBar, c.border, 60);
        g.SetTextureOnFore(texture);
        g.RunningStrip = true;
        g.RuningStep = c.step;
        g.Paint();
        EXPECT_EQ(g.FilledExtent(), 0);
        EXPECT_EQ(g.StripOffset(), 0);
        const int l = c.border == bsSingle ? 1 : 0, r = c.width - l;
        const int k = (26 + l - r) / c.step, piece = k >= 1 ? k * c.step : 0;
        EXPECT_TRUE(pixelsAre(g.Canvas(),
                              [&](int x, int y) {
                                  if (!inside(x, y, {l, l, r, 5 + l}))
                                      return Black;
                                  if (x - l < piece)
                                      return coded(26 - piece + (x - l), y - l);
                                  if (x - l < 26)
                                      return coded(x - l, y - l);
                                  return White;
                              }))
            << "step " << c.step << " width " << c.width;
    }
}

TEST(GaugeBars, RunningStripWithoutStepOrTextureShowsTheBackground)
{
    struct Case {
        int step;
        bool texture;
    } cases[] = {{0, true}, {-3, true}, {2, false}};
    for (const Case& c : cases) {
        BarGauge g(30, 8, tgkHorizontalBar, bsNone, 70);
        g.SetBackColor(0x010203);
        if (c.texture)
            g.SetTextureOnFore(codedBitmap(5, 5));
        g.RunningStrip = true;
        g.RuningStep = c.step;
        g.Paint();
        EXPECT_TRUE(pixelsAre(g.Canvas(), [](int, int) { return TColor(0x010203); })) << c.step;
    }
}

TEST(GaugeBars, VerticalRunningStripRisesFromTheBottom)
{
    const TBitmap texture = codedBitmap(4, 30);
    BarGauge g(4, 20, tgkVerticalBar, bsNone, 10);
    g.SetTextureOnFore(texture);
    g.RunningStrip = true;
    g.RuningStep = 4;
    g.Paint();
    // Drawn at y = 20 - 30 = -10; k = 10 div 4 = 2: its first 8 rows again at the bottom.
    EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) { return y >= 12 ? coded(x, y - 12) : coded(x, y + 10); }));
}

} // namespace
