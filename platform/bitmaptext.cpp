/*
 * Draws text into a TBitmap by first drawing it white on black, without smoothing, in a temporary
 * image. It then writes the text's colour into each target pixel that lies under a white pixel,
 * clipped to the clip rectangle, the bitmap and the temporary image. QtFont turns a TFont into the
 * QFont used for both measuring and drawing. A negative height is a pixel size, zero takes 11
 * pixels, and a positive height is a cell height.
 */
#include "bitmaptext.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace BitmapText {
namespace {

constexpr int DefaultPixelHeight = 11;

// Glyph pixels of one text, drawn white on black in an image with room around the text
// box for overhangs; the text's top-left lies at (Margin, Margin).
struct Glyphs {
    QImage image;
    int margin = 0;
};

Glyphs rasterise(const TFont& font, const QString& text)
{
    const QFont qfont = QtFont(font);
    const QFontMetrics metrics(qfont);
    Glyphs g;
    // A margin of one line height on every side leaves room for glyphs that reach outside their
    // advance box.
    g.margin = metrics.height();
    g.image =
        QImage(metrics.horizontalAdvance(text) + 2 * g.margin, metrics.height() + 2 * g.margin, QImage::Format_RGB32);
    g.image.fill(Qt::black);
    QPainter painter(&g.image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(qfont);
    painter.setPen(Qt::white);
    // Drawing at margin plus ascent puts the top of the text cell at (margin, margin).
    painter.drawText(g.margin, g.margin + metrics.ascent(), text);
    return g;
}

TRect drawGlyphs(TBitmap& target, const TRect& clip, const TFont& font, int x, int y, const QString& text, TColor color)
{
    if (text.isEmpty())
        return {};
    const Glyphs g = rasterise(font, text);
    const std::uint32_t rgb = RgbFromColor(ColorToRGB(color));
    const int left = x - g.margin, top = y - g.margin;
    // The loops run over the overlap of clip, bitmap and image, in target coordinates; with x = 5
    // and a margin of 14 the image starts at -9, so x0 is at least 0.
    const int x0 = std::max({clip.Left, 0, left}), x1 = std::min({clip.Right, target.Width(), left + g.image.width()});
    const int y0 = std::max({clip.Top, 0, top}), y1 = std::min({clip.Bottom, target.Height(), top + g.image.height()});
    // Without smoothing, glyph pixels are white and the rest black, so a red value of 128 or more
    // separates them.
    for (int ty = y0; ty < y1; ++ty) {
        const auto* source = reinterpret_cast<const QRgb*>(g.image.constScanLine(ty - top));
        std::uint32_t* row = target.ScanLine(ty);
        for (int tx = x0; tx < x1; ++tx)
            if (qRed(source[tx - left]) >= 128)
                row[tx] = rgb;
    }
    // Using max keeps an empty overlap an empty rectangle instead of an inverted one.
    return {x0, y0, std::max(x0, x1), std::max(y0, y1)};
}

} // namespace

QFont QtFont(const TFont& font)
{
    QFont qfont(font.Name());
    qfont.setStyleStrategy(QFont::NoAntialias);
    qfont.setBold(font.Style() & fsBold);
    qfont.setItalic(font.Style() & fsItalic);
    qfont.setUnderline(font.Style() & fsUnderline);
    qfont.setStrikeOut(font.Style() & fsStrikeOut);
    const int height = font.Height();
    if (height < 0) {
        qfont.setPixelSize(-height);
    } else if (height == 0) {
        qfont.setPixelSize(DefaultPixelHeight);
    } else {
        // A cell height: scale the character height so that ascent plus descent fit it.
        qfont.setPixelSize(height);
        // For example, height 20 with a measured cell of 23 sets 400 / 23 = 17 pixels, and the
        // floor of one pixel stops a result of zero.
        const int cell = QFontMetrics(qfont).height();
        if (cell > 0)
            qfont.setPixelSize(std::max(1, height * height / cell));
    }
    return qfont;
}

int TextWidth(const TFont& font, const QString& text)
{
    return text.isEmpty() ? 0 : QFontMetrics(QtFont(font)).horizontalAdvance(text);
}

int TextHeight(const TFont& font, const QString&) { return QFontMetrics(QtFont(font)).height(); }

void TextOut(TBitmap& target, const TFont& font, int x, int y, const QString& text, TColor color)
{
    drawGlyphs(target, {0, 0, target.Width(), target.Height()}, font, x, y, text, color);
}

TRect TextRect(TBitmap& target, const TRect& clip, const TFont& font, int x, int y, const QString& text, TColor color)
{
    return drawGlyphs(target, clip, font, x, y, text, color);
}

} // namespace BitmapText
