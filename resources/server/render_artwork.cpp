// Draws the server window's artwork and writes it as PNG files into the folder given:
//   window.png, window_mask.png   the 802 x 602 background and its shape
//   indicator_frame.png           the 125 x 24 fill of the listener indicator's frame
//   btn_NN.png                    the pictures of the button list that the window uses
//   display_N.png                 the 260 x 200 previews of display types 1..8 (0: none)
// The previews are drawn from the layout form itself: it is built for each display type
// and its panels and elements are drawn where they lie.
//
// Edit the drawing here, then run resources/server/render.sh to remake the files.
//
// The pictures must come out the same, byte for byte, on every machine set up by
// scripts/setup.sh, so nothing of the machine's own font set-up may reach them: the text
// is drawn only with the two font files below, loaded by path, with hinting off, grey
// antialiasing and no font fallback. render.sh also hides the system's fonts and font
// settings from the renderer, so that a font lookup finds these two files and nothing else.
#include "ServerArtwork.h"
#include "controls.h"
#include "dialogmainform.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QColor c(TColor color) { return ColorFromTColor(color); }

// Colours of the window (Windows colour values, $BBGGRR).
const QColor WindowBlue = c(0xB36A36);
const QColor PanelBlue = c(0xA15B12);
const QColor TextGreen = c(0xBBE1C8);
const QColor Amber = c(0x2FC5FA);

QString outDir;
int failures = 0;

// The picture with straight (not premultiplied) colours, as the files hold them. Qt's own
// conversion divides by the alpha with the processor's approximate reciprocal where it has
// SSE4.1, so a colour that lies exactly halfway between two levels (42.5 for 42 at alpha
// 252) comes out one level apart on processors of different makes. Integer division
// rounds it the same way on every processor: to the nearest level, halfway down.
QImage straightColours(const QImage& image)
{
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage straight(premultiplied.size(), QImage::Format_ARGB32);
    for (int y = 0; y < premultiplied.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(straight.scanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            if (alpha == 0 || alpha == 255) {
                out[x] = alpha == 0 ? 0 : in[x];
                continue;
            }
            const auto level = [alpha](int v) { return std::min(255, (v * 255 + (alpha - 1) / 2) / alpha); };
            out[x] = qRgba(level(qRed(in[x])), level(qGreen(in[x])), level(qBlue(in[x])), alpha);
        }
    }
    return straight;
}

void save(const QImage& image, const QString& name)
{
    const QString path = QDir(outDir).filePath(name);
    if (!straightColours(image).save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
    }
}

QImage canvas(int w, int h, const QColor& fill = Qt::transparent)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QLinearGradient vertical(double top, double bottom, const QColor& from, const QColor& to)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

// The faces of the Debian package fonts-dejavu-core, which scripts/setup.sh installs.
const char* const FontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};
const QString FontFamily = QStringLiteral("DejaVu Sans");

// Loads the font files; false, with the reason on stderr, when one is missing or holds
// another family.
bool loadFonts()
{
    for (const char* file : FontFiles) {
        const QString path = QString::fromLatin1(file);
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(FontFamily)) {
            std::fprintf(stderr, "cannot load the font %s (family %s)\n", qPrintable(path), qPrintable(FontFamily));
            return false;
        }
    }
    return true;
}

QFont uiFont(int pixels, bool bold = false)
{
    QFont f(FontFamily);
    f.setPixelSize(pixels);
    f.setBold(bold);
    // The outlines as they are, in grey levels: neither the hinting nor the subpixel order
    // of a machine's font settings shapes the glyphs, and no other font stands in for one.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(
        QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias | QFont::NoFontMerging));
    return f;
}

// ---- window -------------------------------------------------------------------------------

QPainterPath windowShape()
{
    QPainterPath path;
    for (const auto& b : ServerArtwork::WindowRegionBands())
        path.addRect(b.left, b.top, b.right - b.left, b.bottom - b.top);
    return path.simplified();
}

void panel(QPainter& p, const QRectF& r, double radius = 12)
{
    // Drop shadow, body, a light rim above and a dark one below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 30, 66, 90));
    p.drawRoundedRect(r.translated(2, 3), radius, radius);
    // Flat: the labels and edits on it have the same colour as their background.
    p.setBrush(PanelBlue);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(150, 190, 235, 150), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(QColor(5, 35, 80, 160), 1));
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
}

