// The gauge's percentage text by pixels: format, placement, the two colours and the
// recolour passes.
#include "gauge_fixtures.h"
#include "qt_application.h"

#include "bitmaptext.h"
#include "exception.h"

#include <gtest/gtest.h>

namespace {

// Colours in the TColor layout, with red in the low byte. Navy is the default gauge's fill, White
// its background and Black its frame, as the tests below expect. 0x0000FF is red and 0x00FF00 is
// green.
constexpr TColor Navy = 0x800000, White = 0xFFFFFF, Black = 0;

// Glyph pixels of the text at (x, y) in a bitmap of the given size, clipped to clip.
TBitmap glyphs(const TFont& font, const QString& text, int x, int y, int width, int height, const TRect& clip)
{
    // Draws the text in clWhite on a fresh bitmap, so a pixel equal to White counts as a glyph
    // pixel. The clip keeps the mask to the same area the gauge draws its text in, such as the
    // inner rect of a frame.
    TBitmap mask(width, height);
    BitmapText::TextRect(mask, clip, font, x, y, text, clWhite);
    return mask;
}

// Counts the glyph pixels of a mask. The tests assert a minimum count so that an expectation about
// glyphs cannot pass on an empty mask.
int glyphCount(const TBitmap& mask)
{
    int n = 0;
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x)
            n += mask.Pixel(x, y) == White;
    return n;
}

TEST(GaugeText, DefaultGaugeShowsItsPercentInTwoColours)
{
    // A default gauge is 150 x 20 with a one-pixel frame, so its bar and text lie in (1, 1, 149,
    // 19).
    const TRect r{1, 1, 149, 19};
    for (int progress : {0, 50, 100}) {
        TTavGauge g;
        g.SetProgress(progress);
        g.Paint();
        const QString text = QStringLiteral("%1%").arg(progress);
        const int w = BitmapText::TextWidth(g.Font(), text), h = BitmapText::TextHeight(g.Font(), text);
        // Centring divides the gap to the inner rect's right and bottom edges, 149 and 19, not to
        // its width. For example, w = 30 gives x0 = 59.
        const int x0 = (149 - w) / 2, y0 = (19 - h) / 2;
        const TBitmap mask = glyphs(g.Font(), text, x0, y0, 149, 19, r);
        ASSERT_GT(glyphCount(mask), 10) << text.toStdString();
        // Columns left of f are filled. The text assertions split the glyphs at the same column.
        const int f = ScaleByPercent(progress, 149);
        const TRect box{x0, y0, x0 + w, y0 + h};
        EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) {
            // Glyph pixels are drawn by inverting what lies under them. Inside the text box the
            // recolour passes turn inverted Navy into White, and inverted White is already Black.
            if (!inside(x, y, r))
                return Black; // the frame
            const TColor bar = x < f ? Navy : White;
            if (mask.Pixel(x, y) != White)
                return bar;
            // A glyph pixel that spills outside the measured box is not reached by the recolour
            // passes, so it keeps the XOR-inverted bar colour.
            if (!inside(x, y, box))
                return TColor(bar ^ 0xFFFFFF);
            return x < f ? White : Black;
        })) << text.toStdString();
    }
}

