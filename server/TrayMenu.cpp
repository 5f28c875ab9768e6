#include "TrayMenu.h"

#include "controls.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

const QString Caption = QStringLiteral("Plakatix");
constexpr TColor CaptionColor = 0xFFEDD7;
constexpr TColor GradientFrom = 0x7D3D02;
constexpr TColor GradientTo = 0xFFBE37;

int blend(int from, int to, int band) { return from + (to - from) * band / (TTrayMenu::GradientColors - 1); }

} // namespace

TTrayMenu::TTrayMenu(QWidget* parent) : QMenu(parent)
{
    // The items lie right of the caption strip.
    setContentsMargins(StripWidth, 0, 0, 0);
}

QColor TTrayMenu::StripColor(int band)
{
    const QColor from = ColorFromTColor(GradientFrom);
    const QColor to = ColorFromTColor(GradientTo);
    return QColor(blend(from.red(), to.red(), band), blend(from.green(), to.green(), band),
                  blend(from.blue(), to.blue(), band));
}

void TTrayMenu::PaintStrip(QPainter& painter, const QRect& strip)
{
    // Banded, not smooth: 64 bands of one colour each, the first at the caption's end.
    for (int band = 0; band < GradientColors; ++band) {
        const int bottom = strip.bottom() + 1 - strip.height() * band / GradientColors;
        const int top = strip.bottom() + 1 - strip.height() * (band + 1) / GradientColors;
        painter.fillRect(QRect(strip.left(), top, strip.width(), bottom - top), StripColor(band));
    }

    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(13);
    font.setBold(true);
    painter.save();
    painter.setFont(font);
    painter.setPen(ColorFromTColor(CaptionColor));
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Turned by 90 degrees so that it reads upwards; aligned bottom-left, which in the turned
    // frame is its left and top.
    painter.translate(strip.left(), strip.bottom() + 1);
    painter.rotate(-90);
    const QRect turned(4, 3, strip.height() - 4, strip.width() - 3);
    painter.drawText(turned, Qt::AlignLeft | Qt::AlignTop, Caption);
    painter.restore();
}

void TTrayMenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);
    QPainter painter(this);
    PaintStrip(painter, QRect(0, 0, StripWidth, height()));
}
