/*
 * Draws a progress gauge as a horizontal bar, a vertical bar, a flat pie or a 3D pie, with an
 * optional percentage text. Each setter stores its value and, when it changed, calls Refresh,
 * which repaints at once; paintEvent runs Paint, which builds the picture in reusable scratch
 * bitmaps and copies it into canvas_, and then draws canvas_ onto the widget. Textures can be laid
 * over the back colour (composed textures) or, for bars, keep their two ends as caps (the edge
 * bitmap). The helpers at the top reproduce 32-bit wrap-around and 80-bit extended rounding, so
 * that the filled length is the truncated extended product of percent, 0.01 and size.
 */
#include "cm_TavGauges.h"

#include "application.h"
#include "bitmapimage.h"
#include "bitmaptext.h"
#include "exception.h"
#include "formatint.h"
#include "storechange.h"

#include <QPainter>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Wide enough to hold the exact product of a 64-bit mantissa and a 64-bit factor without loss.
__extension__ typedef unsigned __int128 UWide;

// 32-bit arithmetic that wraps around, as the gauge's Integer sums and differences do.
int wrap(std::int64_t v) { return int(std::uint32_t(std::uint64_t(v))); }

// A value of the 80-bit extended type: mantissa x 2^exponent, at most 64 significant bits.
struct Extended {
    std::uint64_t mantissa;
    // Power of two that the mantissa is scaled by; it is negative for values below the mantissa's
    // own size.
    int exponent;
};

// Rounds an exact product to 64 significant bits, to nearest with ties to even.
Extended roundToExtended(UWide v, int exponent)
{
    // Counts the significant bits of v; v = 0 gives 0 bits and is returned unchanged.
    int bits = 0;
    for (UWide t = v; t; t >>= 1)
        ++bits;
    if (bits <= 64)
        return {std::uint64_t(v), exponent};
    // The low `shift` bits are dropped: for example, 66 bits gives shift 2, so the top 64 bits are
    // kept and the exponent grows by 2.
    const int shift = bits - 64;
    UWide q = v >> shift;
    const UWide rest = v & ((UWide(1) << shift) - 1), half = UWide(1) << (shift - 1);
    // Round to nearest: a rest above half rounds up, and exactly half rounds up only when q is odd
    // (ties to even). With shift 2, a rest of 2 is the half.
    if (rest > half || (rest == half && (q & 1)))
        ++q;
    // Rounding up can carry into a 65th bit; one more shift brings it back to 64 bits, and the
    // dropped bit is then zero.
    if (q >> 64)
        return {std::uint64_t(q >> 1), exponent + shift + 1};
    return {std::uint64_t(q), exponent + shift};
}

// The extended value nearest to 0.01: 0xA3D70A3D70A3D70A x 2^-70.
constexpr std::uint64_t HundredthMantissa = 0xA3D70A3D70A3D70Aull;
constexpr int HundredthExponent = -70;

// Within Target, every pixel of Source whose colour is exactly keyColor takes textColor:
// Source is copied into the scratch bitmap with the key replaced, then drawn back at (x, y).
void RecolourTextPart(TBitmap& scratch, TBitmap& target, int width, int height, int x, int y, const TRect& source,
                      TColor keyColor, TColor textColor)
{
    // The scratch bitmap is sized to the part, so the copy starts at its origin; BrushCopy turns
    // the key-coloured pixels of source into textColor.
    scratch.SetSize(width, height);
    scratch.BrushCopy({0, 0, width, height}, target, source, keyColor, ColorToRGB(textColor));
    target.Draw(x, y, scratch, cmSrcCopy);
}

} // namespace

int PercentOfRange(int value, int range)
{
    // An empty range counts as 0 percent rather than dividing by zero.
    if (range == 0)
        return 0;
    // The product is taken in 64 bits and truncates toward zero: value 1, range 3 gives 33, value
    // -1 gives 0.
    return wrap(std::int64_t(value) * 100 / range);
}

