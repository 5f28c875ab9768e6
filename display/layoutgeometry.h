#pragma once
// The arithmetic of placing a layout's elements.
#include <QRect>
#include <QSize>

#include <optional>

// The width of a banner or column text box: the nearest integer to 0.8 times the width
// of its panel.
int TextBoxWidth(int panelWidth);

// Where a video of natural size `video` is shown in a panel of `panel`: scaled by the
// tighter of the two ratios, each side capped at the panel's (half-way products to the
// even neighbour), at (20, 20) and 40 pixels smaller. Nothing when the video reports
// no size.
std::optional<QRect> FittedVideoRect(QSize video, QSize panel);