void inset(QPainter& p, const QRectF& r)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(5, 35, 80, 200), 1));
    p.drawRoundedRect(r.adjusted(-0.5, -0.5, 0.5, 0.5), 3, 3);
    p.setPen(QPen(QColor(150, 190, 235, 120), 1));
    p.drawRoundedRect(r.adjusted(-1.5, -1.5, 1.5, 1.5), 4, 4);
}

void computer(QPainter& p, QPointF at, double scale)
{
    p.save();
    p.translate(at);
    p.scale(scale, scale);
    // Monitor, screen, stand.
    p.setPen(QPen(QColor(20, 40, 70), 1.2));
    p.setBrush(vertical(0, 30, QColor(235, 242, 250), QColor(170, 190, 215)));
    p.drawRoundedRect(QRectF(0, 0, 40, 30), 3, 3);
    p.setBrush(vertical(3, 25, QColor(90, 170, 240), QColor(20, 80, 160)));
    p.drawRect(QRectF(3.5, 3.5, 33, 21));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    QPainterPath glare;
    glare.moveTo(4, 4);
    glare.lineTo(24, 4);
    glare.lineTo(10, 24);
    glare.lineTo(4, 24);
    glare.closeSubpath();
    p.drawPath(glare);
    p.setPen(QPen(QColor(20, 40, 70), 1.2));
    p.setBrush(QColor(180, 195, 215));
    p.drawRect(QRectF(16, 30, 8, 5));
    p.drawRoundedRect(QRectF(9, 35, 22, 4), 2, 2);
    p.restore();
}

void networkPicture(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF hub(700, 548);
    const QPointF machines[] = {{612, 472}, {664, 466}, {722, 472}, {620, 532}, {728, 532}};
    // Cables first, under the machines.
    p.setPen(QPen(QColor(250, 197, 47, 200), 2, Qt::SolidLine, Qt::RoundCap));
    for (const QPointF& m : machines)
        p.drawLine(hub, m + QPointF(20, 36));
    computer(p, QPointF(612, 472), 1.0);
    computer(p, QPointF(664, 466), 1.0);
    computer(p, QPointF(722, 472), 1.0);
    computer(p, QPointF(620, 532), 0.9);
    computer(p, QPointF(728, 532), 0.9);
    // The server in the middle: a small tower.
    p.setPen(QPen(QColor(20, 40, 70), 1.2));
    p.setBrush(vertical(528, 580, QColor(240, 244, 250), QColor(150, 170, 200)));
    p.drawRoundedRect(QRectF(686, 528, 28, 50), 3, 3);
    p.setPen(QPen(QColor(60, 80, 110), 1));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(691, 536 + 6 * i), QPointF(709, 536 + 6 * i));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 230, 90));
    p.drawEllipse(QPointF(700, 568), 2.2, 2.2);
}

void renderWindow()
{
    QImage image = canvas(802, 602);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = windowShape();
    p.setClipPath(shape);

    // Body.
    p.fillRect(image.rect(), vertical(0, 602, WindowBlue.lighter(112), WindowBlue.darker(112)));
    // Light title band with a gloss, then the darker strip under it.
    p.fillRect(QRect(0, 0, 802, 50), vertical(0, 50, QColor(240, 246, 253), QColor(176, 204, 238)));
    p.fillRect(QRect(0, 0, 802, 22), QColor(255, 255, 255, 60));
    p.fillRect(QRect(0, 50, 802, 8), vertical(50, 58, QColor(18, 52, 104), QColor(34, 78, 140)));
    p.fillRect(QRect(0, 49, 802, 1), QColor(120, 160, 210));
    p.fillRect(QRect(0, 58, 802, 1), QColor(90, 140, 200, 160));

    // Panels: client list and port on the left, the client's details on the right, and the
    // settings at the bottom.
    panel(p, QRectF(20, 100, 380, 316));
    panel(p, QRectF(410, 100, 372, 316));
    panel(p, QRectF(20, 456, 762, 132));
    // A sunken well behind the slot list and behind the display preview.
    inset(p, QRectF(32, 136, 200, 270));
    inset(p, QRectF(508, 167, 260, 200));
    networkPicture(p);

    // Outline of the shape: a pen of two pixels, of which the clip keeps the inner one.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(14, 40, 80), 2));
    p.drawPath(shape);
    p.end();
    save(image, QStringLiteral("window.png"));

    QImage mask = canvas(802, 602, Qt::black);
    QPainter m(&mask);
    for (const auto& b : ServerArtwork::WindowRegionBands())
        m.fillRect(QRect(b.left, b.top, b.right - b.left, b.bottom - b.top), Qt::white);
    m.end();
    save(mask, QStringLiteral("window_mask.png"));
}