int ScaleByPercent(int percent, int size)
{
    // Zero on either side gives 0 before any extended arithmetic.
    if (percent == 0 || size == 0)
        return 0;
    // The work is done on magnitudes and the sign is put back at the end, so the truncation is
    // toward zero for negative results too.
    const bool negative = (percent < 0) != (size < 0);
    const std::uint64_t p = std::uint64_t(std::llabs(std::int64_t(percent)));
    const std::uint64_t s = std::uint64_t(std::llabs(std::int64_t(size)));
    // First rounding: percent times the extended 0.01, rounded to 64 significant bits, as one
    // extended multiplication would give.
    const Extended share = roundToExtended(UWide(p) * HundredthMantissa, HundredthExponent);
    // Second rounding: that share times the size, again rounded to 64 bits.
    const Extended scaled = roundToExtended(UWide(share.mantissa) * s, share.exponent);
    std::uint64_t whole = 0;
    // The integer part is the mantissa shifted by the exponent, with the fraction dropped: a
    // scaled value just under 75 gives 74. Shifts of 64 or more give 0.
    if (scaled.exponent >= 0)
        whole = scaled.exponent < 64 ? scaled.mantissa << scaled.exponent : 0;
    else if (scaled.exponent > -64)
        whole = scaled.mantissa >> -scaled.exponent;
    // The negated magnitude is cut down to 32 bits by wrap, as the gauge's Integer results are.
    const std::int64_t result = negative ? -std::int64_t(whole) : std::int64_t(whole);
    return wrap(result);
}

// StoreChange reports whether the value differed; Changed then runs OnChange, which the gauge
// wires to FontChanged and so to a repaint.
void TGFont::SetColorOnFilled(TColor color)
{
    if (StoreChange(colorOnFilled_, color))
        Changed();
}

void TGFont::SetColorOnBackground(TColor color)
{
    if (StoreChange(colorOnBackground_, color))
        Changed();
}

void TGFont::SetFixTextColor(bool fix)
{
    if (StoreChange(fixTextColor_, fix))
        Changed();
}

void TBltBitmap::MakeLike(const TBitmap& source)
{
    // Copies only the size; the pixels are set by the caller, and Paint blackens them right after.
    SetWidth(source.Width());
    SetHeight(source.Height());
}

TTavGauge::TTavGauge(QWidget* owner) : QWidget(owner)
{
    font_.SetColor(clBlack);
    font_.SetColorOnBackground(clBlack);
    font_.SetColorOnFilled(clWhite);
    font_.SetFixTextColor(false);
    // Any font change, including these setters, now repaints the gauge through FontChanged.
    font_.OnChange = [this](TFont& sender) { FontChanged(sender); };
    // The control paints every pixel of its client area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The default size, before any owner layout applies.
    resize(150, 20);
}

// Unhooked first, so that nothing done to the font while it is destroyed calls back into the
// gauge.
TTavGauge::~TTavGauge() { font_.OnChange = nullptr; }

// ---- setters -------------------------------------------------------------------------

void TTavGauge::SetMinValue(int value)
{
    if (value == minValue_)
        return;
    // While loading, the order of min and max is not checked, so the two can be set one after the
    // other in any order. The message shows the range the new minimum must lie in.
    if (!loading_ && value > maxValue_)
        throw Exception(
            QStringLiteral("Value must be between %1 and %2").arg(-2147483647).arg(wrap(std::int64_t(maxValue_) - 1)));
    minValue_ = value;
    // The progress is kept inside the new range; raising the minimum above it moves it up.
    if (progress_ < value)
        progress_ = value;
    Refresh();
}

void TTavGauge::SetMaxValue(int value)
{
    if (value == maxValue_)
        return;
    if (!loading_ && value < minValue_)
        throw Exception(
            QStringLiteral("Value must be between %1 and %2").arg(wrap(std::int64_t(minValue_) + 1)).arg(2147483647));
    maxValue_ = value;
    if (progress_ > value)
        progress_ = value;
    Refresh();
}

