#pragma once
// A bitmap whose every pixel tells where it came from, so that a copy, a fill or a clip that puts
// a pixel in the wrong place shows which source pixel landed there.

#include "pixelbitmap.h"

inline TColor coded(int x, int y) { return TColor(0x000040 | ((x & 0xFF) << 8) | ((y & 0xFF) << 16)); }

inline TBitmap codedBitmap(int w, int h)
{
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, coded(x, y));
    return b;
}
