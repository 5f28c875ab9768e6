// The gauge's range, percent arithmetic, setters and repaint rules.
#include "gauge_fixtures.h"
#include "qt_application.h"

#include "application.h"
#include "bitmapimage.h"
#include "event_loop_wait.h"
#include "exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The cases pin integer percent of a range, truncated toward zero: 1 of 3 gives 33, -1 of 3 gives
// -33, and a zero range gives 0 instead of failing. 2147483647 of itself must still give 100, so
// value times 100 has to be formed without overflowing 32 bits.
TEST(GaugeArithmetic, PercentOfRangeTruncatesTowardZero)
{
    struct Case {
        int value, range, percent;
    } cases[] = {{1, 3, 33},
                 {2, 3, 66},
                 {7, 0, 0},
                 {0, 0, 0},
                 {-1, 3, -33},
                 {5, 1000, 0},
                 {10, 1000, 1},
                 {1000, 1000, 100},
                 {2147483647, 2147483647, 100},
                 {21474836, 2147483647, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PercentOfRange(c.value, c.range), c.percent) << c.value << " of " << c.range;
}

// The results truncate rather than round (25 % of 141 is 35.25, giving 35; 50 % of 151 is 75.5,
// giving 75). Some exact shares still come out one below: 5 % of 20 is exactly 1 but yields 0, and
// 60 % of 15 is 9 but yields 8. 29 % of 100 stays 29.
TEST(GaugeArithmetic, ScaleByPercentRoundsAsTheExtendedType)
{
    struct Case {
        int percent, size, pixels;
    } cases[] = {{5, 20, 0},      {10, 10, 0},   {60, 15, 8},     {5, 100, 4},   {29, 100, 29},
                 {100, 141, 141}, {0, 500, 0},   {25, 141, 35},   {61, 141, 86}, {96, 141, 135},
                 {99, 141, 139},  {50, 149, 74}, {100, 149, 149}, {50, 151, 75}, {100, 151, 151}};
    for (const Case& c : cases)
        EXPECT_EQ(ScaleByPercent(c.percent, c.size), c.pixels) << c.percent << " % of " << c.size;
}

// Sweeps every size up to 2000 against every percent. A result may fall one below the exact
// integer share only when that share is whole, and never at multiples of 25 %.
TEST(GaugeArithmetic, ScaleByPercentIsAtMostOneBelowTheExactShareAndOnlyOnWholeShares)
{
    for (int size = 1; size <= 2000; ++size)
        for (int percent = 0; percent <= 100; ++percent) {
            // At most 2000 times 100 here, so the plain integer product cannot overflow.
            const int exact = size * percent / 100;
            const int got = ScaleByPercent(percent, size);
            const bool whole = size * percent % 100 == 0;
            ASSERT_TRUE(got == exact || (whole && got == exact - 1)) << percent << " % of " << size << " gave " << got;
            if (percent % 25 == 0) {
                ASSERT_EQ(got, exact) << percent << " % of " << size;
            }
        }
    // One size beyond the sweep, checking that 100 % stays exact for a large bar.
    EXPECT_EQ(ScaleByPercent(100, 20000), 20000);
}

// These are the defaults every other test builds on: a 150 x 20 horizontal bar over 0..100 with a
// single border. ForeColor 0x800000 is the value the bar tests call Navy, and the text format
// "%d%%" prints the percent followed by a percent sign.
TEST(GaugeCreate, ValuesOfANewGauge)
{
    TTavGauge g;
    EXPECT_EQ(g.width(), 150);
    EXPECT_EQ(g.height(), 20);
    EXPECT_EQ(g.MinValue(), 0);
    EXPECT_EQ(g.MaxValue(), 100);
    EXPECT_EQ(g.Progress(), 0);
    EXPECT_EQ(g.Kind(), tgkHorizontalBar);
    EXPECT_TRUE(g.ShowText());
    EXPECT_EQ(g.BorderStyle(), bsSingle);
    EXPECT_EQ(g.ForeColor(), 0x800000);
    EXPECT_EQ(g.BackColor(), 0xFFFFFF);
    EXPECT_EQ(g.BorderColor(), 0);
    EXPECT_TRUE(g.Frame3D());
    EXPECT_TRUE(g.Framed());
    EXPECT_EQ(g.Text(), QStringLiteral("%d%%"));
    EXPECT_EQ(g.HorTextAlignment(), taCenter);
    EXPECT_EQ(g.VerTextAlignment(), taCentered);
    EXPECT_EQ(g.Edge, 0);
    EXPECT_TRUE(g.TextureOnBack().Empty());
    EXPECT_TRUE(g.TextureOnFore().Empty());
    EXPECT_TRUE(g.EdgeBitmap().Empty());
    EXPECT_TRUE(g.BackComposed().Empty());
    EXPECT_TRUE(g.ForeComposed().Empty());
    EXPECT_FALSE(g.TransparentBack());
    EXPECT_FALSE(g.TransparentFore());
    EXPECT_FALSE(g.ForeAsBlocks);
    EXPECT_EQ(g.ForeBlockSize, 0);
    EXPECT_FALSE(g.TextInCenterFore());
    EXPECT_EQ(g.Pie3DHeight, 20);
    EXPECT_EQ(g.Pie3DColor, 0);
    EXPECT_FALSE(g.RunningStrip);
    EXPECT_EQ(g.RuningStep, 1);
    EXPECT_EQ(g.StripOffset(), 0);
    EXPECT_EQ(g.FilledExtent(), 0);
    EXPECT_EQ(g.DrawnExtent(), 0);
    EXPECT_EQ(g.Font().Color(), 0);
    EXPECT_EQ(g.Font().ColorOnBackground(), 0);
    EXPECT_EQ(g.Font().ColorOnFilled(), 0xFFFFFF);
    EXPECT_FALSE(g.Font().FixTextColor());
    EXPECT_EQ(g.Font().Name(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(g.Font().Height(), -11);
    EXPECT_FALSE(g.Loading());
}

// The cases run in order on one gauge. Out-of-range values, even the extreme ints, snap to the
// nearest limit rather than being rejected.
TEST(GaugeRange, ProgressIsClampedToTheRange)
{
    TTavGauge g;
    struct Case {
        int set, kept;
    } cases[] = {{50, 50}, {-5, 0}, {101, 100}, {100, 100}, {0, 0}, {-2147483647 - 1, 0}, {2147483647, 100}};
    for (const Case& c : cases) {
        g.SetProgress(c.set);
        EXPECT_EQ(g.Progress(), c.kept) << c.set;
    }
    // StepProgress adds to the current value and clamps the same way: 98 + 5 stops at 100, and 100
    // - 300 stops at 0.
    g.SetProgress(98);
    g.StepProgress(5);
    EXPECT_EQ(g.Progress(), 100);
    g.StepProgress(-300);
    EXPECT_EQ(g.Progress(), 0);
}

// A rejected limit throws and leaves the old value in place. The message names the bounds taken
// from the other limit: MaxValue - 1 for a new minimum, and MinValue + 1 for a new maximum.
TEST(GaugeRange, RangeErrorsCarryTheLimitsAndChangeNothing)
{
    TTavGauge g;
    try {
        g.SetMinValue(101);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Value must be between -2147483647 and 99"));
    }
    EXPECT_EQ(g.MinValue(), 0);
    try {
        g.SetMaxValue(-1);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Value must be between 1 and 2147483647"));
    }
    EXPECT_EQ(g.MaxValue(), 100);

    // A minimum equal to the maximum is accepted. Progress is pulled up to 100, and the empty
    // range yields 0 %, as PercentOfRange does for a zero range.
    g.SetMinValue(100); // an empty range is accepted
    EXPECT_EQ(g.MinValue(), 100);
    EXPECT_EQ(g.Progress(), 100);
    EXPECT_EQ(g.CurrentPercent(), 0);
    // The order matters: the minimum must drop before the maximum can go below 100. Setting
    // MaxValue to -10 then equals MinValue and pulls Progress down to -10.
    g.SetMaxValue(100);
    g.SetMinValue(-10);
    g.SetMaxValue(-10);
    EXPECT_EQ(g.MaxValue(), -10);
    EXPECT_EQ(g.Progress(), -10);
}

// While loading, the limits are stored without checks, so a minimum of 200 may briefly exceed the
// current maximum of 100. Afterwards the percent is (250 - 200) / (300 - 200) = 50 %, and checks
// apply again, so 301 above MaxValue throws.
TEST(GaugeRange, LoadingSkipsTheRangeTests)
{
    TTavGauge g;
    g.SetLoading(true);
    g.SetMinValue(200); // before the stream's own MaxValue follows
    g.SetMaxValue(300);
    g.SetProgress(250);
    g.SetLoading(false);
    EXPECT_EQ(g.MinValue(), 200);
    EXPECT_EQ(g.MaxValue(), 300);
    EXPECT_EQ(g.Progress(), 250);
    EXPECT_EQ(g.CurrentPercent(), 50);
    EXPECT_THROW(g.SetMinValue(301), Exception);
}

// Moving a limit past the current progress drags the progress to that limit.
TEST(GaugeRange, NewLimitsPullProgressAlong)
{
    TTavGauge g;
    g.SetProgress(20);
    g.SetMinValue(50);
    EXPECT_EQ(g.Progress(), 50);
    g.SetProgress(90);
    g.SetMaxValue(60);
    EXPECT_EQ(g.Progress(), 60);
}

// A shown gauge paints at once on Refresh, so each paint is counted as it happens.
class GaugeRepaint : public ::testing::Test {
protected:
    // The gauge counts its own paints in the public counter that paintsOf reads.
    CountingGauge g;
    void SetUp() override
    {
        g.show();
        // Waits for the first real paint, then drains stray paints from showing, so the counter
        // starts at zero with no leftover paint pending.
        ASSERT_TRUE(waitUntil([&] { return g.isVisible() && g.paints > 0; }, 5s));
        runEventsFor(20ms);
        g.paints = 0;
    }
    // Paints caused by the change alone.
    int paintsOf(const std::function<void()>& change)
    {
        // Counts only paints that happen during change(). This relies on a shown gauge painting
        // synchronously on Refresh.
        const int before = g.paints;
        change();
        return g.paints - before;
    }
};

// Each case runs on the same gauge right after the previous one. The "same" call therefore always
// repeats a value already set and must not paint.
TEST_F(GaugeRepaint, SettersRepaintOnChangeOnly)
{
    const TBitmap texture = splashForeTexture();
    struct Case {
        const char* name;
        std::function<void(TTavGauge&)> change, same;
    } cases[] = {
        {"MinValue", [](TTavGauge& x) { x.SetMinValue(10); }, [](TTavGauge& x) { x.SetMinValue(10); }},
        {"MaxValue", [](TTavGauge& x) { x.SetMaxValue(90); }, [](TTavGauge& x) { x.SetMaxValue(90); }},
        {"Kind", [](TTavGauge& x) { x.SetKind(tgkPie); }, [](TTavGauge& x) { x.SetKind(tgkPie); }},
        {"ShowText", [](TTavGauge& x) { x.SetShowText(false); }, [](TTavGauge& x) { x.SetShowText(false); }},
        {"BorderStyle", [](TTavGauge& x) { x.SetBorderStyle(bsNone); }, [](TTavGauge& x) { x.SetBorderStyle(bsNone); }},
        {"BorderColor", [](TTavGauge& x) { x.SetBorderColor(5); }, [](TTavGauge& x) { x.SetBorderColor(5); }},
        {"ForeColor", [](TTavGauge& x) { x.SetForeColor(5); }, [](TTavGauge& x) { x.SetForeColor(5); }},
        {"BackColor", [](TTavGauge& x) { x.SetBackColor(5); }, [](TTavGauge& x) { x.SetBackColor(5); }},
        {"Frame3D", [](TTavGauge& x) { x.SetFrame3D(false); }, [](TTavGauge& x) { x.SetFrame3D(false); }},
        {"Text", [](TTavGauge& x) { x.SetText(QStringLiteral("%D")); },
         [](TTavGauge& x) { x.SetText(QStringLiteral("%D")); }},
        {"HorTextAlignment", [](TTavGauge& x) { x.SetHorTextAlignment(taLeftJustify); },
         [](TTavGauge& x) { x.SetHorTextAlignment(taLeftJustify); }},
        {"VerTextAlignment", [](TTavGauge& x) { x.SetVerTextAlignment(taTop); },
         [](TTavGauge& x) { x.SetVerTextAlignment(taTop); }},
        {"TextInCenterFore", [](TTavGauge& x) { x.SetTextInCenterFore(true); },
         [](TTavGauge& x) { x.SetTextInCenterFore(true); }},
        {"TransparentBack", [](TTavGauge& x) { x.SetTransparentBack(true); },
         [](TTavGauge& x) { x.SetTransparentBack(true); }},
        {"TransparentFore", [](TTavGauge& x) { x.SetTransparentFore(true); },
         [](TTavGauge& x) { x.SetTransparentFore(true); }},
        {"Font.ColorOnFilled", [](TTavGauge& x) { x.Font().SetColorOnFilled(7); },
         [](TTavGauge& x) { x.Font().SetColorOnFilled(7); }},
        {"Font.ColorOnBackground", [](TTavGauge& x) { x.Font().SetColorOnBackground(7); },
         [](TTavGauge& x) { x.Font().SetColorOnBackground(7); }},
        {"Font.FixTextColor", [](TTavGauge& x) { x.Font().SetFixTextColor(true); },
         [](TTavGauge& x) { x.Font().SetFixTextColor(true); }},
        {"Font.Color", [](TTavGauge& x) { x.Font().SetColor(7); }, [](TTavGauge& x) { x.Font().SetColor(7); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paintsOf([&] { c.change(g); }), 1) << c.name;
        EXPECT_EQ(paintsOf([&] { c.same(g); }), 0) << c.name << " set to its value";
    }
    // Assignments always repaint, whatever they assign.
    EXPECT_GE(paintsOf([&] { g.SetTextureOnBack(g.TextureOnBack()); }), 1);
    EXPECT_GE(paintsOf([&] { g.SetTextureOnFore(texture); }), 1);
    EXPECT_GE(paintsOf([&] { g.SetTextureOnFore(texture); }), 1);
    EXPECT_GE(paintsOf([&] { g.SetFont(g.Font()); }), 1);
    // Fields without setters change nothing on screen until the next paint.
    EXPECT_EQ(paintsOf([&] {
                  // Plain fields bypass any setter, so no repaint is triggered.
                  g.Edge = 3;
                  g.ForeAsBlocks = true;
                  g.RunningStrip = true;
                  g.Pie3DHeight = 4;
              }),
              0);
}

// With a range of 1000, progress 4 and 9 are still 0 %, so they do not paint. 10 reaches 1 % and
// paints.
TEST_F(GaugeRepaint, ProgressRepaintsOnlyWhenTheWholePercentChanges)
{
    g.SetMaxValue(1000);
    g.paints = 0;
    EXPECT_EQ(paintsOf([&] { g.SetProgress(4); }), 0);
    EXPECT_EQ(g.Progress(), 4);
    EXPECT_EQ(paintsOf([&] { g.SetProgress(9); }), 0);
    EXPECT_EQ(paintsOf([&] { g.SetProgress(10); }), 1);
    EXPECT_EQ(paintsOf([&] { g.SetProgress(10); }), 0);
    // Stepping 10 gives 20, which is 2 %, so it paints.
    EXPECT_EQ(paintsOf([&] { g.StepProgress(10); }), 1);
    EXPECT_EQ(paintsOf([&] { g.SetProgress(5000); }), 1);
    // 5000 clamps to 1000, which is already stored, so nothing paints.
    EXPECT_EQ(paintsOf([&] { g.SetProgress(5000); }), 0); // clamped to the same value
    // A limit change paints even though the percent stays at 100: (1000 - 500) / (1000 - 500).
    EXPECT_EQ(paintsOf([&] { g.SetMinValue(500); }), 1);
}

TEST_F(GaugeRepaint, TheScreenShowsThePaintedSurface)
{
    g.SetProgress(37);
    // The grab is converted to RGB32 so that it compares with the image made from the canvas
    // bitmap.
    const QImage shown = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(150, 20));
    EXPECT_EQ(shown, ImageFromBitmap(g.Canvas()));
    // At 37 % the bar covers x = 20, so this pixel shows the default fore colour.
    EXPECT_EQ(g.Canvas().Pixel(20, 10), 0x800000);
}

TEST_F(GaugeRepaint, AnErrorWhilePaintingOnScreenReachesTheDefaultErrorHandler)
{
    QStringList errors;
    // SetText repaints at once, and formatting "%s" with the percent fails. The error must reach
    // the sink rather than escape SetText. The sink is reset right after so later tests use the
    // default handler.
    Application::setErrorSink([&](const QString& m) { errors << m; });
    g.SetText(QStringLiteral("%s"));
    Application::setErrorSink({});
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.front(), QStringLiteral("Format '%s' invalid or incompatible with argument"));
    // The failing format is still stored; the failed paint does not revert it.
    EXPECT_EQ(g.Text(), QStringLiteral("%s"));
}

TEST(GaugeFont, AssigningAFontCopiesTheOrdinaryAttributesOnly)
{
    TTavGauge g;
    TGFont other;
    other.SetName(QStringLiteral("DejaVu Serif"));
    other.SetHeight(-17);
    other.SetStyle(fsBold | fsItalic);
    other.SetColor(0x123456);
    other.SetColorOnFilled(0x111111);
    other.SetColorOnBackground(0x222222);
    other.SetFixTextColor(true);
    // SetFont copies name, height, style and colour only. The three gauge-specific colour settings
    // keep their defaults (0xFFFFFF, 0 and false).
    g.SetFont(other);
    EXPECT_EQ(g.Font().Name(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(g.Font().Height(), -17);
    EXPECT_EQ(g.Font().Style(), TFontStyles(fsBold | fsItalic));
    EXPECT_EQ(g.Font().Color(), 0x123456);
    EXPECT_EQ(g.Font().ColorOnFilled(), 0xFFFFFF);
    EXPECT_EQ(g.Font().ColorOnBackground(), 0);
    EXPECT_FALSE(g.Font().FixTextColor());
}

TEST(GaugeFrame3D, TogglesTheFramedStyleOnly)
{
    TTavGauge g;
    g.SetProgress(40);
    g.Paint();
    const TBitmap before = g.Canvas();
    g.SetFrame3D(false);
    EXPECT_FALSE(g.Framed());
    g.Paint();
    // With the default single border, turning Frame3D off changes the Framed flag but no pixel of
    // the painted surface.
    EXPECT_TRUE(pixelsAre(g.Canvas(), [&](int x, int y) { return before.Pixel(x, y); }));
    g.SetFrame3D(true);
    EXPECT_TRUE(g.Framed());
}

} // namespace