void TTavGauge::SetProgress(int value)
{
    // The percent is taken before the change, so that the repaint below depends only on whether
    // the shown whole percent moved: with range 0..1000, moving from 0 to 5 stays at 0 percent and
    // does not repaint.
    const int old = CurrentPercent();
    if (value < minValue_)
        value = minValue_;
    else if (value > maxValue_)
        value = maxValue_;
    // A value that clamps to the stored one is no change.
    if (value == progress_)
        return;
    progress_ = value;
    // Steps within one whole percent are stored without a repaint.
    if (CurrentPercent() != old)
        Refresh();
}

void TTavGauge::SetKind(TTavGaugeKind kind)
{
    if (StoreChange(kind_, kind))
        Refresh();
}

void TTavGauge::SetShowText(bool show)
{
    if (StoreChange(showText_, show))
        Refresh();
}

void TTavGauge::SetBorderStyle(TBorderStyle style)
{
    if (StoreChange(borderStyle_, style))
        Refresh();
}

void TTavGauge::SetBorderColor(TColor color)
{
    if (StoreChange(borderColor_, color))
        Refresh();
}

void TTavGauge::SetForeColor(TColor color)
{
    if (StoreChange(foreColor_, color))
        Refresh();
}

void TTavGauge::SetBackColor(TColor color)
{
    if (!StoreChange(backColor_, color))
        return;
    // The composed fore texture keeps the former colour until a setter composes it again.
    ComposeBackTexture();
    Refresh();
}

void TTavGauge::SetFrame3D(bool on)
{
    if (!StoreChange(frame3D_, on))
        return;
    // framed_ always follows frame3D_ when this setter changes it.
    framed_ = on;
    Refresh();
}

void TTavGauge::SetText(const QString& text)
{
    if (StoreChange(text_, text))
        Refresh();
}

void TTavGauge::SetHorTextAlignment(TAlignment alignment)
{
    if (StoreChange(horTextAlignment_, alignment))
        Refresh();
}

void TTavGauge::SetVerTextAlignment(TTavVerAlignment alignment)
{
    if (StoreChange(verTextAlignment_, alignment))
        Refresh();
}

void TTavGauge::SetTextInCenterFore(bool on)
{
    if (StoreChange(textInCenterFore_, on))
        Refresh();
}

void TTavGauge::SetTransparentBack(bool on)
{
    if (!StoreChange(transparentBack_, on))
        return;
    // The back texture is composed first: ComposeForeTexture fills under the fore texture with
    // FillBackground, which reads the composed back texture while transparentBack_ is set.
    if (on)
        ComposeBackTexture();
    // The fore texture is composed again whether the switch went on or off, so that its background
    // matches the new back pattern.
    ComposeForeTexture(textureOnFore_);
    Refresh();
}

void TTavGauge::SetTransparentFore(bool on)
{
    if (!StoreChange(transparentFore_, on))
        return;
    if (on)
        ComposeForeTexture(textureOnFore_);
    Refresh();
}

void TTavGauge::SetTextureOnBack(const TBitmap& texture)
{
    textureOnBack_.Assign(texture);
    if (transparentBack_)
        ComposeBackTexture();
    Refresh();
}

void TTavGauge::SetTextureOnFore(const TBitmap& texture)
{
    textureOnFore_.Assign(texture);
    if (transparentFore_)
        ComposeForeTexture(textureOnFore_);
    Refresh();
}

void TTavGauge::SetFont(const TFont& font)
{
    font_.Assign(font);
    Refresh();
}

void TTavGauge::FontChanged(TFont&) { Refresh(); }

// ---- progress ------------------------------------------------------------------------

void TTavGauge::StepProgress(int step) { SetProgress(wrap(std::int64_t(progress_) + step)); }

int TTavGauge::CurrentPercent() const
{
    return PercentOfRange(wrap(std::int64_t(progress_) - minValue_), wrap(std::int64_t(maxValue_) - minValue_));
}

// ---- painting ------------------------------------------------------------------------

void TTavGauge::Refresh() { repaint(); }