TEST(GaugeText, Placement)
{
    // Each case gives the text's corner in a 150 x 40 gauge. Centred text uses (149 - w) / 2
    // inside a frame and (151 - w) / 2 without one. The near edges sit one pixel inside the
    // drawing rect. A 3D pie's rim height comes off the bottom. A flat pie gets no frame, so with
    // bsSingle it still places the text as if unframed.
    struct Case {
        const char* name;
        TTavGaugeKind kind;
        TBorderStyle border;
        TAlignment hor;
        TTavVerAlignment ver;
        int rim;
        // Where the text's top-left corner lies, from the text's width and height.
        std::function<int(int w)> x;
        std::function<int(int h)> y;
    } cases[] = {
        {"centred, framed", tgkHorizontalBar, bsSingle, taCenter, taCentered, 0, [](int w) { return (149 - w) / 2; },
         [](int h) { return (39 - h) / 2; }},
        {"centred, unframed", tgkHorizontalBar, bsNone, taCenter, taCentered, 0, [](int w) { return (151 - w) / 2; },
         [](int h) { return (41 - h) / 2; }},
        {"left, top", tgkHorizontalBar, bsSingle, taLeftJustify, taTop, 0, [](int) { return 2; },
         [](int) { return 2; }},
        {"right, bottom", tgkVerticalBar, bsSingle, taRightJustify, taBottom, 0, [](int w) { return 149 - w - 1; },
         [](int h) { return 39 - h - 1; }},
        {"above the rim", tgkPie3D, bsSingle, taLeftJustify, taBottom, 12, [](int) { return 2; },
         [](int h) { return 39 - 12 - h - 1; }},
        {"centred beside the rim", tgkPie3D, bsNone, taCenter, taCentered, 12, [](int w) { return (151 - w) / 2; },
         [](int h) { return (40 - 12 + 1 - h) / 2; }},
        {"flat pie, unframed", tgkPie, bsSingle, taRightJustify, taTop, 0, [](int w) { return 150 - w - 1; },
         [](int) { return 1; }},
    };
    for (const Case& c : cases) {
        TTavGauge g;
        g.resize(150, 40);
        g.SetKind(c.kind);
        g.SetBorderStyle(c.border);
        g.SetHorTextAlignment(c.hor);
        g.SetVerTextAlignment(c.ver);
        g.Pie3DHeight = c.rim;
        // A fixed text colour makes every glyph pixel exactly red, whatever lies under it. The
        // count below can then find the text without knowing the bar's colours.
        g.Font().SetFixTextColor(true);
        g.Font().SetColor(0x0000FF);
        // The format's %d takes the progress, so with progress 0 the shown text is "Load 0".
        g.SetText(QStringLiteral("Load %d"));
        g.SetProgress(0);
        g.Paint();
        const QString text = QStringLiteral("Load 0");
        const int w = BitmapText::TextWidth(g.Font(), text), h = BitmapText::TextHeight(g.Font(), text);
        // Same frame rule as for the pies: bsSingle frames every kind but the flat pie.
        const bool frame = c.border == bsSingle && c.kind != tgkPie;
        const TRect r = frame ? TRect{1, 1, 149, 39} : TRect{0, 0, 150, 40};
        const TBitmap mask = glyphs(g.Font(), text, c.x(w), c.y(h), 150, 40, r);
        ASSERT_GT(glyphCount(mask), 10) << c.name;
        // missing counts glyph pixels the gauge left unpainted, and red counts every red pixel.
        // With no missing pixels and equal counts, the text lies exactly at the computed corner.
        int red = 0, missing = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 150; ++x) {
                red += g.Canvas().Pixel(x, y) == 0x0000FF;
                missing += mask.Pixel(x, y) == White && g.Canvas().Pixel(x, y) != 0x0000FF;
            }
        EXPECT_EQ(missing, 0) << c.name;
        EXPECT_EQ(red, glyphCount(mask)) << c.name;
    }
}

TEST(GaugeText, FixedColourIsNeitherInvertedNorRecoloured)
{
    TTavGauge g;
    g.SetProgress(50);
    g.Font().SetColor(0x00FF00);
    g.Font().SetFixTextColor(true);
    g.Paint();
    const QString text = QStringLiteral("50%");
    const int w = BitmapText::TextWidth(g.Font(), text), h = BitmapText::TextHeight(g.Font(), text);
    const TBitmap mask = glyphs(g.Font(), text, (149 - w) / 2, (19 - h) / 2, 149, 19, {1, 1, 149, 19});
    const int f = ScaleByPercent(50, 149);
    // With a fixed colour every glyph pixel is green. This holds even outside the measured box,
    // where unfixed text keeps its inverted colour.
    EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) {
        if (!inside(x, y, {1, 1, 149, 19}))
            return Black;
        if (mask.Pixel(x, y) == White)
            return TColor(0x00FF00);
        return x < f ? Navy : White;
    }));
}

