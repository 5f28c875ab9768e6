/*
 * Renders an enhanced metafile into a transparent ARGB image whose size comes from the header
 * frame at 96 pixels per inch. Decode first checks the header and walks every record, and it
 * refuses the file unless each record lies inside it, has a sound size, is of a known kind, passes
 * libuemf's check when Player acts on its kind, and an end record is reached. Only then does
 * Player replay the collected records in order onto a QPainter. Player keeps the device-context
 * state that SaveDC and RestoreDC work on, a table of created pens, brushes and fonts keyed by
 * handle, and an open path between BeginPath and EndPath. Every record and every drawing step is
 * charged against a cost budget, and going over it throws the metafile's fault.
 */
#include "emfreader.h"

#include "bmpreader.h"
#include "exception.h"
#include "pictureimage.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <variant>
#include <vector>

#include <uemf.h>
#include <uemf_safe.h>

namespace EmfReader {
namespace {

// A metafile is drawn into memory at its own size: larger ones are refused.
constexpr int MaxSide = 16384;
// An area limit on top of the per-side one: 16384 x 16384 passes MaxSide but is eight times this.
constexpr qint64 MaxPixels = 32ll * 1024 * 1024;
// Picture pixels per inch, so a frame width in hundredths of a millimetre becomes width * 96 /
// 2540 pixels.
constexpr double PixelsPerInch = 96;
// A header shorter than this cannot hold the fields Decode reads, the last of which starts at
// offset 84.
constexpr quint32 HeaderMinimum = 88;
// A handle with this bit set names a stock object rather than an entry of the object table.
constexpr quint32 StockObject = 0x80000000u;

using Invalid = std::function<Exception(const QString&)>;

// Drawing takes time in proportion to the pixels it covers and the outlines it traces, and a
// little for every call, character and record, so a few kilobytes of records can ask for
// minutes of it (thousands of ellipses over the whole frame). The drawing of one metafile is
// counted in pixels so weighed (a call, a character, a record as long as that many pixels
// take to fill) and may cost this much, about a hundred times the largest picture, under two
// seconds of a core's work; a metafile that asks for more is refused before its drawing holds
// the program for long.
constexpr double DrawingBudget = 3e9;
// With these weights, about 47 million records alone, or about two million drawing calls that
// cover no pixels, use up the budget.
constexpr double RecordCost = 64;
constexpr double DrawingCallCost = 1536;
constexpr double PointCost = 16;
constexpr double CharacterCost = 1024;

// The bytes of one record, read as little-endian fields by their offset in the record.
class Record {
public:
    // The bytes are not owned; here they point into the data Decode was given, which outlives
    // every record. size bounds every read.
    Record(const char* bytes, quint32 size) : bytes_(bytes), size_(size) {}
    quint32 type() const { return u32(0); }
    quint32 size() const { return size_; }
    // The sum is done in 64 bits so offset + length cannot wrap; a field that does not fit
    // entirely reads as zero in the accessors below.
    bool has(quint64 offset, quint64 length) const { return offset + length <= size_; }
    quint32 u32(quint32 at) const { return has(at, 4) ? qFromLittleEndian<quint32>(bytes_ + at) : 0; }
    qint32 i32(quint32 at) const { return qint32(u32(at)); }
    qint16 i16(quint32 at) const { return has(at, 2) ? qFromLittleEndian<qint16>(bytes_ + at) : qint16(0); }
    quint8 u8(quint32 at) const { return has(at, 1) ? quint8(bytes_[at]) : quint8(0); }
    float f32(quint32 at) const
    {
        const quint32 bits = u32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and infinities read as 0, so a transform built from these values stays finite.
        return std::isfinite(value) ? value : 0.0f;
    }
    QPointF point32(quint32 at) const { return QPointF(i32(at), i32(at + 4)); }
    QPointF point16(quint32 at) const { return QPointF(i16(at), i16(at + 2)); }
    // Four 32-bit values give left, top, right and bottom; normalising keeps a box given with
    // swapped corners positive in size.
    QRectF box(quint32 at) const { return QRectF(point32(at), point32(at + 8)).normalized(); }
    // The first three bytes become red, green and blue; the fourth is not read.
    QColor colour(quint32 at) const { return QColor(u8(at), u8(at + 1), u8(at + 2)); }
    // Unchecked: callers test the range with has() first.
    const char* bytes(quint32 at) const { return bytes_ + at; }

private:
    const char* bytes_;
    quint32 size_;
};

struct Pen {
    QPen pen;
};
struct Brush {
    QBrush brush;
};
struct Font {
    QFont font;
    int escapement = 0; // tenths of a degree, counter-clockwise
};
using Object = std::variant<Pen, Brush, Font>;

// What SaveDC keeps.
struct State {
    quint32 mapMode = U_MM_TEXT;
    QPointF windowOrg, viewportOrg;
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    // A width of 0 is Qt's cosmetic pen, one pixel wide whatever the transform.
    QPen pen{QColor(0, 0, 0), 0};
    QBrush brush{QColor(255, 255, 255)};
    QFont font;
    int escapement = 0;
    QColor textColour{0, 0, 0};
    QColor backColour{255, 255, 255};
    // While opaque, hatched fills and text boxes are first filled with backColour.
    bool opaqueBackground = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    quint32 textAlign = 0;
    // The current position that LineTo, the ...To figures and ArcTo start from and then move.
    QPointF position;
};

// Hatch values 0 to 5 pick a pattern in this order; any other value gives a solid brush.
QBrush hatchBrush(quint32 hatch, const QColor& colour)
{
    static const Qt::BrushStyle styles[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                            Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(colour, hatch < 6 ? styles[hatch] : Qt::SolidPattern);
}

QBrush logBrush(quint32 style, const QColor& colour, quint32 hatch)
{
    switch (style) {
    case U_BS_NULL:
        return QBrush(Qt::NoBrush);
    case U_BS_HATCHED:
        return hatchBrush(hatch, colour);
    default:
        return QBrush(colour);
    }
}

// style packs the line style and, for geometric pens, the end cap and the join into one value;
// cosmetic pens always get round caps and joins.
QPen logPen(quint32 style, double width, const QColor& colour)
{
    QPen pen(colour);
    pen.setWidthF(std::clamp(width, 0.0, 4096.0)); // Qt refuses wider pens
    switch (style & U_PS_STYLE_MASK) {
    case U_PS_NULL:
        pen.setStyle(Qt::NoPen);
        break;
    case U_PS_DASH:
        pen.setStyle(Qt::DashLine);
        break;
    case U_PS_DOT:
        pen.setStyle(Qt::DotLine);
        break;
    case U_PS_DASHDOT:
        pen.setStyle(Qt::DashDotLine);
        break;
    case U_PS_DASHDOTDOT:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    if (style & U_PS_GEOMETRIC) {
        switch (style & U_PS_ENDCAP_MASK) {
        case U_PS_ENDCAP_SQUARE:
            pen.setCapStyle(Qt::SquareCap);
            break;
        case U_PS_ENDCAP_FLAT:
            pen.setCapStyle(Qt::FlatCap);
            break;
        default:
            pen.setCapStyle(Qt::RoundCap);
            break;
        }
        switch (style & U_PS_JOIN_MASK) {
        case U_PS_JOIN_BEVEL:
            pen.setJoinStyle(Qt::BevelJoin);
            break;
        case U_PS_JOIN_MITER:
            pen.setJoinStyle(Qt::MiterJoin);
            break;
        default:
            pen.setJoinStyle(Qt::RoundJoin);
            break;
        }
    } else {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    return pen;
}

// Plays the records of one metafile onto a painter.
class Player {
public:
    // picture_ is the painter's whole device in pixels, the rectangle that every cost is clipped
    // to. invalid_ is held by reference, so the Invalid made in Decode must outlive the player.
    Player(QPainter& painter, const QTransform& deviceToPicture, int handles, double unitsPerMmX, double unitsPerMmY,
           const Invalid& invalid)
        : painter_(painter), deviceToPicture_(deviceToPicture), handles_(handles), unitsPerMmX_(unitsPerMmX),
          unitsPerMmY_(unitsPerMmY),
          picture_(QRectF(QPointF(0, 0), QSizeF(painter.device()->width(), painter.device()->height()))),
          invalid_(invalid)
    {}

    // Plays one record; throws the metafile's fault when it goes over the drawing budget.
    void play(const Record& r);
    // Whether play() draws or keeps anything of records of this kind.
    static bool plays(quint32 type);

private:
    QTransform pageTransform() const;
    // Sets the painter's transform; false when it is too far out to draw with.
    bool applyTransform();
    // Spends from the drawing budget; throws the metafile's fault when it is spent.
    void spend(double cost);
    // Spends what a drawing call costs that covers the visible part of `area` (in the
    // painter's present transform) `covers` times, with `work` in pixels besides.
    void charge(const QRectF& area, int covers, double work);
    // The same for filling and stroking a path with the present brush and pen.
    void chargePath(const QPainterPath& path, bool fill, bool stroke);
    void select(quint32 handle);
    void drawPath(const QPainterPath& path, bool fill, bool stroke);
    void shape(const QPainterPath& path) { inPath_ ? path_.addPath(path) : drawPath(path, true, true); }
    void line(const QPainterPath& path) { inPath_ ? path_.addPath(path) : drawPath(path, false, true); }
    std::vector<QPointF> points(const Record& r, quint32 countAt, quint32 at, bool small) const;
    void polygons(const Record& r, bool small, bool closed);
    void figure(const Record& r, bool small, quint32 type);
    void arc(const Record& r, quint32 type);
    void text(const Record& r);
    void bitmap(const Record& r, QRectF target, QRect source, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                quint32 cbBits);

    QPainter& painter_;
    // Maps reference-device units to picture pixels; it is applied after the world and page
    // transforms.
    QTransform deviceToPicture_;
    // The object table's size from the header; a created object whose handle is at or above it is
    // dropped.
    int handles_;
    double unitsPerMmX_, unitsPerMmY_;
    State state_;
    // The SaveDC stack, held to at most 1024 entries.
    std::vector<State> saved_;
    std::map<quint32, Object> objects_;
    // Between BeginPath and EndPath, figures are added to path_ instead of being drawn.
    bool inPath_ = false;
    QPainterPath path_;
    QRectF picture_;
    const Invalid& invalid_;
    // The cost so far, compared with DrawingBudget on every spend.
    double spent_ = 0;
};

// Logical units to the reference device's pixels: the fixed mapping modes by their unit
// (y growing upwards), the scalable ones by the window and viewport extents.
QTransform Player::pageTransform() const
{
    // Example: LOMETRIC on a reference device of 3.78 units per millimetre gives sx = 0.378 and sy
    // = -0.378, and the negative sign makes y grow upwards.
    double sx = 1, sy = 1;
    auto fixed = [&](double mmPerUnit) {
        sx = unitsPerMmX_ * mmPerUnit;
        sy = -unitsPerMmY_ * mmPerUnit;
    };
    switch (state_.mapMode) {
    case U_MM_LOMETRIC:
        fixed(0.1);
        break;
    case U_MM_HIMETRIC:
        fixed(0.01);
        break;
    case U_MM_LOENGLISH:
        fixed(0.254);
        break;
    case U_MM_HIENGLISH:
        fixed(0.0254);
        break;
    case U_MM_TWIPS:
        fixed(25.4 / 1440);
        break;
    case U_MM_ISOTROPIC:
    case U_MM_ANISOTROPIC:
        // A zero window extent leaves the scale at 1 rather than dividing by zero.
        if (state_.windowExt.width() && state_.windowExt.height()) {
            sx = state_.viewportExt.width() / state_.windowExt.width();
            sy = state_.viewportExt.height() / state_.windowExt.height();
        }
        if (state_.mapMode == U_MM_ISOTROPIC) {
            // Isotropic keeps the aspect ratio: both axes take the smaller magnitude and keep
            // their own signs, so sx 2 and sy -3 become 2 and -2.
            const double scale = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(scale, sx);
            sy = std::copysign(scale, sy);
        }
        break;
    // MM_TEXT and unknown modes map one logical unit to one device unit.
    default:
        break;
    }
    // The window origin lands on the viewport origin: a logical point p goes to viewportOrg + (p -
    // windowOrg) * s.
    return QTransform(sx, 0, 0, sy, state_.viewportOrg.x() - state_.windowOrg.x() * sx,
                      state_.viewportOrg.y() - state_.windowOrg.y() * sy);
}

bool Player::applyTransform()
{
    // Qt composes left to right, so a point goes through the world transform, then the page
    // mapping, then device-to-picture.
    const QTransform t = state_.world * pageTransform() * deviceToPicture_;
    // Scales above a million, or translations above 1e9 pixels, make the caller skip its drawing.
    const double limit = 1e6;
    for (double m : {t.m11(), t.m12(), t.m21(), t.m22()})
        if (!std::isfinite(m) || std::abs(m) > limit)
            return false;
    if (!std::isfinite(t.dx()) || !std::isfinite(t.dy()) || std::abs(t.dx()) > 1e9 || std::abs(t.dy()) > 1e9)
        return false;
    painter_.setTransform(t);
    return true;
}

void Player::spend(double cost)
{
    spent_ += cost;
    // The exception leaves Decode in the middle of the replay, so the partly drawn image never
    // reaches the caller.
    if (spent_ > DrawingBudget)
        throw invalid_(QStringLiteral("it asks for too much drawing"));
}

void Player::charge(const QRectF& area, int covers, double work)
{
    // Area counts only where it meets the picture, so a vast shape off the picture costs little
    // more than the call. Example: a visible 100 x 50 rectangle covered once costs 1536 + 5000 +
    // work.
    const QRectF visible = painter_.transform().mapRect(area) & picture_;
    spend(DrawingCallCost + work + covers * visible.width() * visible.height());
}

void Player::chargePath(const QPainterPath& path, bool fill, bool stroke)
{
    const QTransform& t = painter_.transform();
    // controlPointRect is cheap to get and contains the path, so it can only overstate the area.
    const QRectF bounds = path.controlPointRect();
    // What a pen reaches beyond the outline, its width at the most (a mitred join).
    const double reach = stroke ? state_.pen.widthF() : 0;
    const QRectF visible = t.mapRect(bounds.adjusted(-reach, -reach, reach, reach)) & picture_;
    // No edge is traced further than across the visible part of the picture.
    const double longest = visible.width() + visible.height() + 1;
    double length = 0;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF point = t.map(QPointF(e.x, e.y));
        if (!e.isMoveTo())
            length += std::min(longest, std::hypot(point.x() - last.x(), point.y() - last.y()));
        last = point;
    }
    const double points = path.elementCount();
    double cost = DrawingCallCost + points * PointCost;
    if (fill) {
        // A hatched brush on an opaque background is drawn over the background's colour.
        const int covers = state_.brush.style() != Qt::SolidPattern && state_.opaqueBackground ? 2 : 1;
        const QRectF filled = t.mapRect(bounds) & picture_;
        cost += covers * (length + filled.width() * filled.height());
    }
    if (stroke) {
        // A stroke fills a band as wide as the pen along every edge, traced on both sides, and
        // a round join as wide at every point, overlapping or not; a dashed pen makes a shape
        // of every dash.
        const double scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
        const double width = std::min(longest, std::max(1.0, state_.pen.widthF() * scale));
        // Example: a length of 1000 with a 3-pixel pen over 10 elements adds 1000 * 5 + 10 * 9 =
        // 5090.
        cost += length * (2 + width) + points * std::min(width * width, picture_.width() * picture_.height());
        // Charges four points' cost for every pen width of length, as if each dash were that long.
        if (state_.pen.style() != Qt::SolidLine)
            cost += length / width * PointCost * 4;
    }
    spend(cost);
}

void Player::select(quint32 handle)
{
    // The stock kinds that are not listed, and unknown stock handles, change nothing.
    if (handle & StockObject) {
        switch (handle) { // the stock constants carry the top bit themselves
        case U_WHITE_BRUSH:
            state_.brush = QBrush(QColor(255, 255, 255));
            break;
        case U_LTGRAY_BRUSH:
            state_.brush = QBrush(QColor(192, 192, 192));
            break;
        case U_GRAY_BRUSH:
            state_.brush = QBrush(QColor(128, 128, 128));
            break;
        case U_DKGRAY_BRUSH:
            state_.brush = QBrush(QColor(64, 64, 64));
            break;
        case U_BLACK_BRUSH:
            state_.brush = QBrush(QColor(0, 0, 0));
            break;
        case U_NULL_BRUSH:
            state_.brush = QBrush(Qt::NoBrush);
            break;
        case U_WHITE_PEN:
            state_.pen = QPen(QColor(255, 255, 255), 0);
            break;
        case U_BLACK_PEN:
            state_.pen = QPen(QColor(0, 0, 0), 0);
            break;
        case U_NULL_PEN:
            state_.pen = QPen(Qt::NoPen);
            break;
        case U_OEM_FIXED_FONT:
        case U_ANSI_FIXED_FONT:
        case U_SYSTEM_FIXED_FONT:
            state_.font = QFont(QStringLiteral("Monospace"));
            state_.escapement = 0;
            break;
        case U_ANSI_VAR_FONT:
        case U_SYSTEM_FONT:
        case U_DEVICE_DEFAULT_FONT:
        case U_DEFAULT_GUI_FONT:
            state_.font = QFont();
            state_.escapement = 0;
            break;
        default:
            break;
        }
        return;
    }
    // A handle that was never created, or has been deleted, selects nothing and leaves the current
    // objects in place.
    const auto found = objects_.find(handle);
    if (found == objects_.end())
        return;
    // A pen, brush or font replaces only the object of its own kind in the state.
    if (const auto* pen = std::get_if<Pen>(&found->second))
        state_.pen = pen->pen;
    else if (const auto* brush = std::get_if<Brush>(&found->second))
        state_.brush = brush->brush;
    else if (const auto* font = std::get_if<Font>(&found->second)) {
        state_.font = font->font;
        state_.escapement = font->escapement;
    }
}

void Player::drawPath(const QPainterPath& path, bool fill, bool stroke)
{
    // A null brush or a null pen drops that half; with neither, or with a transform too far out to
    // use, nothing is drawn or charged.
    fill = fill && state_.brush.style() != Qt::NoBrush;
    stroke = stroke && state_.pen.style() != Qt::NoPen;
    if (!(fill || stroke) || !applyTransform())
        return;
    // Charged after applyTransform, so the cost is measured in the transform the painter draws
    // with.
    chargePath(path, fill, stroke);
    // Only the fill uses the current fill rule, so it is set on a copy and the caller's path is
    // left as it was.
    QPainterPath filled = path;
    filled.setFillRule(state_.fillRule);
    if (fill) {
        // A hatched brush leaves gaps, so on an opaque background the background colour is laid
        // underneath first.
        if (state_.brush.style() != Qt::SolidPattern && state_.opaqueBackground)
            painter_.fillPath(filled, state_.backColour);
        painter_.fillPath(filled, state_.brush);
    }
    if (stroke)
        painter_.strokePath(path, state_.pen);
}

std::vector<QPointF> Player::points(const Record& r, quint32 countAt, quint32 at, bool small) const
{
    const quint32 count = r.u32(countAt);
    // 16-bit points are two 2-byte values, 32-bit points two 4-byte values.
    const quint32 step = small ? 4 : 8;
    std::vector<QPointF> list;
    // The whole array must fit in the record or no points are returned at all; count * step is
    // done in 64 bits so a huge count cannot wrap past the test.
    if (!r.has(at, quint64(count) * step))
        return list;
    list.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        list.push_back(small ? r.point16(at + i * step) : r.point32(at + i * step));
    return list;
}

void Player::polygons(const Record& r, bool small, bool closed)
{
    // Offset 24 holds the number of polygons and offset 28 the number of points; the per-polygon
    // counts start at 32 and the points follow them.
    const quint32 polygonCount = r.u32(24);
    const quint32 pointCount = r.u32(28);
    const quint32 countsAt = 32;
    if (!r.has(countsAt, quint64(polygonCount) * 4))
        return;
    // Cannot wrap: the test above has already bounded polygonCount * 4 by the record's size.
    const quint32 pointsAt = countsAt + polygonCount * 4;
    const quint32 step = small ? 4 : 8;
    if (!r.has(pointsAt, quint64(pointCount) * step))
        return;
    QPainterPath path;
    quint32 next = 0;
    for (quint32 p = 0; p < polygonCount; ++p) {
        const quint32 count = r.u32(countsAt + 4 * p);
        // Written as a subtraction so a large count cannot overflow; counts adding up to more than
        // pointCount abandon the record before anything is drawn.
        if (count > pointCount - next)
            return;
        QPolygonF polygon;
        for (quint32 i = 0; i < count; ++i, ++next)
            polygon << (small ? r.point16(pointsAt + next * step) : r.point32(pointsAt + next * step));
        if (closed && !polygon.isEmpty())
            polygon << polygon.first();
        path.addPolygon(polygon);
        if (closed)
            path.closeSubpath();
    }
    // All polygons go into one path and are drawn, or added to the open path, as one figure, so
    // their overlaps follow the fill rule.
    closed ? shape(path) : line(path);
}

void Player::figure(const Record& r, bool small, quint32 type)
{
    // The count is at offset 24 and the points start at 28; the 16-bit kinds use the small point
    // form.
    const std::vector<QPointF> list = points(r, 24, 28, small);
    if (list.empty())
        return;
    QPainterPath path;
    // The ...To kinds start at the current position and use every point as a target; the others
    // start at their first point.
    const bool fromPosition = type == U_EMR_POLYBEZIERTO || type == U_EMR_POLYLINETO || type == U_EMR_POLYBEZIERTO16
                              || type == U_EMR_POLYLINETO16;
    const bool bezier = type == U_EMR_POLYBEZIER || type == U_EMR_POLYBEZIERTO || type == U_EMR_POLYBEZIER16
                        || type == U_EMR_POLYBEZIERTO16;
    size_t first = 0;
    if (fromPosition) {
        path.moveTo(state_.position);
    } else {
        path.moveTo(list[0]);
        first = 1;
    }
    if (bezier) {
        // Beziers take the points three at a time and ignore one or two left over; the 1 + 3n
        // points of a PolyBezier give n curves.
        for (size_t i = first; i + 2 < list.size(); i += 3)
            path.cubicTo(list[i], list[i + 1], list[i + 2]);
    } else {
        for (size_t i = first; i < list.size(); ++i)
            path.lineTo(list[i]);
    }
    if (fromPosition)
        state_.position = path.currentPosition();
    const bool polygon = type == U_EMR_POLYGON || type == U_EMR_POLYGON16;
    if (polygon) {
        path.closeSubpath();
        shape(path);
    } else if (inPath_ && fromPosition) {
        // A figure of a path continues from the current position: join it to the path.
        path_.connectPath(path);
    } else {
        line(path);
    }
}

void Player::arc(const Record& r, quint32 type)
{
    const QRectF box = r.box(8);
    if (box.isEmpty())
        return;
    const QPointF centre = box.center();
    // Angles seen from the centre, counter-clockwise with y growing downwards in logical space.
    auto angleOf = [&](QPointF p) {
        // Scaling each offset by the other axis's extent yields the parametric angle of the point
        // on the ellipse, which arcTo expects, and negating y turns the downward y into
        // counter-clockwise degrees.
        return std::atan2(-(p.y() - centre.y()) * box.width(), (p.x() - centre.x()) * box.height()) * 180 / M_PI;
    };
    const double start = angleOf(r.point32(24));
    double end = angleOf(r.point32(32));
    // Arcs run counter-clockwise from start to end, and an end at or before the start wraps round.
    // Example: start 90 and end 0 sweep 270; equal angles sweep a full 360.
    double sweep = end - start;
    if (sweep <= 0)
        sweep += 360;
    QPainterPath path;
    if (type == U_EMR_PIE) {
        path.moveTo(centre);
        path.arcTo(box, start, sweep);
        path.closeSubpath();
        shape(path);
    } else if (type == U_EMR_CHORD) {
        // The chord starts on the ellipse itself, so closing the subpath draws the straight line
        // between the arc's ends.
        path.arcMoveTo(box, start);
        path.arcTo(box, start, sweep);
        path.closeSubpath();
        shape(path);
    } else if (type == U_EMR_ARCTO) {
        // arcTo joins the current position to the arc's start with a line, and the current
        // position ends at the arc's end.
        path.moveTo(state_.position);
        path.arcTo(box, start, sweep);
        state_.position = path.currentPosition();
        inPath_ ? path_.connectPath(path) : line(path);
    } else {
        // A plain Arc draws only the outline and leaves the current position alone.
        path.arcMoveTo(box, start);
        path.arcTo(box, start, sweep);
        line(path);
    }
}

void Player::text(const Record& r)
{
    if (!qGuiApp)
        return; // fonts need the application object; a program without one shows no text
    // The reference point is at offset 36, the character count at 44 and the string's offset in
    // the record at 48.
    const QPointF reference = r.point32(36);
    const quint32 chars = r.u32(44);
    const quint32 at = r.u32(48);
    const bool wide = r.type() == U_EMR_EXTTEXTOUTW;
    // No empty text and no more than 0x100000 characters, and the whole string must lie inside the
    // record.
    if (chars == 0 || chars > 0x100000 || !r.has(at, quint64(chars) * (wide ? 2 : 1)))
        return;
    QString string;
    if (wide) {
        string.resize(qsizetype(chars));
        for (quint32 i = 0; i < chars; ++i)
            string[qsizetype(i)] = QChar(char16_t(r.i16(at + 2 * i)));
    } else {
        // Narrow text is read as Latin-1.
        string = QString::fromLatin1(r.bytes(at), qsizetype(chars));
    }
    // With TA_UPDATECP set, the text starts at the current position instead of the record's point.
    const QPointF origin = (state_.textAlign & U_TA_UPDATECP) ? state_.position : reference;

    if (!applyTransform())
        return;
    spend(chars * CharacterCost); // before the text is laid out, which takes time by itself
    // Text is drawn upright in device space: the logical transform places and sizes it.
    const QTransform logical = painter_.transform();
    // Only the anchor point goes through the logical transform; the glyphs are drawn with a device
    // transform that neither scales nor shears them.
    const QPointF place = logical.map(origin);
    // A pixel-sized font scales by the vertical stretch of the transform: 12 pixels under a y
    // scale of 0.5 become 6, and never fewer than 1.
    const double scaleY = std::hypot(logical.m21(), logical.m22());
    QFont font = state_.font;
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scaleY))));
    QTransform upright;
    upright.translate(place.x(), place.y());
    // Escapement is in tenths of a degree counter-clockwise, and a positive Qt rotation on a
    // y-down device turns clockwise, hence the minus sign.
    upright.rotate(-state_.escapement / 10.0);
    painter_.setTransform(upright);
    const QFontMetricsF metrics(font, painter_.device());
    const double width = metrics.horizontalAdvance(string);
    double x = 0, y = 0;
    // Left alignment, the default, keeps the text at the anchor.
    switch (state_.textAlign & (U_TA_CENTER | U_TA_RIGHT)) {
    case U_TA_CENTER:
        x = -width / 2;
        break;
    case U_TA_RIGHT:
        x = -width;
        break;
    default:
        break;
    }
    // Top alignment (neither bit set) moves the baseline down by the ascent so the text hangs from
    // the anchor; bottom alignment raises it by the descent.
    switch (state_.textAlign & (U_TA_BASELINE | U_TA_BOTTOM)) {
    case U_TA_BASELINE:
        break;
    case U_TA_BOTTOM:
        y = -metrics.descent();
        break;
    default:
        y = metrics.ascent();
        break;
    }
    // Every glyph is traced, on the picture or not, and its box filled.
    const double glyphOutline = 4 * std::min(double(font.pixelSize()), picture_.width() + picture_.height());
    // The box runs from the top of the ascent for one line height in the upright transform; both
    // the charge and the opaque background use it.
    const QRectF box(x, y - metrics.ascent(), width, metrics.height());
    charge(box, state_.opaqueBackground ? 2 : 1, chars * glyphOutline);
    // Saving and restoring keeps the font and pen set here from lasting; the transform was already
    // replaced and is set again by the next applyTransform.
    painter_.save();
    painter_.setFont(font);
    painter_.setPen(state_.textColour);
    if (state_.opaqueBackground)
        painter_.fillRect(box, state_.backColour);
    painter_.drawText(QPointF(x, y), string);
    painter_.restore();
}

