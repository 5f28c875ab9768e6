#pragma once
// Text on pixel bitmaps: measuring with a control's font and drawing the glyphs alone
// (the background stays untouched). Glyphs are rasterised without smoothing, so every
// pixel of a glyph has exactly the text's colour. Needs a QGuiApplication.
#include "font.h"
#include "pixelbitmap.h"

#include <QFont>
#include <QString>

namespace BitmapText {

QFont QtFont(const TFont& font);

int TextWidth(const TFont& font, const QString& text);
// The font's cell height (ascent plus descent), also for an empty text.
int TextHeight(const TFont& font, const QString& text);

// Draws the glyphs of text in color with the text's top-left corner at (x, y).
void TextOut(TBitmap& target, const TFont& font, int x, int y, const QString& text, TColor color);
// The same, clipped to the rectangle. Returns the part of the target that the glyphs may
// have changed (empty for an empty text); every pixel outside it is left as it was.
TRect TextRect(TBitmap& target, const TRect& clip, const TFont& font, int x, int y, const QString& text, TColor color);

} // namespace BitmapText
