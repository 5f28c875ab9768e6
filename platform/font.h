#pragma once
// A control's font as the drawing code describes it: face name, height in pixels, style,
// colour and character set, with a notification raised by every change.
#include "color.h"

#include <QString>

#include <functional>

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

constexpr int DEFAULT_CHARSET = 1;
constexpr TColor clWindowText = TColor(0x80000008);

class TFont {
public:
    TFont() = default;
    virtual ~TFont() = default;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    QString Name() const { return name_; }
    void SetName(const QString& name);
    // Below zero: the character height without internal leading, in pixels; above zero:
    // the cell height; 0: the default height.
    int Height() const { return height_; }
    void SetHeight(int height);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Charset() const { return charset_; }
    void SetCharset(int charset);

    // Copies name, height, style, colour and character set, then notifies.
    void Assign(const TFont& source);

    // Raised after every change.
    std::function<void(TFont& sender)> OnChange;

protected:
    void Changed();

private:
    QString name_ = QStringLiteral("MS Sans Serif");
    int height_ = -11;
    TFontStyles style_ = 0;
    TColor color_ = clWindowText;
    int charset_ = DEFAULT_CHARSET;
};
