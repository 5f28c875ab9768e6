#include "layoutgeometry.h"

#include <algorithm>
#include <cmath>

int TextBoxWidth(int panelWidth)
{
    // 0.8 * W is never half-way for a whole W, so rounding is unambiguous.
    if (panelWidth >= 0)
        return (8 * panelWidth + 5) / 10;
    return -((-8 * panelWidth + 5) / 10);
}

std::optional<QRect> FittedVideoRect(QSize video, QSize panel)
{
    const int w = video.width(), h = video.height();
    if (w == 0 || h == 0)
        return std::nullopt;
    const double k = std::min(double(panel.width()) / w, double(panel.height()) / h);
    // std::rint rounds half-way cases to the even neighbour in the default rounding mode.
    const int W = std::min(panel.width(), int(std::rint(w * k)));
    const int H = std::min(panel.height(), int(std::rint(h * k)));
    return QRect(20, 20, W - 40, H - 40);
}