void Player::bitmap(const Record& r, QRectF target, QRect source, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                    quint32 cbBits)
{
    // cbBmi of at least 12, the smallest bitmap header, with both the header and the pixels inside
    // the record.
    if (cbBmi < 12 || !r.has(offBmi, cbBmi) || !r.has(offBits, cbBits))
        return;
    if (!applyTransform())
        return;
    // The bitmap's pixels are decoded, then the target is covered with them.
    const bool coreHeader = r.u32(offBmi) == 12;
    const double columns = coreHeader ? quint16(r.i16(offBmi + 4)) : std::abs(double(r.i32(offBmi + 4)));
    const double rows = coreHeader ? quint16(r.i16(offBmi + 6)) : std::abs(double(r.i32(offBmi + 8)));
    // Charged before decoding, for the target's area plus one per declared bitmap pixel, so a
    // bitmap too large for the budget throws before it is decoded.
    charge(target, 1, columns * rows);
    // The bitmap as the file it would be on its own, for the bitmap reader to check and decode.
    QByteArray file("BM", 2);
    QByteArray field(4, '\0');
    // The file size: the 14-byte file header plus the bitmap header plus the pixels.
    qToLittleEndian<quint32>(14 + cbBmi + cbBits, field.data());
    // Four zero bytes fill the file header's reserved field.
    file += field + QByteArray(4, '\0');
    // The pixels' offset in the built file: right after both headers, which is where they are
    // appended.
    qToLittleEndian<quint32>(14 + cbBmi, field.data());
    file += field + QByteArray(r.bytes(offBmi), qsizetype(cbBmi)) + QByteArray(r.bytes(offBits), qsizetype(cbBits));
    QImage image;
    try {
        image = BmpReader::Decode(file, QString());
    } catch (const Exception&) {
        return; // a damaged bitmap inside a metafile is left out, as a picture that does not draw
    }
    // An empty source rectangle stands for the whole bitmap.
    if (source.isEmpty())
        source = image.rect();
    // The source is scaled onto the target in the transform applyTransform set.
    painter_.drawImage(target, image, QRectF(source));
}

