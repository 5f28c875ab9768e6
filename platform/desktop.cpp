#include "desktop.h"

#include <QGuiApplication>
#include <QScreen>

namespace Desktop {
namespace {
int g_testWidth = 0;
} // namespace

int Width()
{
    if (g_testWidth > 0)
        return g_testWidth;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().width() : 0;
}

void setWidthForTests(int width) { g_testWidth = width; }

} // namespace Desktop