void renderIndicatorFrame()
{
    // A brushed-metal bezel in cells of 22 x 9, the size of the indicator's frame.
    QImage image = canvas(125, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 125; ++x) {
            const int cx = x % 22, cy = y % 9;
            QColor col = QColor(58, 92, 140).lighter(100 + (x * 7 + y * 3) % 9);
            if (cy == 0 || cx == 0)
                col = QColor(225, 236, 249);
            else if (cy == 8 || cx == 21)
                col = QColor(16, 36, 68);
            image.setPixelColor(x, y, col);
        }
    save(image, QStringLiteral("indicator_frame.png"));
}

// ---- buttons ------------------------------------------------------------------------------

enum class Tone { Normal, Hover, Danger };

QImage captionButton(Tone tone, const std::function<void(QPainter&, const QColor&)>& glyph)
{
    QImage image = canvas(22, 23);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, 21, 22);
    QColor top(250, 252, 255), bottom(196, 215, 240), border(110, 146, 196), ink(36, 76, 132);
    if (tone == Tone::Hover) {
        top = QColor(255, 243, 200), bottom = QColor(250, 197, 47), border = QColor(190, 130, 20);
        ink = QColor(96, 52, 0);
    } else if (tone == Tone::Danger) {
        top = QColor(255, 190, 180), bottom = QColor(214, 62, 48), border = QColor(150, 30, 20);
        ink = Qt::white;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(vertical(0, 23, top, bottom));
    p.drawRoundedRect(r, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRoundedRect(QRectF(2, 1.5, 18, 9), 4, 4);
    glyph(p, ink);
    return image;
}

void helpGlyph(QPainter& p, const QColor& ink)
{
    p.setPen(ink);
    p.setFont(uiFont(15, true));
    p.drawText(QRectF(0, 0, 22, 23), Qt::AlignCenter, QStringLiteral("?"));
}

void webGlyph(QPainter& p, const QColor& ink)
{
    p.setPen(QPen(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    const QPointF centre(11, 11.5);
    p.drawEllipse(centre, 6.5, 6.5);
    p.drawEllipse(centre, 2.8, 6.5);
    p.drawLine(QPointF(4.5, 11.5), QPointF(17.5, 11.5));
    p.drawLine(QPointF(6, 8), QPointF(16, 8));
    p.drawLine(QPointF(6, 15), QPointF(16, 15));
}

void trayGlyph(QPainter& p, const QColor& ink)
{
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(11, 5), QPointF(11, 13));
    QPainterPath head;
    head.moveTo(7, 10);
    head.lineTo(11, 14);
    head.lineTo(15, 10);
    p.drawPath(head);
    p.drawLine(QPointF(5.5, 17.5), QPointF(16.5, 17.5));
}

void closeGlyph(QPainter& p, const QColor& ink)
{
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 7.5), QPointF(15, 15.5));
    p.drawLine(QPointF(15, 7.5), QPointF(7, 15.5));
}

QImage checkImage(bool on)
{
    QImage image = canvas(23, 23);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(3.5, 3.5, 16, 16);
    p.setPen(QPen(TextGreen, 1.2));
    p.setBrush(vertical(3, 20, PanelBlue.darker(140), PanelBlue.lighter(110)));
    p.drawRoundedRect(box, 3, 3);
    if (on) {
        p.setPen(QPen(Amber, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(7, 11.5);
        tick.lineTo(10.5, 15.5);
        tick.lineTo(17, 7);
        p.drawPath(tick);
    }
    return image;
}

QImage pill(int w, const QColor& top, const QColor& bottom, const std::function<void(QPainter&)>& icon)
{
    QImage image = canvas(w, 21);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, w - 1, 20);
    p.setPen(QPen(QColor(200, 225, 250, 200), 1));
    p.setBrush(vertical(0, 21, top, bottom));
    p.drawRoundedRect(r, 9.5, 9.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(QRectF(3, 1.5, w - 6, 8), 4, 4);
    icon(p);
    return image;
}

const QColor PillTop(84, 146, 222), PillBottom(22, 78, 156);

QPen iconPen(double width = 1.8)
{
    return QPen(QColor(250, 252, 255), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// An arrow leaving a screen: the kick order; `twice` draws two screens.
void kickIcon(QPainter& p, double cx, bool twice)
{
    const auto screen = [&p](double x) {
        p.setPen(iconPen(1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(x, 5.5, 12, 9), 1.5, 1.5);
        p.drawLine(QPointF(x + 6, 14.5), QPointF(x + 6, 16.5));
        p.drawLine(QPointF(x + 3, 16.5), QPointF(x + 9, 16.5));
    };
    const double first = twice ? cx - 14 : cx - 9;
    screen(first);
    if (twice)
        screen(first + 8);
    const double ax = twice ? cx + 8 : cx + 5;
    p.setPen(QPen(Amber, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(ax - 3, 10), QPointF(ax + 7, 10));
    QPainterPath head;
    head.moveTo(ax + 4, 7);
    head.lineTo(ax + 7, 10);
    head.lineTo(ax + 4, 13);
    p.drawPath(head);
}

void editIcon(QPainter& p, double cx)
{
    p.save();
    p.translate(cx, 10.5);
    p.rotate(-45);
    p.setPen(QPen(QColor(30, 40, 60), 0.8));
    p.setBrush(Amber);
    p.drawRect(QRectF(-7, -2.5, 11, 5));
    p.setBrush(QColor(245, 220, 180));
    QPainterPath tip;
    tip.moveTo(4, -2.5);
    tip.lineTo(8, 0);
    tip.lineTo(4, 2.5);
    tip.closeSubpath();
    p.drawPath(tip);
    p.setBrush(QColor(240, 130, 140));
    p.drawRect(QRectF(-9, -2.5, 2, 5));
    p.restore();
    p.setPen(iconPen(1.2));
    p.drawLine(QPointF(cx - 12, 17), QPointF(cx + 12, 17));
}

void sendIcon(QPainter& p, double cx)
{
    QPainterPath plane;
    plane.moveTo(cx - 9, 9);
    plane.lineTo(cx + 9, 4);
    plane.lineTo(cx + 3, 17);
    plane.lineTo(cx - 1, 11.5);
    plane.closeSubpath();
    p.setPen(QPen(QColor(30, 50, 90), 0.8));
    p.setBrush(QColor(250, 252, 255));
    p.drawPath(plane);
    p.setPen(QPen(QColor(30, 50, 90), 1));
    p.drawLine(QPointF(cx - 1, 11.5), QPointF(cx + 9, 4));
}

// The frame of an edit field, in three pieces: left end, middle, right end. `arrow` draws a
// pointer into an end piece (-1 left, +1 right); `lit` is its hover colour.
QImage framePiece(int w, int side, int arrow = 0, bool lit = false)
{
    QImage image = canvas(w, 21);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The field is drawn as one long rounded bar; each piece shows its part of it.
    const double total = w + 60;
    double offset = 0;
    if (side == 0)
        offset = -30;
    else if (side > 0)
        offset = -(total - w);
    p.translate(offset, 0);
    const QRectF bar(0.5, 1.5, total - 1, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 195, 240, 120));
    p.drawRoundedRect(bar.adjusted(-0.5, -1, 0.5, 1), 9.5, 9.5);
    p.setPen(QPen(QColor(8, 40, 90), 1));
    p.setBrush(PanelBlue);
    p.drawRoundedRect(bar, 9, 9);
    p.setPen(QPen(QColor(5, 30, 70, 150), 1));
    p.drawLine(QPointF(8, 3), QPointF(total - 8, 3));
    p.resetTransform();
    if (arrow != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? Amber : TextGreen);
        const double cx = w / 2.0 + (arrow < 0 ? 1 : -1);
        QPainterPath tri;
        tri.moveTo(cx + 3.5 * arrow, 10.5);
        tri.lineTo(cx - 3 * arrow, 6);
        tri.lineTo(cx - 3 * arrow, 15);
        tri.closeSubpath();
        p.drawPath(tri);
    }
    return image;
}

QString btnName(int n) { return QStringLiteral("btn_%1.png").arg(n, 2, 10, QLatin1Char('0')); }

void renderButtons()
{
    save(captionButton(Tone::Hover, helpGlyph), btnName(0));
    save(captionButton(Tone::Normal, helpGlyph), btnName(1));
    save(captionButton(Tone::Hover, webGlyph), btnName(2));
    save(captionButton(Tone::Normal, webGlyph), btnName(3));
    save(captionButton(Tone::Hover, trayGlyph), btnName(4));
    save(captionButton(Tone::Normal, trayGlyph), btnName(5));
    save(captionButton(Tone::Danger, closeGlyph), btnName(6));
    save(captionButton(Tone::Normal, closeGlyph), btnName(7));
    save(checkImage(false), btnName(21));
    save(checkImage(true), btnName(22));
    save(pill(40, QColor(240, 110, 100), QColor(160, 30, 30),
              [](QPainter& p) {
                  p.setPen(Qt::NoPen);
                  p.setBrush(QColor(252, 252, 252));
                  p.drawRoundedRect(QRectF(15, 6, 9, 9), 1.5, 1.5);
              }),
         btnName(42));
    save(pill(40, QColor(120, 220, 110), QColor(30, 130, 40),
              [](QPainter& p) {
                  p.setPen(Qt::NoPen);
                  p.setBrush(QColor(252, 252, 252));
                  QPainterPath tri;
                  tri.moveTo(16, 5.5);
                  tri.lineTo(25, 10.5);
                  tri.lineTo(16, 15.5);
                  tri.closeSubpath();
                  p.drawPath(tri);
              }),
         btnName(44));
    save(framePiece(17, -1), btnName(48));
    save(framePiece(17, +1), btnName(49));
    save(framePiece(17, +1, +1, false), btnName(50));
    save(framePiece(17, +1, +1, true), btnName(51));
    save(framePiece(17, -1, -1, false), btnName(52));
    save(framePiece(17, -1, -1, true), btnName(53));
    // Wide and even along its length, so that it reads the same stretched or cut.
    save(framePiece(320, 0), btnName(54));
    save(pill(66, PillTop, PillBottom, [](QPainter& p) { kickIcon(p, 33, true); }), btnName(61));
    save(pill(66, PillTop, PillBottom, [](QPainter& p) { kickIcon(p, 33, false); }), btnName(65));
    save(pill(66, PillTop, PillBottom, [](QPainter& p) { editIcon(p, 33); }), btnName(69));
    save(pill(66, PillTop, PillBottom, [](QPainter& p) { sendIcon(p, 33); }), btnName(73));
}

// ---- display previews -----------------------------------------------------------------------

struct Element {
    enum Kind { Panel, Video, Picture, Text } kind;
    QRect rect;
};

// Builds the layout form for one display type at the given size and lists where its
// panels and elements lie, in form coordinates.
QVector<Element> layoutOf(int displayType, QSize size)
{
    QVector<Element> elements;
    CurrentDisplayType = displayType;
    TfmDisplaySetup form;
    form.Mode = 2;
    form.resize(size);
    form.BuildLayout();
    // As the player shows it: without the editor's button bar.
    form.Panel1->hide();
    form.AlignControls();
    form.FormResize(&form);
    const auto inForm = [&form](QWidget* w) { return QRect(w->mapTo(&form, QPoint(0, 0)), w->size()); };
    for (TExPanel* panel : form.Panels) {
        elements.append({Element::Panel, inForm(panel)});
        if (!form.MediaPlayers.isEmpty() && panel == form.Panels.value(displayType == 1 ? 0 : 1))
            elements.append({Element::Video, inForm(panel).adjusted(20, 20, -20, -20)});
    }
    for (TImage* image : form.Images)
        elements.append({Element::Picture, inForm(image)});
    for (TDisplayTextBox* box : form.TextBoxes) {
        QWidget* control = box->Edit ? static_cast<QWidget*>(box->Edit) : static_cast<QWidget*>(box->StaticText);
        if (control)
            elements.append({Element::Text, inForm(control)});
    }
    return elements;
}

void drawVideo(QPainter& p, const QRectF& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(r.top(), r.bottom(), QColor(40, 44, 60), QColor(16, 18, 28)));
    p.drawRoundedRect(r, 3, 3);
    // Film perforations along both edges.
    p.setBrush(QColor(200, 205, 220, 140));
    for (double x = r.left() + 4; x < r.right() - 4; x += 9) {
        p.drawRect(QRectF(x, r.top() + 3, 4, 3));
        p.drawRect(QRectF(x, r.bottom() - 6, 4, 3));
    }
    const double s = std::min(r.width(), r.height()) * 0.22;
    const QPointF centre = r.center();
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(centre, s * 1.3, s * 1.3);
    p.setBrush(Amber);
    QPainterPath tri;
    tri.moveTo(centre + QPointF(-s * 0.5, -s * 0.7));
    tri.lineTo(centre + QPointF(s * 0.8, 0));
    tri.lineTo(centre + QPointF(-s * 0.5, s * 0.7));
    tri.closeSubpath();
    p.drawPath(tri);
}

void drawPicture(QPainter& p, const QRectF& r)
{
    p.save();
    p.setClipRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(r.top(), r.bottom(), QColor(120, 190, 250), QColor(220, 240, 255)));
    p.drawRect(r);
    p.setBrush(QColor(255, 214, 90));
    p.drawEllipse(QPointF(r.right() - r.width() * 0.22, r.top() + r.height() * 0.28), r.height() * 0.1,
                  r.height() * 0.1);
    QPainterPath hills;
    hills.moveTo(r.left(), r.bottom());
    hills.lineTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.45);
    hills.lineTo(r.left() + r.width() * 0.5, r.top() + r.height() * 0.7);
    hills.lineTo(r.left() + r.width() * 0.7, r.top() + r.height() * 0.5);
    hills.lineTo(r.right(), r.bottom());
    hills.closeSubpath();
    p.setBrush(vertical(r.top() + r.height() * 0.45, r.bottom(), QColor(70, 150, 80), QColor(30, 90, 50)));
    p.drawPath(hills);
    p.restore();
}

void drawText(QPainter& p, const QRectF& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 250, 245));
    p.drawRoundedRect(r, 1.5, 1.5);
    p.setBrush(QColor(60, 80, 120));
    const double line = std::max(1.0, r.height() * 0.25);
    p.drawRect(QRectF(r.left() + 2, r.center().y() - line / 2, r.width() * 0.7, line));
}

QImage preview(int displayType)
{
    QImage image = canvas(260, 200);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A screen in its bezel.
    p.setPen(QPen(QColor(10, 20, 40), 1));
    p.setBrush(vertical(0, 200, QColor(70, 78, 96), QColor(24, 28, 38)));
    p.drawRoundedRect(QRectF(0.5, 0.5, 259, 199), 8, 8);
    const QRect screen(8, 8, 244, 184);
    p.fillRect(screen, QColor(12, 14, 22));
    if (displayType >= 1 && displayType <= 8) {
        // The layout at five times the size of the screen's picture, as on a display.
        const double k = 0.2;
        const auto elements = layoutOf(displayType, screen.size() * 5);
        p.save();
        p.translate(screen.topLeft());
        p.setClipRect(QRect(QPoint(0, 0), screen.size()));
        const auto scaled = [k](const QRect& r) { return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k); };
        int panelNo = 0;
        for (const Element& e : elements) {
            const QRectF r = scaled(e.rect);
            switch (e.kind) {
            case Element::Panel: {
                const QColor tints[] = {QColor(30, 96, 170), QColor(24, 60, 110), QColor(46, 118, 190),
                                        QColor(30, 96, 170)};
                p.setPen(QPen(QColor(8, 20, 40), 1));
                p.setBrush(vertical(r.top(), r.bottom(), tints[panelNo % 4].lighter(115), tints[panelNo % 4]));
                p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
                ++panelNo;
                break;
            }
            case Element::Video:
                drawVideo(p, r);
                break;
            case Element::Picture:
                drawPicture(p, r);
                break;
            case Element::Text:
                drawText(p, r);
                break;
            }
        }
        p.restore();
        // Its number in a corner badge.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(QRectF(214, 166, 32, 20), 6, 6);
        p.setPen(Amber);
        p.setFont(uiFont(13, true));
        p.drawText(QRectF(214, 166, 32, 20), Qt::AlignCenter, QString::number(displayType));
    }
    // Glass.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 18));
    QPainterPath glass;
    glass.moveTo(screen.topLeft());
    glass.lineTo(screen.left() + screen.width() * 0.55, screen.top());
    glass.lineTo(screen.left() + screen.width() * 0.25, screen.bottom());
    glass.lineTo(screen.left(), screen.bottom());
    glass.closeSubpath();
    p.drawPath(glass);
    return image;
}

void renderDisplays()
{
    for (int n = 0; n <= 8; ++n)
        save(preview(n), QStringLiteral("display_%1.png").arg(n, 2, 10, QLatin1Char('0')));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_server_artwork <output folder>\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    if (!loadFonts())
        return 1;
    QDir().mkpath(outDir);
    renderWindow();
    renderIndicatorFrame();
    renderButtons();
    renderDisplays();
    return failures == 0 ? 0 : 1;
}