// Decode runs libuemf's check on exactly these kinds; play() acts on every one of them except the
// header and end records, and on no other kind, so other records are never read beyond their type
// and size.
bool Player::plays(quint32 type)
{
    switch (type) {
    case U_EMR_HEADER:
    case U_EMR_EOF:
    case U_EMR_SETMAPMODE:
    case U_EMR_SETWINDOWEXTEX:
    case U_EMR_SETWINDOWORGEX:
    case U_EMR_SETVIEWPORTEXTEX:
    case U_EMR_SETVIEWPORTORGEX:
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX:
    case U_EMR_SETWORLDTRANSFORM:
    case U_EMR_MODIFYWORLDTRANSFORM:
    case U_EMR_SAVEDC:
    case U_EMR_RESTOREDC:
    case U_EMR_SETBKMODE:
    case U_EMR_SETBKCOLOR:
    case U_EMR_SETTEXTCOLOR:
    case U_EMR_SETTEXTALIGN:
    case U_EMR_SETPOLYFILLMODE:
    case U_EMR_MOVETOEX:
    case U_EMR_LINETO:
    case U_EMR_CREATEPEN:
    case U_EMR_EXTCREATEPEN:
    case U_EMR_CREATEBRUSHINDIRECT:
    case U_EMR_EXTCREATEFONTINDIRECTW:
    case U_EMR_SELECTOBJECT:
    case U_EMR_DELETEOBJECT:
    case U_EMR_RECTANGLE:
    case U_EMR_ROUNDRECT:
    case U_EMR_ELLIPSE:
    case U_EMR_ARC:
    case U_EMR_ARCTO:
    case U_EMR_CHORD:
    case U_EMR_PIE:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
    case U_EMR_POLYPOLYGON:
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON16:
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_BEGINPATH:
    case U_EMR_ENDPATH:
    case U_EMR_ABORTPATH:
    case U_EMR_CLOSEFIGURE:
    case U_EMR_FILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_STROKEANDFILLPATH:
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_STRETCHDIBITS:
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
        return true;
    default:
        return false;
    }
}