TEST(GaugeText, VerticalBarSplitsTheTextAtTheFillsTopRow)
{
    TTavGauge g;
    g.resize(40, 60);
    g.SetKind(tgkVerticalBar);
    // A tall font makes the text straddle the fill's top row, which the assertion below requires.
    g.Font().SetHeight(-30);
    g.Font().SetColorOnFilled(0x00FF00);
    g.Font().SetColorOnBackground(0x0000FF);
    g.SetProgress(50);
    g.Paint();
    const QString text = QStringLiteral("50%");
    const int w = BitmapText::TextWidth(g.Font(), text), h = BitmapText::TextHeight(g.Font(), text);
    const int x0 = (39 - w) / 2, y0 = (59 - h) / 2;
    const TRect r{1, 1, 39, 59};
    const TBitmap mask = glyphs(g.Font(), text, x0, y0, 39, 59, r);
    // A vertical bar fills upwards from the bottom, so fy is the fill's top row and every row y >=
    // fy is filled.
    const int fy = 59 - ScaleByPercent(50, 59);
    ASSERT_TRUE(fy > y0 && fy < y0 + h) << "the fill's edge must cross the text";
    EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) {
        if (!inside(x, y, r))
            return Black;
        const TColor bar = y >= fy ? Navy : White;
        if (mask.Pixel(x, y) != White)
            return bar;
        if (!inside(x, y, {x0, y0, x0 + w, y0 + h}))
            return TColor(bar ^ 0xFFFFFF);
        // Inside the box, glyphs on filled rows take ColorOnFilled (green) and glyphs above them
        // take ColorOnBackground (red).
        return y >= fy ? TColor(0x00FF00) : TColor(0x0000FF);
    }));
}

// Cut to whole blocks, the fill ends below the row that FilledExtent names: glyphs over the
// background rows between the two lie in the fore pass and keep their inverted colour,
// except on that row itself, which both passes share.
TEST(GaugeText, VerticalBlocksLeaveTheSharedRowToTheBackPass)
{
    const TBitmap texture = codedBitmap(38, 7);
    TTavGauge g;
    g.resize(40, 100);
    g.SetKind(tgkVerticalBar);
    g.SetTextureOnFore(texture);
    // With blocks the drawn fill stops short of FilledExtent, which the assertions below check.
    // That leaves background rows between the blocks and fy.
    g.ForeAsBlocks = true;
    g.Font().SetHeight(-34);
    g.Font().SetStyle(fsBold);
    g.Font().SetColorOnFilled(0x00FF00);
    g.Font().SetColorOnBackground(0x0000FF);
    g.SetProgress(45);
    g.SetShowText(false);
    g.Paint();
    // The bar painted without text. Every expectation below is stated relative to this picture.
    const TBitmap bare = g.Canvas(); // the bar itself, checked by the bar tests
    g.SetShowText(true);
    g.Paint();
    // The inner rect runs from row 1 to row 99, so the fill's top row is 99 - f.
    const int f = ScaleByPercent(45, 99), fy = 99 - f;
    ASSERT_EQ(g.FilledExtent(), f);
    ASSERT_LT(g.DrawnExtent(), f);
    const QString text = QStringLiteral("45%");
    const int w = BitmapText::TextWidth(g.Font(), text), h = BitmapText::TextHeight(g.Font(), text);
    const int x0 = (39 - w) / 2, y0 = (99 - h) / 2;
    const TRect r{1, 1, 39, 99};
    const TBitmap mask = glyphs(g.Font(), text, x0, y0, 39, 99, r);
    // Ensures that some glyph pixels fall on row fy over the background, so the shared row is
    // actually exercised.
    int onSharedRow = 0;
    for (int x = 0; x < 39; ++x)
        onSharedRow += mask.Pixel(x, fy) == White && bare.Pixel(x, fy) == White;
    ASSERT_GT(onSharedRow, 0) << "glyphs must cross the shared row over the background";
    // The passes find glyph pixels by their inverted colour. The fore pass looks for inverted
    // Navy; the back pass looks for inverted White, which is 0.
    const TColor foreKey = 0x800000 ^ 0xFFFFFF, backKey = 0xFFFFFF ^ 0xFFFFFF;
    EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) {
        const TColor under = bare.Pixel(x, y);
        if (!inside(x, y, r) || mask.Pixel(x, y) != White)
            return under;
        TColor c = under ^ 0xFFFFFF;
        if (!inside(x, y, {x0, y0, x0 + w, y0 + h}))
            return c;
        // The fore pass covers rows y >= fy and the back pass rows y <= fy, so row fy is
        // recoloured by both. Glyphs over background rows below fy stay black because the fore
        // pass ignores the back key.
        if (y >= fy && c == foreKey)
            c = 0x00FF00;
        if (y <= fy && c == backKey)
            c = 0x0000FF;
        return c;
    }));
}