void TTavGauge::paintEvent(QPaintEvent*)
{
    // Paint runs inside Application::Guarded; the canvas is drawn afterwards with whatever Paint
    // left in it.
    Application::Guarded([this] { Paint(); });
    QPainter painter(this);
    painter.drawImage(0, 0, ImageFromBitmap(canvas_));
}

void TTavGauge::BlankImage(TBitmap& bitmap) const
{
    bitmap.CopyRect({0, 0, width(), height()}, bitmap, {0, 0, width(), height()}, cmBlackness);
}

void TTavGauge::Paint()
{
    canvas_.SetSize(width(), height());
    // The two bitmaps of a paint keep their memory from one paint to the next; each paint
    // sizes and blackens them before use.
    TBitmap& work = workScratch_;
    TRect r = ClientRect();
    // Pies never get the rectangle frame; a bordered pie draws an ellipse outline in DrawPie
    // instead.
    const bool frame = borderStyle_ == bsSingle && kind_ != tgkPie;
    if (frame) {
        work.SetHeight(height() - 1);
        work.SetWidth(width() - 1);
        // With a frame, the drawing area r leaves a one-pixel border on every side for the frame
        // drawn later.
        r = InflateRect(r, -1, -1);
    } else {
        work.SetHeight(height());
        work.SetWidth(width());
    }
    BlankImage(work);
    {
        TBltBitmap& image = imageScratch_;
        image.MakeLike(work);
        BlankImage(image);
        if (kind_ == tgkHorizontalBar || kind_ == tgkVerticalBar)
            DrawBar(image, r);
        else
            DrawPie(image, r);
        // work was blackened just before, so XOR with it leaves exactly the gauge image; the text
        // then goes on top.
        work.Draw(0, 0, image, cmSrcInvert);
        if (showText_)
            DrawProgressText(work, r);
    }
    if (frame)
        canvas_.FrameRect(ClientRect(), borderColor_);
    // Only r is copied, so the frame drawn into canvas_ just before stays around it.
    canvas_.CopyRect(r, work, r, cmSrcCopy);
}

// ---- composed textures ---------------------------------------------------------------

namespace {
// Draws source transparently at every multiple of its size up to the given bounds;
// with bounds of the source's own size only the copy at (0, 0) lands inside the target.
void drawTiledTransparently(TBitmap& target, const TBitmap& source, int boundWidth, int boundHeight)
{
    // Both loops include the bound itself, so the tiles at x = boundWidth and y = boundHeight are
    // drawn too; with bounds of the source's size they fall outside.
    for (int y = 0; y <= boundHeight; y += source.Height())
        for (int x = 0; x <= boundWidth; x += source.Width())
            target.DrawTransparent(x, y, source);
}
} // namespace

void TTavGauge::ComposeBackTexture()
{
    if (textureOnBack_.Empty())
        return;
    // The composed texture is the back colour with the back texture drawn over it transparently,
    // one texture in size.
    backComposed_.SetSize(textureOnBack_.Width(), textureOnBack_.Height());
    backComposed_.FillRect({0, 0, backComposed_.Width(), backComposed_.Height()}, backColor_);
    drawTiledTransparently(backComposed_, textureOnBack_, textureOnBack_.Width(), textureOnBack_.Height());
}

// The pattern the background is filled with: the composed one when the back is transparent, the
// raw texture otherwise.
const TBitmap& TTavGauge::BackgroundPattern() const { return transparentBack_ ? backComposed_ : textureOnBack_; }

void TTavGauge::FillBackground(TBitmap& image, const TRect& r) const
{
    if (textureOnBack_.Empty())
        image.FillRect(r, backColor_);
    else
        image.FillRect(r, TBrush::Pattern(BackgroundPattern()));
}

void TTavGauge::ComposeForeTexture(const TBitmap& source)
{
    if (source.Empty())
        return;
    foreComposed_.SetSize(source.Width(), source.Height());
    // Under a transparent fore texture shows the gauge background, which itself may be the
    // composed back texture.
    FillBackground(foreComposed_, {0, 0, source.Width(), source.Height()});
    drawTiledTransparently(foreComposed_, source, source.Width(), source.Height());
}

