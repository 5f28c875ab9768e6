// Asks the X server of $DISPLAY what the desktop tests wait for, and answers by its exit
// status (0 yes, 1 no, 2 no display):
//   xprobe owner SELECTION     the selection has an owner (a notification area owns
//                              _NET_SYSTEM_TRAY_S0 once it runs)
//   xprobe keyboard-grabbed    some client holds the keyboard (a window manager does while it
//                              moves a window)
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool owned(xcb_connection_t* connection, const char* selection)
{
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(selection)), selection), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool result = owner && owner->owner != XCB_WINDOW_NONE;
    if (result)
        std::printf("0x%x\n", owner->owner);
    std::free(owner);
    std::free(atom);
    return result;
}

bool keyboardGrabbed(xcb_connection_t* connection, xcb_window_t root)
{
    xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(
        connection, xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool taken = grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    std::free(grab);
    return taken;
}

} // namespace

int main(int argc, char** argv)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return 2;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    bool yes = false;
    if (argc == 3 && std::strcmp(argv[1], "owner") == 0)
        yes = owned(connection, argv[2]);
    else if (argc == 2 && std::strcmp(argv[1], "keyboard-grabbed") == 0)
        yes = keyboardGrabbed(connection, screens.data->root);
    else {
        std::fprintf(stderr, "usage: xprobe owner SELECTION | xprobe keyboard-grabbed\n");
        xcb_disconnect(connection);
        return 2;
    }
    xcb_disconnect(connection);
    return yes ? 0 : 1;
}