void Player::play(const Record& r)
{
    // Every record costs something, even one that draws nothing, so a flood of records that do
    // nothing also uses up the budget.
    spend(RecordCost);
    switch (r.type()) {
    case U_EMR_SETMAPMODE:
        state_.mapMode = r.u32(8);
        break;
    case U_EMR_SETWINDOWEXTEX:
        // Extents given while a fixed mode is active are dropped, not kept for a later switch to a
        // scalable mode.
        if (state_.mapMode == U_MM_ISOTROPIC || state_.mapMode == U_MM_ANISOTROPIC)
            state_.windowExt = QSizeF(r.i32(8), r.i32(12));
        break;
    case U_EMR_SETWINDOWORGEX:
        state_.windowOrg = r.point32(8);
        break;
    case U_EMR_SETVIEWPORTEXTEX:
        if (state_.mapMode == U_MM_ISOTROPIC || state_.mapMode == U_MM_ANISOTROPIC)
            state_.viewportExt = QSizeF(r.i32(8), r.i32(12));
        break;
    case U_EMR_SETVIEWPORTORGEX:
        state_.viewportOrg = r.point32(8);
        break;
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
        QSizeF& extent = r.type() == U_EMR_SCALEVIEWPORTEXTEX ? state_.viewportExt : state_.windowExt;
        // Numerators at 8 and 16 and denominators at 12 and 20; a zero denominator leaves the
        // extent unchanged. Example: a width of 100 scaled by 3/2 becomes 150.
        if (r.i32(12) && r.i32(20))
            extent = QSizeF(extent.width() * r.i32(8) / r.i32(12), extent.height() * r.i32(16) / r.i32(20));
        break;
    }
    case U_EMR_SETWORLDTRANSFORM:
        // Six floats in the order m11, m12, m21, m22, dx, dy; non-finite values read as 0.
        state_.world = QTransform(r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28));
        break;
    case U_EMR_MODIFYWORLDTRANSFORM: {
        const QTransform x(r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28));
        switch (r.u32(32)) {
        case U_MWT_IDENTITY:
            state_.world = QTransform();
            break;
        case U_MWT_LEFTMULTIPLY:
            // With Qt's left-to-right order, x is applied before the existing world transform.
            state_.world = x * state_.world;
            break;
        case U_MWT_RIGHTMULTIPLY:
            state_.world = state_.world * x;
            break;
        case 4:
            state_.world = x;
            break; // MWT_SET
        default:
            break;
        }
        break;
    }
    case U_EMR_SAVEDC:
        // At most 1024 states are kept; saves beyond that are ignored.
        if (saved_.size() < 1024)
            saved_.push_back(state_);
        break;
    case U_EMR_RESTOREDC: {
        const qint32 relative = r.i32(8);
        // Only negative, relative restores are honoured, and only as deep as the stack goes.
        // Example: with 3 states saved, -2 cuts the stack to 2, takes the second and leaves 1.
        if (relative < 0 && quint64(-qint64(relative)) <= saved_.size()) {
            saved_.resize(saved_.size() - size_t(-qint64(relative)) + 1);
            state_ = saved_.back();
            saved_.pop_back();
        }
        break;
    }
    case U_EMR_SETBKMODE:
        state_.opaqueBackground = r.u32(8) == U_OPAQUE;
        break;
    case U_EMR_SETBKCOLOR:
        state_.backColour = r.colour(8);
        break;
    case U_EMR_SETTEXTCOLOR:
        state_.textColour = r.colour(8);
        break;
    case U_EMR_SETTEXTALIGN:
        state_.textAlign = r.u32(8);
        break;
    case U_EMR_SETPOLYFILLMODE:
        state_.fillRule = r.u32(8) == U_WINDING ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case U_EMR_MOVETOEX:
        state_.position = r.point32(8);
        // Inside a path, a move starts a new subpath.
        if (inPath_)
            path_.moveTo(state_.position);
        break;
    case U_EMR_LINETO: {
        const QPointF to = r.point32(8);
        if (inPath_) {
            // A path begun with a LineTo alone starts at the current position.
            if (path_.elementCount() == 0)
                path_.moveTo(state_.position);
            path_.lineTo(to);
        } else {
            QPainterPath path(state_.position);
            path.lineTo(to);
            line(path);
        }
        state_.position = to;
        break;
    }
    case U_EMR_CREATEPEN:
        // Handles at or above the table size are ignored; a handle already in use gets the new
        // object.
        if (r.u32(8) < quint32(handles_))
            objects_[r.u32(8)] = Pen{logPen(r.u32(12), r.i32(16), r.colour(24))};
        break;
    case U_EMR_EXTCREATEPEN:
        if (r.u32(8) < quint32(handles_))
            objects_[r.u32(8)] = Pen{logPen(r.u32(28), (r.u32(28) & U_PS_GEOMETRIC) ? r.u32(32) : 0, r.colour(40))};
        break;
    case U_EMR_CREATEBRUSHINDIRECT:
        if (r.u32(8) < quint32(handles_))
            objects_[r.u32(8)] = Brush{logBrush(r.u32(12), r.colour(16), r.u32(20))};
        break;
    case U_EMR_EXTCREATEFONTINDIRECTW:
        if (r.u32(8) < quint32(handles_)) {
            QString face;
            // The face name is at most U_LF_FACESIZE UTF-16 units from offset 40 and stops at the
            // first zero.
            for (quint32 i = 0; i < U_LF_FACESIZE && r.i16(40 + 2 * i) != 0; ++i)
                face += QChar(char16_t(r.i16(40 + 2 * i)));
            QFont font(face);
            const qint32 height = r.i32(12);
            // A negative height is the characters' own height, a positive one the cell's.
            const qint64 size = height < 0 ? -qint64(height) : height > 0 ? qint64(height) * 8 / 10 : 12;
            // Example: a height of 20 gives a 16-pixel font, -20 a 20-pixel one and 0 a 12-pixel
            // one, each held within 1 to 4096.
            font.setPixelSize(int(std::clamp<qint64>(size, 1, 4096)));
            // A weight of 0 or less leaves Qt's default; other weights are held to 100 to 900.
            const qint32 weight = r.i32(28);
            if (weight > 0)
                font.setWeight(QFont::Weight(std::clamp(int(weight), 100, 900)));
            font.setItalic(r.u8(32));
            font.setUnderline(r.u8(33));
            font.setStrikeOut(r.u8(34));
            // The escapement is reduced to less than one full turn and keeps its sign.
            objects_[r.u32(8)] = Font{font, r.i32(20) % 3600};
        }
        break;
    case U_EMR_SELECTOBJECT:
        select(r.u32(8));
        break;
    case U_EMR_DELETEOBJECT:
        // The state keeps its own copy of a selected object, so deleting that object leaves it in
        // use.
        objects_.erase(r.u32(8));
        break;
    case U_EMR_RECTANGLE: {
        QPainterPath path;
        path.addRect(r.box(8));
        shape(path);
        break;
    }
    case U_EMR_ROUNDRECT: {
        QPainterPath path;
        // The corner ellipse's width and height are at 24 and 28; halving them gives the radii Qt
        // takes.
        path.addRoundedRect(r.box(8), r.i32(24) / 2.0, r.i32(28) / 2.0);
        shape(path);
        break;
    }
    case U_EMR_ELLIPSE: {
        QPainterPath path;
        path.addEllipse(r.box(8));
        shape(path);
        break;
    }
    case U_EMR_ARC:
    case U_EMR_ARCTO:
    case U_EMR_CHORD:
    case U_EMR_PIE:
        arc(r, r.type());
        break;
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
        figure(r, false, r.type());
        break;
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
        figure(r, true, r.type());
        break;
    case U_EMR_POLYPOLYGON:
        polygons(r, false, true);
        break;
    case U_EMR_POLYPOLYLINE:
        polygons(r, false, false);
        break;
    case U_EMR_POLYPOLYGON16:
        polygons(r, true, true);
        break;
    case U_EMR_POLYPOLYLINE16:
        polygons(r, true, false);
        break;
    case U_EMR_BEGINPATH:
        // BeginPath throws away any path not yet filled or stroked.
        inPath_ = true;
        path_ = QPainterPath();
        break;
    case U_EMR_ENDPATH:
        // EndPath keeps path_ for a following FillPath, StrokePath or StrokeAndFillPath.
        inPath_ = false;
        break;
    case U_EMR_ABORTPATH:
        inPath_ = false;
        path_ = QPainterPath();
        break;
    case U_EMR_CLOSEFIGURE:
        if (inPath_)
            path_.closeSubpath();
        break;
    case U_EMR_FILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_STROKEANDFILLPATH:
        // These act only on a closed path and are ignored inside an open one; the path is drawn
        // once and then cleared.
        if (!inPath_) {
            drawPath(path_, r.type() != U_EMR_STROKEPATH, r.type() != U_EMR_FILLPATH);
            path_ = QPainterPath();
        }
        break;
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_EXTTEXTOUTA:
        text(r);
        break;
    case U_EMR_STRETCHDIBITS:
        // The destination's corner is at 24 and 28 and its size at 72 and 76, the source rectangle
        // at 32 to 44, and the bitmap header's and pixels' offsets and sizes at 48 to 60.
        bitmap(r, QRectF(r.i32(24), r.i32(28), r.i32(72), r.i32(76)), QRect(r.i32(32), r.i32(36), r.i32(40), r.i32(44)),
               r.u32(48), r.u32(52), r.u32(56), r.u32(60));
        break;
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT: {
        const QRectF target(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
        if (r.u32(88) == 0) { // no source bitmap: a fill with the brush, black or white
            const quint32 rop = r.u32(40);
            QPainterPath path;
            path.addRect(target);
            // Skipped, like drawPath, when the transform is too far out; raster operations other
            // than the three below are charged but draw nothing.
            if (!applyTransform())
                break;
            charge(target, 1, 0);
            if (rop == U_BLACKNESS)
                painter_.fillPath(path, QColor(0, 0, 0));
            else if (rop == U_WHITENESS)
                painter_.fillPath(path, QColor(255, 255, 255));
            else if (rop == U_PATCOPY)
                painter_.fillPath(path, state_.brush);
            break;
        }
        // BitBlt copies without stretching, so its source is as large as its destination;
        // StretchBlt gives its source size at 100 and 104.
        const QSize sourceSize =
            r.type() == U_EMR_STRETCHBLT ? QSize(r.i32(100), r.i32(104)) : QSize(r.i32(32), r.i32(36));
        // The source origin is at 44 and 48, and the bitmap header's and pixels' offsets and sizes
        // at 84 to 96.
        bitmap(r, target, QRect(QPoint(r.i32(44), r.i32(48)), sourceSize), r.u32(84), r.u32(88), r.u32(92), r.u32(96));
        break;
    }
    default:
        break; // records that change nothing drawn here
    }
}

} // namespace

