#pragma once
// The desktop as a whole: the width of the virtual desktop over all screens, which is what
// windows centred on "the desktop" are placed by.
namespace Desktop {

int Width();
// Tests stand in a desktop of a given width; 0 gives the real one back.
void setWidthForTests(int width);

} // namespace Desktop