// With the fore key equal to the back colour, the box pass paints every background pixel
// of the text box: the box shows itself, its italic widening included.
TEST(GaugeText, PassesRecolourTheWholeBoxAndItalicWidensIt)
{
    // The fore colour is the back colour's inverse, so the fore key equals the back colour. Every
    // non-glyph pixel in the box is then recoloured to ColorOnFilled (red). Glyph pixels invert to
    // the back key and take ColorOnBackground (green).
    for (TFontStyles style : {TFontStyles(0), TFontStyles(fsItalic)}) {
        TTavGauge g;
        g.resize(120, 30);
        g.SetBorderStyle(bsNone);
        g.SetBackColor(0x202020);
        g.SetForeColor(0x202020 ^ 0xFFFFFF);
        g.RunningStrip = true;
        g.Font().SetStyle(style);
        g.Font().SetHeight(-20);
        g.Font().SetColorOnFilled(0x0000FF);
        g.Font().SetColorOnBackground(0x00FF00);
        g.SetProgress(40);
        g.Paint();
        const QString text = QStringLiteral("40%");
        const int w = BitmapText::TextWidth(g.Font(), text), h = BitmapText::TextHeight(g.Font(), text);
        // An unframed 120 x 30 gauge centres on width + 1 and height + 1.
        const int x0 = (121 - w) / 2, y0 = (31 - h) / 2;
        // Italic text widens the box by a third of its width. For example, w = 45 adds 15 columns.
        const TRect box{x0, y0, x0 + w + (style & fsItalic ? w / 3 : 0), y0 + h};
        const TBitmap mask = glyphs(g.Font(), text, x0, y0, 120, 30, {0, 0, 120, 30});
        EXPECT_TRUE(pixelsAre(g.Canvas(),
                              [&](int x, int y) {
                                  const bool glyph = mask.Pixel(x, y) == White;
                                  // Outside the box every non-glyph pixel is expected in the back
                                  // colour, and glyphs keep their plain inversion.
                                  if (!inside(x, y, box))
                                      return glyph ? TColor(0x202020 ^ 0xFFFFFF) : TColor(0x202020);
                                  return glyph ? TColor(0x00FF00) : TColor(0x0000FF);
                              }))
            << "style " << style;
    }
}