int TTavGauge::FillEdgeBase(const TBitmap& middle)
{
    const int f = filledExtent_;
    // A fill longer than both caps gets the texture's middle as a pattern along its whole length,
    // and caps Edge pixels long are copied over its ends. With Edge 4, a fill of 20 gets 4-pixel
    // caps.
    if (f > 2 * Edge) {
        edgeBitmap_.FillRect({0, 0, edgeBitmap_.Width(), edgeBitmap_.Height()}, TBrush::Pattern(middle));
        return Edge;
    }
    // The two caps cover the whole bitmap, overlapping by one or two pixels.
    return f / 2 + 1;
}

void TTavGauge::PrepareEdgeBitmap()
{
    const TBitmap& texture = textureOnFore_;
    const int e = Edge, tw = texture.Width(), th = texture.Height();
    const bool horizontal = kind_ == tgkHorizontalBar;
    // A horizontal fill is limited to the widget's width, and filledExtent_ keeps that limited
    // value for the text placement.
    if (horizontal && width() < filledExtent_)
        filledExtent_ = width();
    const int f = filledExtent_;
    TBitmap middle;
    if (horizontal) {
        // The middle is the texture with Edge pixels cut off each end along the bar's axis.
        middle.SetSize(tw - 2 * e, th);
        middle.CopyRect({0, 0, middle.Width(), th}, texture, {e, 0, e + middle.Width(), th});
        edgeBitmap_.SetSize(f, th);
    } else {
        middle.SetSize(tw, th - 2 * e);
        middle.CopyRect({0, 0, tw, middle.Height()}, texture, {0, e, tw, e + middle.Height()});
        edgeBitmap_.SetSize(tw, f);
    }
    // c is the cap length: with Edge 4, a fill of 6 gives caps of 4 that overlap by 2 pixels, a
    // fill of 7 caps that overlap by 1.
    const int c = FillEdgeBase(middle);
    // End cap first, so that the start cap wins where the two overlap.
    if (horizontal) {
        // The end cap is the texture's last c pixels, placed at the fill's end; the start cap is
        // its first c pixels at position 0.
        edgeBitmap_.CopyRect({f - c, 0, f, th}, texture, {tw - c, 0, tw, th});
        edgeBitmap_.CopyRect({0, 0, c, th}, texture, {0, 0, c, th});
    } else {
        edgeBitmap_.CopyRect({0, f - c, tw, f}, texture, {0, th - c, tw, th});
        edgeBitmap_.CopyRect({0, 0, tw, c}, texture, {0, 0, tw, c});
    }
}

// ---- bars ----------------------------------------------------------------------------

