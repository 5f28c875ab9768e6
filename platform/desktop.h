#pragma once
// The desktop as a whole: the width of the virtual desktop over all screens, which is what
// windows centred on "the desktop" are placed by, and whether a window manager runs on it.
#include <QPoint>

class QWidget;

namespace Desktop {

int Width();
// Tests stand in a desktop of a given width; 0 gives the real one back.
void setWidthForTests(int width);

// Whether a window manager looks after the windows, so that a window can be minimised and
// brought back. Always true off X: there the desktop itself does it.
bool WindowManagerRuns();

// Moves a top-level window to `at` (the place of its frame, as QWidget::move takes it). The
// GUI library skips a move to where it believes the window is, and on X its belief can lag
// behind the screen (a window manager's move it has not heard of): there the window system is
// asked directly as well, so that the window lands at `at` whatever the library believed.
void MoveWindow(QWidget* window, QPoint at);

} // namespace Desktop