QImage Decode(const QByteArray& data, const QString& what)
{
    // Every fault is thrown as an Exception that names what, the caller's label for the data.
    const Invalid invalid = [&](const QString& reason) {
        return Exception(QStringLiteral("%1 is not a valid metafile: %2").arg(what, reason));
    };
    if (data.size() < qsizetype(HeaderMinimum))
        throw invalid(QStringLiteral("the file ends inside its header"));
    // The size is capped to fit the record's 32-bit size; the header's reads are checked against
    // the whole data.
    const Record header(data.constData(), quint32(std::min<qsizetype>(data.size(), 0x7FFFFFFF)));
    // The first record must be a header and carry the metafile signature at offset 40.
    if (header.u32(0) != U_EMR_HEADER || header.u32(40) != U_ENHMETA_SIGNATURE)
        throw invalid(QStringLiteral("the file does not start with an enhanced metafile header"));
    const quint32 headerSize = header.u32(4);
    // The header's size must be a multiple of 4, at least the minimum, and inside the data.
    if (headerSize < HeaderMinimum || headerSize % 4 || headerSize > quint32(data.size()))
        throw invalid(QStringLiteral("its header has a wrong size"));

    // Every record lies inside the file, is one libuemf finds sound, and the last is the end record.
    std::vector<Record> records;
    // The walk starts at 0, so the header is the first record collected.
    for (qsizetype at = 0;;) {
        if (data.size() - at < 8)
            throw invalid(QStringLiteral("the file ends before its end record"));
        const quint32 size = qFromLittleEndian<quint32>(data.constData() + at + 4);
        // Every record is a multiple of 4 bytes and at least the 8 bytes of its type and size, so
        // each step moves the walk forward.
        if (size < 8 || size % 4)
            throw invalid(QStringLiteral("the record at byte %1 has a wrong size").arg(at));
        if (quint64(size) > quint64(data.size() - at))
            throw invalid(QStringLiteral("the file ends inside the record at byte %1").arg(at));
        const Record record(data.constData() + at, size);
        if (record.type() < U_EMR_MIN || record.type() > U_EMR_MAX)
            throw invalid(QStringLiteral("the record at byte %1 is of no known kind").arg(at));
        // libuemf's check runs only on the kinds Player acts on; the others need only a sound size
        // and a known kind.
        if (Player::plays(record.type()) && !U_emf_record_safe(record.bytes(0)))
            throw invalid(QStringLiteral("the record at byte %1 is damaged").arg(at));
        records.push_back(record);
        // Bytes after the end record are never read.
        if (record.type() == U_EMR_EOF)
            break;
        at += size;
    }

    // The frame, in hundredths of a millimetre, gives the size; the reference device's pixels
    // per millimetre place the records' device units in it.
    const QRectF frame(QPointF(header.i32(24), header.i32(28)), QPointF(header.i32(32), header.i32(36)));
    // The reference device's size in pixels is at 72 and 76, and in millimetres at 80 and 84.
    const QSizeF devicePixels(header.i32(72), header.i32(76)), deviceMm(header.i32(80), header.i32(84));
    if (!(frame.width() > 0 && frame.height() > 0))
        throw invalid(QStringLiteral("its header holds no frame"));
    if (!(devicePixels.width() > 0 && devicePixels.height() > 0 && deviceMm.width() > 0 && deviceMm.height() > 0))
        throw invalid(QStringLiteral("its header names no reference device"));
    // Example: a frame 2540 hundredths of a millimetre wide, one inch, becomes 96 pixels.
    const double width = std::round(frame.width() * PixelsPerInch / 2540);
    const double height = std::round(frame.height() * PixelsPerInch / 2540);
    if (!(width >= 1 && height >= 1))
        throw invalid(QStringLiteral("it draws nothing"));
    // Refused before any image memory is allocated.
    if (width > MaxSide || height > MaxSide || width * height > double(MaxPixels))
        throw invalid(QStringLiteral("it is too large to draw (%1 x %2 pixels)").arg(width).arg(height));

    // Reference-device units per millimetre; for example, 1920 pixels over 508 mm gives about
    // 3.78.
    const double unitsPerMmX = devicePixels.width() / deviceMm.width();
    const double unitsPerMmY = devicePixels.height() / deviceMm.height();
    // The frame in reference-device units: frame values are hundredths of a millimetre, hence the
    // division by 100.
    const QRectF deviceFrame(frame.left() / 100 * unitsPerMmX, frame.top() / 100 * unitsPerMmY,
                             frame.width() / 100 * unitsPerMmX, frame.height() / 100 * unitsPerMmY);
    QTransform deviceToPicture;
    // After scale then translate, Qt applies the translation first, so the frame's top-left lands
    // at picture (0, 0) and the frame fills the picture.
    deviceToPicture.scale(width / deviceFrame.width(), height / deviceFrame.height());
    deviceToPicture.translate(-deviceFrame.left(), -deviceFrame.top());

    QImage image = NewPictureImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw invalid(QStringLiteral("there is not enough memory to draw it"));
    // Transparent, so whatever the metafile does not draw stays see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The object table's size comes from the low 16 bits of the header field at 56, and is at
    // least 1.
    Player player(painter, deviceToPicture, std::max(1, int(header.u32(56) & 0xFFFF)), unitsPerMmX, unitsPerMmY,
                  invalid);
    // Every record was checked before the first is drawn, so from here only the drawing budget can
    // still throw.
    for (const Record& record : records)
        player.play(record);
    painter.end();
    return image;
}

} // namespace EmfReader