void TTavGauge::DrawBar(TBltBitmap& image, const TRect& r)
{
    const int w1 = r.Right - r.Left + 1, h1 = r.Bottom - r.Top + 1;
    // Both extents start at zero on every paint, so a running strip or an empty gauge leaves none
    // for DrawProgressText.
    filledExtent_ = 0;
    drawnExtent_ = 0;
    FillBackground(image, r);
    // The running strip replaces the proportional fill altogether.
    if (RunningStrip) {
        DrawRunningStrip(image, r);
        return;
    }
    const bool hasFore = !textureOnFore_.Empty();
    auto blocks = [&](int full, int textureSize) {
        if (!ForeAsBlocks)
            return filledExtent_;
        const int block = ForeBlockSize != 0 ? ForeBlockSize : textureSize;
        // In block mode the drawn length is rounded down to whole blocks, except at full fill:
        // with no block size and a texture 10 wide, a fill of 37 draws 30, and a full bar of 150
        // draws 150.
        return filledExtent_ == full ? filledExtent_ : filledExtent_ / block * block;
    };

    if (kind_ == tgkHorizontalBar) {
        // Capped at the bar's width; a fill shorter than one pixel draws nothing.
        filledExtent_ = std::min(ScaleByPercent(CurrentPercent(), w1), w1);
        if (filledExtent_ < 1)
            return;
        if (!hasFore) {
            image.FillRect({r.Left, r.Top, filledExtent_, h1}, foreColor_);
            return;
        }
        const TBitmap* pattern = &textureOnFore_;
        if (transparentFore_) {
            // A transparent fore texture with edges is composed from the edge bitmap, so that the
            // caps sit on the background too.
            if (Edge > 0) {
                PrepareEdgeBitmap();
                ComposeForeTexture(edgeBitmap_);
            }
            // Without edges, the fore texture composed by the last setter call is used.
            pattern = &foreComposed_;
        } else if (Edge > 0) {
            PrepareEdgeBitmap();
            pattern = &edgeBitmap_;
        }
        // filledExtent_ keeps the exact fill for the text, drawnExtent_ the block-rounded length
        // that is painted.
        drawnExtent_ = blocks(w1, textureOnFore_.Width());
        image.FillRect({r.Left, r.Top, drawnExtent_, h1}, TBrush::Pattern(*pattern));
        return;
    }

    // Vertical: the bar fills upwards from the bottom.
    filledExtent_ = ScaleByPercent(CurrentPercent(), h1);
    // A fill above the bar's height is held one pixel short of it.
    if (filledExtent_ > h1)
        filledExtent_ = h1 - 1;
    if (filledExtent_ < 1)
        return;
    if (!hasFore) {
        // The fill is measured from the bar's bottom, so its top edge is at h1 minus the fill.
        image.FillRect({r.Left, h1 - filledExtent_, w1, h1}, foreColor_);
        return;
    }
    const TBitmap& pattern = transparentFore_ ? foreComposed_ : textureOnFore_;
    drawnExtent_ = blocks(h1, textureOnFore_.Height());
    if (Edge > 0) {
        // One texture wide at x = 0, whatever the bar's width.
        PrepareEdgeBitmap();
        // The edge bitmap is drawn as one image rather than as a pattern, so it covers one
        // texture's width from the left edge.
        if (transparentFore_)
            image.DrawTransparent(0, h1 - drawnExtent_, edgeBitmap_);
        else
            image.Draw(0, h1 - drawnExtent_, edgeBitmap_);
    } else {
        image.FillRect({r.Left, h1 - drawnExtent_, w1, h1}, TBrush::Pattern(pattern));
    }
}

void TTavGauge::DrawRunningStrip(TBltBitmap& image, const TRect& r)
{
    const int step = RuningStep, offset = stripOffset_;
    const TBitmap& texture = textureOnFore_;
    if (step < 1 || texture.Empty())
        return;
    auto draw = [&](int x, int y, const TBitmap& bitmap) {
        if (transparentFore_)
            image.DrawTransparent(x, y, bitmap);
        else
            image.Draw(x, y, bitmap);
    };
    const int tw = texture.Width(), th = texture.Height();
    TBitmap piece;
    if (kind_ == tgkHorizontalBar) {
        draw(r.Left + offset, r.Top, texture);
        // n is the number of steps in the texture's width.
        const int n = tw / step;
        // k counts the whole steps of the texture that lie past the bar's right edge. With texture
        // 40 wide, step 5, Left 1, Right 100 and offset 80, k is (40 + 1 + 80 - 100) / 5 = 4.
        const int k = (tw + r.Left + offset - r.Right) / step;
        if (k < 1)
            return;
        // The part past the bar's end shows again at its start.
        piece.SetSize(k * step, th);
        // The texture's last k steps, which hang past the end, are copied and drawn at the bar's
        // start, so that the strip wraps round.
        piece.CopyRect({0, 0, k * step, th}, texture, {tw - k * step, 0, tw, th});
        draw(r.Left, r.Top, piece);
        // Once the whole texture has passed the end (k reaches n), the offset starts from 0 again.
        if (k >= n)
            stripOffset_ = 0;
    } else {
        // Vertically the strip moves up from the bottom: the texture's top is offset plus its
        // height above r.Bottom.
        const int top = r.Bottom - offset - th;
        draw(r.Left, top, texture);
        const int n = th / step;
        // k counts the whole steps of the texture above r.Top; that many rows from the texture's
        // top are drawn again at the bar's bottom.
        const int k = (r.Top - top) / step;
        if (k < 1)
            return;
        piece.SetSize(tw, k * step);
        piece.CopyRect({0, 0, tw, k * step}, texture, {0, 0, tw, k * step});
        draw(r.Left, r.Bottom - k * step, piece);
        if (k >= n)
            stripOffset_ = 0;
    }
}

