#pragma once
// The progress gauge: a custom-drawn control that shows where Progress lies between
// MinValue and MaxValue as a horizontal or vertical bar or as a flat or 3-D pie, filled with
// a colour or with tiled textures, with an optional percentage text in two colours. Each
// paint composes the picture off screen and reaches the control's surface in one copy.
#include "controltypes.h"
#include "font.h"
#include "pixelbitmap.h"

#include <QString>
#include <QWidget>

enum TTavGaugeKind : unsigned char { tgkHorizontalBar = 0, tgkVerticalBar = 1, tgkPie3D = 2, tgkPie = 3 };
enum TTavVerAlignment : unsigned char { taTop = 0, taCentered = 1, taBottom = 2 };

// The gauge's text font: the colours of the text over the filled and the unfilled part,
// or one fixed colour. Assign copies the ordinary font attributes only.
class TGFont : public TFont {
public:
    TColor ColorOnFilled() const { return colorOnFilled_; }
    void SetColorOnFilled(TColor color);
    TColor ColorOnBackground() const { return colorOnBackground_; }
    void SetColorOnBackground(TColor color);
    bool FixTextColor() const { return fixTextColor_; }
    void SetFixTextColor(bool fix);

private:
    TColor colorOnBackground_ = 0;
    TColor colorOnFilled_ = 0;
    bool fixTextColor_ = false;
};

// The image bitmap of one paint.
class TBltBitmap : public TBitmap {
public:
    void MakeLike(const TBitmap& source);
};

// Whole percent of value in range, truncated toward zero; 0 for an empty range.
int PercentOfRange(int value, int range);
// Size x (Percent x 0.01) truncated toward zero, both products rounded as the 80-bit
// extended type rounds them, 0.01 being its nearest value (a little below 0.01): so
// 5 % of 20 gives 0 and 60 % of 15 gives 8.
int ScaleByPercent(int percent, int size);

class TTavGauge : public QWidget {
    Q_OBJECT
public:
    explicit TTavGauge(QWidget* owner = nullptr);
    ~TTavGauge() override;

    int MinValue() const { return minValue_; }
    void SetMinValue(int value);
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value);
    int Progress() const { return progress_; }
    void SetProgress(int value);
    TTavGaugeKind Kind() const { return kind_; }
    void SetKind(TTavGaugeKind kind);
    bool ShowText() const { return showText_; }
    void SetShowText(bool show);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TColor ForeColor() const { return foreColor_; }
    void SetForeColor(TColor color);
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor color);
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor color);
    // Only a host's 3-D frame around the control follows this flag; the gauge's own
    // picture does not.
    bool Frame3D() const { return frame3D_; }
    void SetFrame3D(bool on);
    bool Framed() const { return framed_; }
    // Format of the shown text with one integer argument, the percent.
    QString Text() const { return text_; }
    void SetText(const QString& text);
    TAlignment HorTextAlignment() const { return horTextAlignment_; }
    void SetHorTextAlignment(TAlignment alignment);
    TTavVerAlignment VerTextAlignment() const { return verTextAlignment_; }
    void SetVerTextAlignment(TTavVerAlignment alignment);
    // Changing the font's own colours repaints through its change notification.
    TGFont& Font() { return font_; }
    const TGFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    const TBitmap& TextureOnBack() const { return textureOnBack_; }
    void SetTextureOnBack(const TBitmap& texture);
    const TBitmap& TextureOnFore() const { return textureOnFore_; }
    void SetTextureOnFore(const TBitmap& texture);
    bool TransparentBack() const { return transparentBack_; }
    void SetTransparentBack(bool on);
    bool TransparentFore() const { return transparentFore_; }
    void SetTransparentFore(bool on);
    bool TextInCenterFore() const { return textInCenterFore_; }
    void SetTextInCenterFore(bool on);

    // Written directly: a change shows at the next paint.
    bool ForeAsBlocks = false;
    int ForeBlockSize = 0;
    int Edge = 0;
    int Pie3DHeight = 20;
    TColor Pie3DColor = 0;
    bool RunningStrip = false;
    int RuningStep = 1;

    void StepProgress(int step);
    int CurrentPercent() const;

    // While form data is applied, the range setters do not test the range.
    bool Loading() const { return loading_; }
    void SetLoading(bool loading) { loading_ = loading; }

    // Paints the control's whole surface.
    virtual void Paint();
    // Paints at once when the control is shown.
    void Refresh();
    // Makes the bitmap black over the control's size.
    void BlankImage(TBitmap& bitmap) const;
    // What the control shows: its client area as the last paint left it.
    const TBitmap& Canvas() const { return canvas_; }
    TRect ClientRect() const { return {0, 0, width(), height()}; }

    // Drawing state, as the last paint or setter left it.
    const TBitmap& EdgeBitmap() const { return edgeBitmap_; }
    const TBitmap& BackComposed() const { return backComposed_; }
    const TBitmap& ForeComposed() const { return foreComposed_; }
    int StripOffset() const { return stripOffset_; }
    int FilledExtent() const { return filledExtent_; }
    int DrawnExtent() const { return drawnExtent_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FontChanged(TFont& sender);
    void ComposeBackTexture();
    void ComposeForeTexture(const TBitmap& source);
    void PrepareEdgeBitmap();
    int FillEdgeBase(const TBitmap& middle);
    const TBitmap& BackgroundPattern() const;
    void FillBackground(TBitmap& image, const TRect& r) const;
    void DrawBar(TBltBitmap& image, const TRect& r);
    void DrawRunningStrip(TBltBitmap& image, const TRect& r);
    void DrawPie(TBltBitmap& image, const TRect& r);
    void DrawProgressText(TBitmap& target, const TRect& r);

    TGFont font_;
    TBitmap textureOnBack_;
    TBitmap textureOnFore_;
    TBitmap backComposed_;
    TBitmap foreComposed_;
    TBitmap edgeBitmap_;
    TBitmap canvas_;
    TBitmap workScratch_;
    TBltBitmap imageScratch_;
    TBitmap maskScratch_;
    TBitmap passScratch_;

    int minValue_ = 0;
    int maxValue_ = 100;
    int progress_ = 0;
    TTavGaugeKind kind_ = tgkHorizontalBar;
    bool showText_ = true;
    TBorderStyle borderStyle_ = bsSingle;
    TColor foreColor_ = 0x800000;
    TColor backColor_ = 0xFFFFFF;
    TColor borderColor_ = 0;
    bool frame3D_ = true;
    bool framed_ = true;
    QString text_ = QStringLiteral("%d%%");
    TAlignment horTextAlignment_ = taCenter;
    TTavVerAlignment verTextAlignment_ = taCentered;
    bool transparentBack_ = false;
    bool transparentFore_ = false;
    bool textInCenterFore_ = false;
    bool loading_ = false;
    int stripOffset_ = 0;
    int filledExtent_ = 0;
    int drawnExtent_ = 0;
};
