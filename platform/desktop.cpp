#include "desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Desktop {
namespace {
int g_testWidth = 0;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window named by `window`'s property, or none.
xcb_window_t windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool windowManagerOnX(xcb_connection_t* connection, int screenNumber)
{
    // A window manager after the inter-client conventions owns the selection of its screen.
    const QByteArray selection = "WM_S" + QByteArray::number(screenNumber);
    const xcb_atom_t wmSelection = atom(connection, selection.constData());
    if (wmSelection != XCB_ATOM_NONE) {
        const ReplyPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, wmSelection), nullptr));
        if (owner && owner->owner != XCB_WINDOW_NONE)
            return true;
    }
    // One after the desktop conventions names a check window on the root that names itself;
    // a window manager that has gone leaves the root's name of a window that no longer exists.
    const xcb_screen_t* screen = nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
        if (i == screenNumber)
            screen = it.data;
    if (!screen)
        return false;
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return false;
    const xcb_window_t child = windowProperty(connection, screen->root, check);
    return child != XCB_WINDOW_NONE && windowProperty(connection, child, check) == child;
}
} // namespace

int Width()
{
    if (g_testWidth > 0)
        return g_testWidth;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().width() : 0;
}

void setWidthForTests(int width) { g_testWidth = width; }

bool WindowManagerRuns()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return true;
    // The screen of the display the program was started on.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    const int screenNumber = dot > colon && colon >= 0 ? display.mid(dot + 1).toInt() : 0;
    return windowManagerOnX(x11->connection(), screenNumber);
}

void MoveWindow(QWidget* window, QPoint at)
{
    window->move(at);
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return;
    // The contents' place: the frame, where the library knows of one, lies around them.
    const QPoint contents = at + (window->geometry().topLeft() - window->pos());
    const uint32_t place[] = {static_cast<uint32_t>(contents.x()), static_cast<uint32_t>(contents.y())};
    xcb_configure_window(x11->connection(), static_cast<xcb_window_t>(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_flush(x11->connection());
}

} // namespace Desktop