// ---- pies ----------------------------------------------------------------------------

void TTavGauge::DrawPie(TBltBitmap& image, const TRect& r)
{
    const int w = r.Right - r.Left;
    // A 3D pie keeps Pie3DHeight pixels at the bottom for its rim, so the ellipse is that much
    // flatter.
    const int h = r.Bottom - r.Top - (kind_ == tgkPie3D ? Pie3DHeight : 0);
    FillBackground(image, r);
    // Only the flat pie draws its border, as an ellipse filled with the background.
    if (kind_ == tgkPie && borderStyle_ == bsSingle) {
        const TBrush inside = textureOnBack_.Empty() ? TBrush::Solid(backColor_) : TBrush::Pattern(BackgroundPattern());
        image.Ellipse({r.Left, r.Top, w - 1, h - 1}, inside, borderColor_);
    }
    const int p = CurrentPercent();
    if (p <= 0)
        return;
    const int rx = w / 2, ry = h / 2;
    // The angle starts at the top (0 percent gives pi/2) and grows by 2 pi over 100 percent; with
    // y downwards the sector grows clockwise on screen. At 25 percent, theta is pi and the point
    // is (2 rx, ry), the right end of the middle line.
    const double theta = (p / 50.0 + 0.5) * std::numbers::pi;
    const int x = int(std::nearbyint(rx * (1 - std::cos(theta))));
    const int y = int(std::nearbyint(ry * (1 - std::sin(theta))));
    // The rim is the same sector drawn Pie3DHeight times, each one pixel lower, in Pie3DColor,
    // under the top face drawn last.
    if (kind_ == tgkPie3D)
        for (int i = 0; i < Pie3DHeight; ++i)
            image.Pie({r.Left + 1, r.Top + 1 + i, w - 1, h - 1 + i}, {x, y + i}, {rx, i}, TBrush::Solid(Pie3DColor));
    TBrush fill = TBrush::Solid(foreColor_);
    if (!textureOnFore_.Empty())
        fill = TBrush::Pattern(transparentFore_ ? foreComposed_ : textureOnFore_);
    // The sector runs from the angle's point back to the top centre (rx, 0).
    image.Pie({r.Left + 1, r.Top + 1, w - 1, h - 1}, {x, y}, {rx, 0}, fill);
}

// ---- percentage text -----------------------------------------------------------------

void TTavGauge::DrawProgressText(TBitmap& target, const TRect& r)
{
    QString s = FormatInteger(text_, CurrentPercent());
    const int f = filledExtent_;
    if (textInCenterFore_) {
        // With text centred on the fill, the text is left out while the fill is not longer than
        // the text along the bar's axis.
        if ((kind_ == tgkHorizontalBar && f <= BitmapText::TextWidth(font_, s))
            || (kind_ == tgkVerticalBar && f <= BitmapText::TextHeight(font_, s)))
            s.clear();
    }
    const int tw = BitmapText::TextWidth(font_, s), th = BitmapText::TextHeight(font_, s);
    int x = 0;
    switch (horTextAlignment_) {
    case taLeftJustify:
        x = r.Left + 1;
        break;
    case taRightJustify:
        x = r.Right - tw - 1;
        break;
    case taCenter:
        // Centred on the fill for a horizontal bar, on the whole width otherwise.
        x = textInCenterFore_ && kind_ == tgkHorizontalBar ? r.Left + (f - tw) / 2 : (r.Right - r.Left + 1 - tw) / 2;
        break;
    }
    // The 3D rim's height is kept below the text area.
    const int limit = r.Bottom - (kind_ == tgkPie3D ? Pie3DHeight : 0);
    int y = 0;
    switch (verTextAlignment_) {
    case taTop:
        y = r.Top + 1;
        break;
    case taCentered:
        // For a vertical bar with centred text, the text is centred on the filled part, which is
        // measured up from r.Bottom.
        y = textInCenterFore_ && kind_ == tgkVerticalBar ? r.Bottom - th - (f - th) / 2 : (limit - r.Top + 1 - th) / 2;
        break;
    case taBottom:
        y = limit - th - 1;
        break;
    }
    // An italic text leans right, so its box is widened by a third of its width.
    const int xr = x + tw + ((font_.Style() & fsItalic) ? tw / 3 : 0);
    const int yb = y + th;

    // A fixed text colour skips the recolouring passes and draws the text in the font's own
    // colour.
    if (font_.FixTextColor()) {
        BitmapText::TextOut(target, font_, x, y, s, font_.Color());
        return;
    }

    // White glyphs XORed into the picture, then each area's inverted colour recoloured.
    // The mask is black beyond the glyphs, where XOR changes nothing, so only the part
    // that the glyphs touched is combined. The passes use a scratch bitmap of their own,
    // so that the mask keeps its size and memory from one paint to the next.
    TBitmap& mask = maskScratch_;
    mask.SetSize(target.Width(), target.Height());
    BlankImage(mask);
    const TRect glyphs = BitmapText::TextRect(mask, r, font_, x, y, s, clWhite);
    // XOR with white inverts every pixel under the glyphs, so a glyph on the fill colour becomes
    // the fill colour's inverse, which the passes below look for.
    target.CopyRect(glyphs, mask, glyphs, cmSrcInvert);

    // The keys are the inverted colours: fore, back and rim colour each XOR white.
    const TColor foreKey = ColorToRGB(foreColor_) ^ 0xFFFFFF;
    const TColor backKey = ColorToRGB(backColor_) ^ 0xFFFFFF;
    const TColor rimKey = ColorToRGB(Pie3DColor) ^ 0xFFFFFF;
    const TColor onFilled = font_.ColorOnFilled(), onBack = font_.ColorOnBackground();
    auto pass = [&](const TRect& part, TColor key, TColor color) {
        RecolourTextPart(passScratch_, target, part.Width(), part.Height(), part.Left, part.Top, part, key, color);
    };
    const TRect box{x, y, xr, yb};
    if (RunningStrip) {
        pass(box, foreKey, onFilled);
        pass(box, backKey, onBack);
        return;
    }
    switch (kind_) {
    case tgkHorizontalBar:
        // The box is split at the fill's end f: text left of f is on the fill, right of it on the
        // background. With x 40, xr 70 and f 55, 40..55 takes onFilled and 55..70 onBack.
        if (x > f) {
            pass(box, backKey, onBack);
        } else if (f > xr) {
            pass(box, foreKey, onFilled);
        } else {
            pass({x, y, f, yb}, foreKey, onFilled);
            pass({f, y, xr, yb}, backKey, onBack);
        }
        break;
    case tgkVerticalBar: {
        // fy is the fill's top row in the target, counted from its bottom.
        const int fy = target.Height() - f;
        if (fy > yb) {
            pass(box, backKey, onBack);
        } else if (fy < y) {
            pass(box, foreKey, onFilled);
        } else {
            pass({x, fy, xr, yb}, foreKey, onFilled);
            // The background part reaches one row into fy, so the row at the fill's top edge is
            // passed for both keys.
            pass({x, y, xr, fy + 1}, backKey, onBack);
        }
        break;
    }
    case tgkPie3D:
        pass(box, foreKey, onFilled);
        // The 3D rim's inverted colour is recoloured like the fill, with the on-filled colour.
        pass(box, rimKey, onFilled);
        pass(box, backKey, onBack);
        break;
    case tgkPie:
        pass(box, foreKey, onFilled);
        pass(box, backKey, onBack);
        break;
    }
}
