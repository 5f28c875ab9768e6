#pragma once
// The tray icon's popup menu: its items beside a caption strip that shows the product name
// turned by 90 degrees, bottom-left, over a banded gradient.
#include <QColor>
#include <QMenu>

class TTrayMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int StripWidth = 22;
    static constexpr int GradientColors = 64;

    explicit TTrayMenu(QWidget* parent = nullptr);

    // The strip's colours from its caption's end (bottom) to its far end (top).
    static QColor StripColor(int band);
    // Paints the caption strip into `strip` (the strip's rectangle on the painter).
    static void PaintStrip(QPainter& painter, const QRect& strip);

protected:
    void paintEvent(QPaintEvent* event) override;
};