TEST(GaugeText, PieTextOverWedgeRimAndBackground)
{
    // Over the wedge and the rim the text takes ColorOnFilled, over the rest ColorOnBackground.
    // The text's lower left lies over the rim's crescent when the pie is full, over the
    // background when it is empty.
    struct Case {
        int progress;
        bool rim, wedge, back; // what lies under some of the glyphs
    } cases[] = {{100, true, true, false}, {0, false, false, true}, {70, true, true, true}};
    for (const Case& c : cases) {
        TTavGauge g;
        g.resize(80, 60);
        g.SetKind(tgkPie3D);
        g.SetBorderStyle(bsNone);
        g.Pie3DHeight = 10;
        g.Pie3DColor = 0x404040;
        g.Font().SetHeight(-24);
        g.Font().SetColorOnFilled(0x00FF00);
        g.Font().SetColorOnBackground(0x0000FF);
        g.SetProgress(c.progress);
        g.SetVerTextAlignment(taBottom);
        g.SetHorTextAlignment(taLeftJustify);
        g.SetShowText(false);
        g.Paint();
        // The pie painted without text. The text's expected colours are derived from what lies
        // under each glyph here.
        const TBitmap bare = g.Canvas(); // the pie itself, checked by the pie tests
        g.SetShowText(true);
        g.Paint();
        const QString text = QStringLiteral("%1%").arg(c.progress);
        const int w = BitmapText::TextWidth(g.Font(), text), h = BitmapText::TextHeight(g.Font(), text);
        // Bottom-aligned and unframed, the text ends one pixel above the 10-pixel rim.
        // Left-justified, it starts at x = 1.
        const int x0 = 1, y0 = 60 - 10 - h - 1;
        const TBitmap mask = glyphs(g.Font(), text, x0, y0, 80, 60, {0, 0, 80, 60});
        int overRim = 0, overWedge = 0, overBack = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                if (mask.Pixel(x, y) == White) {
                    overRim += bare.Pixel(x, y) == 0x404040;
                    overWedge += bare.Pixel(x, y) == 0x800000;
                    overBack += bare.Pixel(x, y) == White;
                }
        EXPECT_EQ(overRim > 0, c.rim) << c.progress;
        EXPECT_EQ(overWedge > 0, c.wedge) << c.progress;
        EXPECT_EQ(overBack > 0, c.back) << c.progress;
        EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) {
            const TColor under = bare.Pixel(x, y);
            if (mask.Pixel(x, y) != White)
                return under;
            if (!inside(x, y, {x0, y0, x0 + w, y0 + h}))
                return TColor(under ^ 0xFFFFFF);
            // Inside the box, glyphs over the white background take ColorOnBackground (red).
            // Glyphs over the wedge or the rim take ColorOnFilled (green).
            return under == White ? TColor(0x0000FF) : TColor(0x00FF00);
        })) << c.progress;
    }
}

TEST(GaugeText, TextInCenterForeHidesWhatDoesNotFitAndCentresOnTheFill)
{
    // The text's width and height in the default font, for fills of exactly the text's
    // size: at 50 % an unframed bar of length n - 1 fills n div 2 pixels.
    TTavGauge probe;
    const int tw = BitmapText::TextWidth(probe.Font(), QStringLiteral("50%"));
    const int th = BitmapText::TextHeight(probe.Font(), QStringLiteral("50%"));
    struct Case {
        const char* name;
        TTavGaugeKind kind;
        int width, height, progress;
        bool running;
        bool shown;
        // filled is checked against FilledExtent, so the "exactly as wide" and "one pixel wider"
        // cases really have fills of tw and tw + 1.
        int filled; // the fill the row is about; -1: any
    } cases[] = {
        {"narrower than the text", tgkHorizontalBar, 150, 20, 5, false, false, -1},
        {"wider", tgkHorizontalBar, 150, 20, 60, false, true, -1},
        {"full", tgkHorizontalBar, 150, 20, 100, false, true, -1},
        {"running strip", tgkHorizontalBar, 150, 20, 60, true, false, -1},
        {"exactly as wide as the text", tgkHorizontalBar, 2 * tw - 1, 20, 50, false, false, tw},
        {"one pixel wider than the text", tgkHorizontalBar, 2 * tw + 1, 20, 50, false, true, tw + 1},
        {"exactly as high as the text", tgkVerticalBar, 60, 2 * th - 1, 50, false, false, th},
        {"one pixel higher than the text", tgkVerticalBar, 60, 2 * th + 1, 50, false, true, th + 1},
    };
    for (const Case& c : cases) {
        TTavGauge g;
        g.resize(c.width, c.height);
        g.SetKind(c.kind);
        g.SetBorderStyle(bsNone);
        g.SetTextInCenterFore(true);
        g.Font().SetFixTextColor(true);
        g.Font().SetColor(0x0000FF);
        g.RunningStrip = c.running;
        g.SetProgress(c.progress);
        g.Paint();
        const QString text = QStringLiteral("%1%").arg(c.progress);
        const int w = BitmapText::TextWidth(g.Font(), text), h = BitmapText::TextHeight(g.Font(), text);
        const int f = g.FilledExtent();
        // Confirms the fill is as large as the case claims before comparing pixels.
        if (c.filled >= 0) {
            ASSERT_EQ(f, c.filled) << c.name;
        }
        const bool horizontal = c.kind == tgkHorizontalBar;
        // Centred on the fill along the bar, on the whole gauge across it.
        const int x0 = horizontal ? (f - w) / 2 : (c.width + 1 - w) / 2;
        // Along a vertical bar the text is centred on the fill, measured up from the bottom edge.
        // Across the bar it is centred on width + 1.
        const int y0 = horizontal ? (c.height + 1 - h) / 2 : c.height - h - (f - h) / 2;
        const TBitmap mask = glyphs(g.Font(), text, x0, y0, c.width, c.height, {0, 0, c.width, c.height});
        // The text shows only when the fill is strictly larger than the text along the bar and the
        // bar is no running strip. At equal size it is hidden.
        if (c.shown) {
            ASSERT_GT(glyphCount(mask), 10) << c.name;
        }
        EXPECT_TRUE(pixelsAre(g.Canvas(),
                              [&](int x, int y) {
                                  if (c.shown && mask.Pixel(x, y) == White)
                                      return TColor(0x0000FF);
                                  // A vertical fill of f pixels covers rows from height + 1 - f
                                  // down. For example, height 2 * th + 1 with f = th + 1 starts at
                                  // row th + 1.
                                  const bool filled = horizontal ? x < f : y >= c.height + 1 - f;
                                  return filled ? Navy : White;
                              }))
            << c.name << ": " << c.progress << " % filling " << f;
    }
}

