#pragma once
// Textures, expectations and a paint counter for the gauge's tests.
#include "cm_TavGauges.h"
#include "coded_bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The splash's back texture, 6 x 15: a dark olive bead, rounded at its ends, on khaki.
inline TBitmap splashBackTexture()
{
    TBitmap t(6, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool bead = x >= 1 && x <= 4 && y >= 2 && y <= 12 && !((x == 1 || x == 4) && (y == 2 || y == 12));
            t.SetPixel(x, y, bead ? TColor(0x1F5F5F - y) : TColor(0x8CE6F0));
        }
    return t;
}

constexpr TColor PureGreen = 0x00FF00;

// The splash's fore texture, 6 x 15: an orange-to-yellow bead on pure green, green being
// the colour of its bottom-left pixel.
inline TBitmap splashForeTexture()
{
    TBitmap t(6, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool bead = x >= 1 && x <= 4 && y >= 2 && y <= 12 && !((x == 1 || x == 4) && (y == 2 || y == 12));
            t.SetPixel(x, y, bead ? TColor(0x0080FF + (y << 10)) : PureGreen);
        }
    return t;
}

// Counts the paints of a gauge.
class CountingGauge : public TTavGauge {
public:
    int paints = 0;
    void Paint() override
    {
        ++paints;
        TTavGauge::Paint();
    }
};

inline std::string hex(TColor c)
{
    char text[16];
    std::snprintf(text, sizeof text, "$%06X", unsigned(c));
    return text;
}

// Compares every pixel of the bitmap with the expectation; reports the first mismatches.
inline ::testing::AssertionResult pixelsAre(const TBitmap& actual, const std::function<TColor(int x, int y)>& expected)
{
    int wrong = 0;
    std::string report;
    for (int y = 0; y < actual.Height(); ++y)
        for (int x = 0; x < actual.Width(); ++x) {
            const TColor want = ColorToRGB(expected(x, y));
            if (actual.Pixel(x, y) != want) {
                if (++wrong <= 8)
                    report += " (" + std::to_string(x) + "," + std::to_string(y) + ") is " + hex(actual.Pixel(x, y))
                              + " not " + hex(want) + ";";
            }
        }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << report;
}

inline bool inside(int x, int y, const TRect& r) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }
