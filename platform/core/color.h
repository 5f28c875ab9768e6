#pragma once
// Windows colour values: $00BBGGRR, or a system colour ($80000000 + the colour's index),
// which the drawing code resolves to the colour of this desktop's scheme.
#include <cstdint>

using TColor = int;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNavy = 0x800000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clGrayText = TColor(0x80000011);

// The colour as $00BBGGRR, system colours replaced by this scheme's value.
TColor ColorToRGB(TColor color);

// The same colour as 0x00RRGGBB, the order in which the pixel bitmaps store it.
constexpr std::uint32_t RgbFromColor(TColor rgb)
{
    const auto c = std::uint32_t(rgb);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr TColor ColorFromRgb(std::uint32_t rgb)
{
    return TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}
