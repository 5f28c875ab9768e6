#pragma once
// The desktop as a whole: the width of the virtual desktop over all screens, which is what
// windows centred on "the desktop" are placed by, and whether a window manager runs on it.
namespace Desktop {

int Width();
// Tests stand in a desktop of a given width; 0 gives the real one back.
void setWidthForTests(int width);

// Whether a window manager looks after the windows, so that a window can be minimised and
// brought back. Always true off X: there the desktop itself does it.
bool WindowManagerRuns();

} // namespace Desktop
