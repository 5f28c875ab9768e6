#include "hiddenxwindow.h"

#include <X11/Xlib.h>

#include <mutex>

namespace HiddenXWindow {

unsigned long Id()
{
    static std::once_flag once;
    static Window window = 0;
    std::call_once(once, [] {
        // Never closed: the connection, and the window with it, end with the program.
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XFlush(display);
    });
    return window;
}

} // namespace HiddenXWindow
