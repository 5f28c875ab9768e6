// The gauge's pies by pixels: background, outline ellipse, rim and wedge.
#include "gauge_fixtures.h"
#include "qt_application.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr TColor Fore = 0x800000, Back = 0xFFFFFF, Border = 0x0000FF, Rim = 0x404040;

struct PieCase {
    TTavGaugeKind kind;
    TBorderStyle border;
    int progress;
    int rim;
};

// The picture of the pie rules, drawn with the bitmap's own shapes: background, the
// outline ellipse of a framed flat pie, the rim copies from the top down, the top wedge.
TBitmap expectedPie(const PieCase& c, int width, int height)
{
    const bool frame = c.border == bsSingle && c.kind != tgkPie;
    const TRect r = frame ? TRect{1, 1, width - 1, height - 1} : TRect{0, 0, width, height};
    TBitmap b(width, height);
    b.FillRect(r, Back);
    const int w = r.Right - r.Left, h = r.Bottom - r.Top - (c.kind == tgkPie3D ? c.rim : 0);
    if (c.kind == tgkPie && c.border == bsSingle)
        b.Ellipse({r.Left, r.Top, w - 1, h - 1}, TBrush::Solid(Back), Border);
    if (c.progress > 0) {
        const int rx = w / 2, ry = h / 2;
        const double theta = (c.progress / 50.0 + 0.5) * std::numbers::pi;
        const int x = int(std::nearbyint(rx * (1 - std::cos(theta))));
        const int y = int(std::nearbyint(ry * (1 - std::sin(theta))));
        if (c.kind == tgkPie3D)
            for (int i = 0; i < c.rim; ++i)
                b.Pie({r.Left + 1, r.Top + 1 + i, w - 1, h - 1 + i}, {x, y + i}, {rx, i}, TBrush::Solid(Rim));
        b.Pie({r.Left + 1, r.Top + 1, w - 1, h - 1}, {x, y}, {rx, 0}, TBrush::Solid(Fore));
    }
    if (frame)
        b.FrameRect({0, 0, width, height}, Border);
    return b;
}

struct PieGauge : TTavGauge {
    explicit PieGauge(const PieCase& c, int width = 60, int height = 50)
    {
        resize(width, height);
        SetShowText(false);
        SetKind(c.kind);
        SetBorderStyle(c.border);
        SetBorderColor(Border);
        Pie3DHeight = c.rim;
        Pie3DColor = Rim;
        SetProgress(c.progress);
    }
};

TEST(GaugePies, EachKindAtNoneSomeHalfAndFull)
{
    const PieCase cases[] = {
        {tgkPie, bsSingle, 0, 0},     {tgkPie, bsSingle, 37, 0},  {tgkPie, bsSingle, 50, 0},
        {tgkPie, bsSingle, 100, 0},   {tgkPie, bsNone, 0, 0},     {tgkPie, bsNone, 63, 0},
        {tgkPie, bsNone, 100, 0},     {tgkPie3D, bsSingle, 0, 8}, {tgkPie3D, bsSingle, 25, 8},
        {tgkPie3D, bsSingle, 100, 8}, {tgkPie3D, bsNone, 81, 8},  {tgkPie3D, bsNone, 50, 0},
        {tgkPie3D, bsNone, 100, -6},
    };
    for (const PieCase& c : cases) {
        PieGauge g(c);
        g.Paint();
        const TBitmap want = expectedPie(c, 60, 50);
        EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) { return want.Pixel(x, y); }))
            << "kind " << int(c.kind) << " border " << int(c.border) << " at " << c.progress << " rim " << c.rim;
        EXPECT_EQ(g.FilledExtent(), 0);
    }
}

int count(const TBitmap& b, TColor c)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            n += b.Pixel(x, y) == c;
    return n;
}

