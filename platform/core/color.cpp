#include "color.h"

#include <iterator>

namespace {

// The colours of a light desktop scheme, by system colour index, as 0x00RRGGBB.
constexpr std::uint32_t SystemColors[] = {
    0xC8C8C8, // scroll bar
    0x000000, // desktop
    0x99B4D1, // active caption
    0xBFCDDB, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xF4F7FC, // inactive border
    0xABABAB, // application workspace
    0x0078D7, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // grey text
    0x000000, // button text
    0x000000, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3-D dark shadow
    0xE3E3E3, // 3-D light
    0x000000, // tooltip text
    0xFFFFE1, // tooltip background
    0xB5B5B5, // (unused index)
    0x0066CC, // hot-tracked item
    0xB9D1EA, // active caption gradient
    0xD7E4F2, // inactive caption gradient
    0x3399FF, // highlighted menu item
    0xF0F0F0, // menu bar
};

} // namespace

TColor ColorToRGB(TColor color)
{
    if (color >= 0)
        return color;
    const unsigned index = unsigned(color) & 0xFF;
    // An index the scheme does not know is black, as the system answers for it.
    if ((unsigned(color) & 0x7FFFFF00u) != 0 || index >= std::size(SystemColors))
        return clBlack;
    return ColorFromRgb(SystemColors[index]);
}
