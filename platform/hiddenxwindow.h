#pragma once
// A window of the X display that is never shown and lasts as long as the program: a place
// where an X output can be told to draw while it has no window of its own to draw into. It
// lives on a display connection of its own, so that it outlasts every window of the GUI
// library, also while the program ends.
namespace HiddenXWindow {

// The window's id; 0 when no X display can be reached.
unsigned long Id();

} // namespace HiddenXWindow