TEST(GaugePies, WhatThePiesShow)
{
    { // A quarter lies between twelve and three o'clock.
        PieGauge g({tgkPie, bsNone, 25, 0}, 61, 41);
        g.Paint();
        const TBitmap& b = g.Canvas();
        EXPECT_GT(count(b, Fore), 100);
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 61; ++x)
                if (b.Pixel(x, y) == Fore) {
                    ASSERT_TRUE(x >= 30 && y <= 20) << x << "," << y;
                }
    }
    { // No rim at 0 %; the full rim shows below the full ellipse.
        PieGauge none({tgkPie3D, bsNone, 0, 10});
        none.Paint();
        EXPECT_EQ(count(none.Canvas(), Rim), 0);
        EXPECT_EQ(count(none.Canvas(), Fore), 0);
        PieGauge full({tgkPie3D, bsNone, 100, 10});
        full.Paint();
        EXPECT_EQ(full.Canvas().Pixel(30, 45), Rim); // below the ellipse, on the rim
        EXPECT_EQ(full.Canvas().Pixel(30, 20), Fore);
        EXPECT_EQ(full.Canvas().Pixel(0, 0), Back);
    }
    { // The flat pie's outline stays inside the box (0, 0, W - 1, H - 1); no frame.
        PieGauge g({tgkPie, bsSingle, 0, 0});
        g.Paint();
        EXPECT_EQ(g.Canvas().Pixel(29, 0), Border);
        EXPECT_EQ(g.Canvas().Pixel(29, 25), Back);
        for (int y = 0; y < 50; ++y)
            EXPECT_NE(g.Canvas().Pixel(59, y), Border) << y;
        PieGauge plain({tgkPie, bsNone, 0, 0});
        plain.Paint();
        EXPECT_EQ(count(plain.Canvas(), Border), 0);
    }
    { // A negative rim height draws no rim and makes the ellipse taller.
        PieGauge g({tgkPie3D, bsNone, 100, -6});
        g.Paint();
        EXPECT_EQ(count(g.Canvas(), Rim), 0);
        EXPECT_EQ(g.Canvas().Pixel(30, 49), Fore);
    }
}

// In a box of odd width and height the rays of a quarter, a half and three quarters run
// along the centre pixel's row and column: the pixels on the first ray are filled like
// those on the second, and the wedge reaches not one pixel beyond either.
TEST(GaugePies, PixelsOnBothRaysBelongToTheWedge)
{
    struct Case {
        int progress;
        std::function<bool(int dx, int dy)> inWedge; // dx, dy from the centre pixel, dy upwards
    } cases[] = {
        {25, [](int dx, int dy) { return dx >= 0 && dy >= 0; }}, // twelve to three
        {50, [](int dx, int) { return dx >= 0; }},               // twelve to six
        {75, [](int dx, int dy) { return dx >= 0 || dy <= 0; }}, // twelve to nine
    };
    // The wedge's box (1, 1, 30, 22) is 29 x 21 pixels around the pixel (15, 11).
    TBitmap ellipse(31, 23);
    ellipse.Ellipse({1, 1, 30, 22}, TBrush::Solid(clWhite));
    for (const Case& c : cases) {
        PieGauge g({tgkPie, bsNone, c.progress, 0}, 31, 23);
        g.Paint();
        EXPECT_TRUE(pixelsAre(
            g.Canvas(),
            [&](int x, int y) { return ellipse.Pixel(x, y) == clWhite && c.inWedge(x - 15, 11 - y) ? Fore : Back; }))
            << c.progress << " %";
    }
}

TEST(GaugePies, TexturedWedges)
{
    const TBitmap back = codedBitmap(5, 3), fore = splashForeTexture();
    for (bool transparentFore : {false, true}) {
        PieGauge g({tgkPie, bsNone, 100, 0}, 30, 30);
        g.SetTextureOnBack(back);
        g.SetTextureOnFore(fore);
        g.SetTransparentFore(transparentFore);
        g.Paint();
        TBitmap shape(30, 30);
        shape.Pie({1, 1, 29, 29}, {15, 0}, {15, 0}, TBrush::Solid(clWhite));
        EXPECT_TRUE(pixelsAre(g.Canvas(),
                              [&](int x, int y) {
                                  const TColor b = back.Pixel(x % 5, y % 3);
                                  if (shape.Pixel(x, y) != clWhite)
                                      return b;
                                  const TColor f = fore.Pixel(x % 6, y % 15);
                                  // The composed fore texture shows the back texture tiled at its own origin.
                                  return transparentFore && f == PureGreen ? back.Pixel((x % 6) % 5, (y % 15) % 3) : f;
                              }))
            << "TransparentFore " << transparentFore;
    }
}

} // namespace