TEST(GaugeText, FormatOfTheText)
{
    struct Case {
        // The text is a format with the progress as its single argument. The cases cover plain
        // text, width, %%, precision, the index prefix 0:, left justification, upper-case hex, and
        // an empty format that draws no text.
        QString format, shown;
    } cases[] = {{QStringLiteral("Done"), QStringLiteral("Done")},
                 {QStringLiteral("%d of 100"), QStringLiteral("42 of 100")},
                 {QStringLiteral("%3d%%"), QStringLiteral(" 42%")},
                 {QStringLiteral("%.3d|%0:-4d|%0:x"), QStringLiteral("042|42  |2A")},
                 {QString(), QString()}};
    for (const Case& c : cases) {
        TTavGauge g;
        g.resize(200, 20);
        g.SetText(c.format);
        g.Font().SetFixTextColor(true);
        g.Font().SetColor(0x0000FF);
        g.SetProgress(42);
        g.Paint();
        const int w = BitmapText::TextWidth(g.Font(), c.shown), h = BitmapText::TextHeight(g.Font(), c.shown);
        // A 200 x 20 gauge has the inner rect (1, 1, 199, 19), so the text is centred on 199 and
        // 19.
        const TBitmap mask = glyphs(g.Font(), c.shown, (199 - w) / 2, (19 - h) / 2, 199, 19, {1, 1, 199, 19});
        EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) {
            if (!inside(x, y, {1, 1, 199, 19}))
                return Black;
            if (mask.Pixel(x, y) == White)
                return TColor(0x0000FF);
            return x < ScaleByPercent(42, 199) ? Navy : White;
        })) << c.format.toStdString();
    }
}

TEST(GaugeText, ADirectiveThatFitsNoIntegerRaisesOutOfPaintAndDrawsNothing)
{
    // Each format either needs an argument other than one integer, has a trailing lone %, or has
    // more directives than arguments.
    for (const char* format : {"%s", "%d %d", "%f", "50%", "%5.1n"}) {
        TTavGauge g;
        g.SetProgress(30);
        g.Paint();
        // The picture at 30 %. The failed paint at 80 % must leave it untouched.
        const TBitmap before = g.Canvas();
        g.SetProgress(80);
        g.SetText(QString::fromLatin1(format));
        try {
            g.Paint();
            ADD_FAILURE() << format << " raised nothing";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Format '%1' invalid or incompatible with argument").arg(QLatin1String(format)));
        }
        // The canvas must still show 30 %, so formatting fails before any pixel changes.
        EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) { return before.Pixel(x, y); })) << format;
    }
}

} // namespace
