/*
 * Checks a Windows metafile's structure, turns its ellipse, pie and chord records into polygons,
 * and has libwmf play the result into a true-colour image. Decode builds the Invalid callback that
 * prefixes every rejection with the picture's name, then runs checkStructure, whose Frame holds
 * the placeable size and where the standard header begins. It then calls either the step set by
 * ReplaceDrawingStep or draw. draw rewrites the records, opens a Player, scans the bounds, sizes
 * the image from the Frame or the bounds, plays the records and copies out the pixels.
 */
#include "wmfreader.h"

#include "exception.h"
#include "pictureimage.h"

#include <QtEndian>

#include <algorithm>
#include <functional>
#include <vector>

#include <cmath>
#include <cstring>

#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace WmfReader {
namespace {

using Invalid = std::function<Exception(const QString&)>;

// Compared with the first little-endian dword of the file; a match means a placeable header comes
// first.
constexpr quint32 PlaceableKey = 0x9AC6CDD7;
// The placeable header is 22 bytes, its checksum word at byte 20.
constexpr int PlaceableSize = 22;
// The standard header is 18 bytes, nine words, which is the size checked against its own size
// field.
constexpr int HeaderSize = 18;
// A metafile is drawn into memory at its own size: larger ones are refused.
constexpr int MaxSide = 16384;
// 33,554,432 pixels: 16384 x 16384 passes the side limit but is refused here.
constexpr qint64 MaxPixels = 32ll * 1024 * 1024;
// Placeable frames become pixels at this rate: 2.5 inches give 240 pixels.
constexpr double PixelsPerInch = 96;

// These readers do no bounds checks; every caller first proves the bytes are there.
quint16 word(const QByteArray& data, qsizetype at) { return qFromLittleEndian<quint16>(data.constData() + at); }
qint16 signedWord(const QByteArray& data, qsizetype at) { return qFromLittleEndian<qint16>(data.constData() + at); }
quint32 dword(const QByteArray& data, qsizetype at) { return qFromLittleEndian<quint32>(data.constData() + at); }

struct Frame {
    bool placeable = false;
    double widthInches = 0, heightInches = 0;
    qsizetype headerAt = 0; // where the header follows the placeable header
};

// Checks the headers and walks the records up to the end record, so that libwmf only ever
// plays a file whose records all lie inside it.
Frame checkStructure(const QByteArray& data, const std::function<Exception(const QString&)>& invalid)
{
    Frame frame;
    qsizetype at = 0;
    // The size test comes first so that a file shorter than 4 bytes is never read past its end.
    if (data.size() >= 4 && dword(data, 0) == PlaceableKey) {
        if (data.size() < PlaceableSize)
            throw invalid(QStringLiteral("the file ends inside its placeable header"));
        // XOR of the first ten words (bytes 0 to 19) must equal the word at byte 20.
        quint16 checksum = 0;
        for (int i = 0; i < 10; ++i)
            checksum ^= word(data, 2 * i);
        if (checksum != word(data, 20))
            throw invalid(QStringLiteral("the checksum of its placeable header is wrong"));
        // Signed frame edges at bytes 6 to 12 and units per inch at 14: left 0, right 1440 at 1440
        // units per inch make one inch, so 96 pixels.
        const int left = signedWord(data, 6), top = signedWord(data, 8);
        const int right = signedWord(data, 10), bottom = signedWord(data, 12);
        const int unitsPerInch = word(data, 14);
        if (unitsPerInch == 0 || right <= left || bottom <= top)
            throw invalid(QStringLiteral("its placeable header holds no frame"));
        frame.placeable = true;
        frame.widthInches = double(right - left) / unitsPerInch;
        frame.heightInches = double(bottom - top) / unitsPerInch;
        at = PlaceableSize;
        frame.headerAt = at;
    }
    if (data.size() < at + HeaderSize)
        throw invalid(QStringLiteral("the file ends inside its header"));
    const quint16 type = word(data, at), headerWords = word(data, at + 2), version = word(data, at + 4);
    // Type 1 or 2, a header size of nine words, and version 0x0100 or 0x0300 are the only ones
    // accepted.
    if ((type != 1 && type != 2) || headerWords != HeaderSize / 2 || (version != 0x0100 && version != 0x0300))
        throw invalid(QStringLiteral("the file does not start with a metafile header"));
    // Each record is a dword size in words, then a function word; six bytes must remain for those
    // two. A 5-word record advances 10 bytes.
    for (at += HeaderSize;;) {
        if (data.size() - at < 6)
            throw invalid(QStringLiteral("the file ends before its end record"));
        const quint32 words = dword(data, at);
        if (words < 3)
            throw invalid(QStringLiteral("a record at byte %1 is too short").arg(at));
        // The byte count is formed in 64 bits, so a huge word count cannot wrap past the test.
        if (quint64(words) * 2 > quint64(data.size() - at))
            throw invalid(QStringLiteral("the file ends inside the record at byte %1").arg(at));
        // Function 0 is the end record; reaching it proves that every earlier record lies inside
        // the data.
        if (word(data, at + 4) == 0)
            return frame;
        at += qsizetype(words) * 2;
    }
}

// Keeps only the low 16 bits of the value, little-endian.
QByteArray le16(qint32 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(quint16(v), b.data());
    return b;
}
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

constexpr quint16 EllipseRecord = 0x0418, PieRecord = 0x081A, ChordRecord = 0x0830, PolygonRecord = 0x0324;
// An ellipse gets 96 points, a chord 97 (both ends of the arc) and a pie 98 (the centre first).
constexpr int CurvePoints = 96;

// An ellipse, pie or chord as the polygon of its outline: libwmf's drawing device strokes
// those shapes but leaves them unfilled. The record's parameters are Windows' own order,
// the last point first.
QByteArray polygonFor(quint16 function, const QByteArray& data, qsizetype parameters)
{
    // The i-th signed word after the function word.
    auto param = [&](int i) { return double(signedWord(data, parameters + 2 * i)); };
    const int first = function == EllipseRecord ? 0 : 4; // pie and chord: end and start points first
    const double bottom = param(first), right = param(first + 1), top = param(first + 2), left = param(first + 3);
    // rx or ry is negative when the rectangle's edges are given reversed; the arc uses their
    // absolute values.
    const double cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
    std::vector<std::pair<double, double>> points;
    if (function == EllipseRecord) {
        for (int i = 0; i < CurvePoints; ++i) {
            const double a = 2 * M_PI * i / CurvePoints;
            points.emplace_back(cx + rx * std::cos(a), cy + ry * std::sin(a));
        }
    } else {
        // Counter-clockwise as seen on the screen, from the start point's angle to the end's.
        auto angleOf = [&](double x, double y) {
            // Scaling by the other radius measures the angle on the circle that the ellipse
            // stretches. y is negated because screen y grows downwards.
            return std::atan2(-(y - cy) * std::abs(rx), (x - cx) * std::abs(ry));
        };
        const double start = angleOf(param(3), param(2));
        double sweep = angleOf(param(1), param(0)) - start;
        // Equal start and end points give a full turn rather than an empty arc.
        if (sweep <= 0)
            sweep += 2 * M_PI;
        if (function == PieRecord)
            points.emplace_back(cx, cy);
        for (int i = 0; i <= CurvePoints; ++i) {
            const double a = start + sweep * i / CurvePoints;
            points.emplace_back(cx + std::abs(rx) * std::cos(a), cy - std::abs(ry) * std::sin(a));
        }
    }
    QByteArray record;
    for (const auto& [x, y] : points)
        record += le16(qint32(std::clamp(std::lround(x), -32768l, 32767l)))
                  + le16(qint32(std::clamp(std::lround(y), -32768l, 32767l)));
    // Three words of size and function, one of point count, two per point: an ellipse makes 3 + 1
    // + 192 = 196 words.
    const quint32 words = 3 + 1 + quint32(points.size()) * 2;
    return le32(words) + le16(PolygonRecord) + le16(qint32(points.size())) + record;
}

// The metafile with its ellipses, pies and chords as polygons, its header's sizes updated.
QByteArray withCurvesAsPolygons(const QByteArray& data, const Frame& frame)
{
    const qsizetype headerAt = frame.headerAt;
    // The placeable header and standard header are copied as they are; only two fields are patched
    // below.
    QByteArray out = data.left(headerAt + HeaderSize);
    // The header's largest-record field, in words, at byte 12; polygons can be larger than the
    // records they replace.
    quint32 largest = dword(data, headerAt + 12);
    for (qsizetype at = headerAt + HeaderSize;;) {
        const quint32 words = dword(data, at);
        const quint16 function = word(data, at + 4);
        const bool curve = function == EllipseRecord || function == PieRecord || function == ChordRecord;
        // An ellipse needs four parameters (7 words), a pie or chord eight (11); shorter curve
        // records pass through unchanged.
        const quint32 needed = function == EllipseRecord ? 7 : 11;
        if (curve && words >= needed) {
            const QByteArray polygon = polygonFor(function, data, at + 6);
            largest = std::max(largest, quint32(polygon.size() / 2));
            out += polygon;
        } else {
            // Safe to slice because checkStructure has already walked this same chain to the end
            // record.
            out += data.mid(at, qsizetype(words) * 2);
        }
        // The end record is copied before stopping, so the output ends as the input does.
        if (function == 0)
            break;
        at += qsizetype(words) * 2;
    }
    // The header's file size field at byte 6, in words, counts from the standard header, leaving
    // out any placeable header.
    qToLittleEndian(quint32((out.size() - headerAt) / 2), out.data() + headerAt + 6);
    qToLittleEndian(largest, out.data() + headerAt + 12);
    return out;
}

QString playerError(wmf_error_t error)
{
    switch (error) {
    case wmf_E_InsMem:
        return QStringLiteral("there is not enough memory to draw it");
    case wmf_E_EOF:
        return QStringLiteral("the file ends too soon");
    case wmf_E_DeviceError:
        return QStringLiteral("it cannot be drawn");
    default:
        return QStringLiteral("its records are damaged");
    }
}

// One libwmf player with its drawing device, destroyed on every path.
class Player {
public:
    // Uses libwmf's gd device, with nonfatal errors ignored and its own error and debug output
    // turned off.
    explicit Player(const std::function<Exception(const QString&)>& invalid) : invalid_(invalid)
    {
        wmfAPI_Options options;
        std::memset(&options, 0, sizeof options);
        options.function = wmf_gd_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        // Failing to start is not the file's fault, so a plain Exception is thrown instead of
        // invalid_.
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) {
            if (api_)
                wmf_api_destroy(api_);
            api_ = nullptr;
            throw Exception(QStringLiteral("The metafile player cannot be started"));
        }
    }
    ~Player()
    {
        // The memory source is closed only once open has succeeded.
        if (opened_)
            wmf_mem_close(api_);
        wmf_api_destroy(api_);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void check(wmf_error_t error) const
    {
        // Both the returned status and the error that libwmf records in the API are checked; the
        // returned one is reported first.
        if (error != wmf_E_None || api_->err != wmf_E_None)
            throw invalid_(playerError(error != wmf_E_None ? error : api_->err));
    }

    void open(QByteArray& data)
    {
        check(wmf_mem_open(api_, reinterpret_cast<unsigned char*>(data.data()), long(data.size())));
        opened_ = true;
    }

    wmfAPI* api() const { return api_; }

private:
    wmfAPI* api_ = nullptr;
    bool opened_ = false;
    std::function<Exception(const QString&)> invalid_;
};

// Plays the metafile with libwmf and returns its drawing.
QImage draw(const QByteArray& data, const Frame& frame, const QString& what, const Invalid& invalid)
{
    // Declared before player, so these bytes outlive the player that reads them.
    QByteArray playable = withCurvesAsPolygons(data, frame); // libwmf reads modifiable bytes
    Player player(invalid);
    player.open(playable);
    wmfD_Rect bounds;
    // The scan fills bounds with the extent of what the records draw.
    player.check(wmf_scan(player.api(), 0, &bounds));

    // libwmf draws in points. A placeable metafile is shown by its frame; any other one by
    // what it draws, one of its units to the pixel.
    double width, height;
    if (frame.placeable) {
        // A placeable frame replaces the scanned bounds in points: a 2-inch frame becomes 144
        // points wide and 192 pixels.
        bounds.TL.x = 0;
        bounds.TL.y = 0;
        bounds.BR.x = float(frame.widthInches * 72);
        bounds.BR.y = float(frame.heightInches * 72);
        width = std::round(frame.widthInches * PixelsPerInch);
        height = std::round(frame.heightInches * PixelsPerInch);
    } else {
        width = std::round(double(bounds.BR.x) - double(bounds.TL.x));
        height = std::round(double(bounds.BR.y) - double(bounds.TL.y));
    }
    // Written negated so that a NaN size is refused too.
    if (!(width >= 1 && height >= 1))
        throw invalid(QStringLiteral("it draws nothing"));
    if (width > MaxSide || height > MaxSide || width * height > double(MaxPixels))
        throw invalid(QStringLiteral("it is too large to draw (%1 x %2 pixels)").arg(width).arg(height));

    // libwmf's own drawing device hands out its true-colour drawing, one int to the pixel, the
    // colour in its low three bytes.
    wmf_gd_t* device = WMF_GD_GetData(player.api());
    // The device is told to draw an image of exactly the checked size over the chosen bounds.
    device->type = wmf_gd_image;
    device->bbox = bounds;
    device->width = unsigned(width);
    device->height = unsigned(height);
    player.check(wmf_play(player.api(), 0, &bounds));
    const int* drawn = device->gd_image ? wmf_gd_image_pixels(device->gd_image) : nullptr;
    if (!drawn)
        throw Exception(QStringLiteral("Cannot load %1: the metafile player cannot hand out its drawing").arg(what));
    // A null image from NewPictureImage is reported as a shortage of memory.
    QImage image = NewPictureImage(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        throw invalid(playerError(wmf_E_InsMem));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The drawing's rows are packed, one int per pixel, width ints per row.
        const int* from = drawn + qsizetype(y) * image.width();
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xFF000000u | (quint32(from[x]) & 0xFFFFFFu);
    }
    return image;
}

// nullptr means draw is used.
DrawingStep replacedStep = nullptr;

} // namespace

void ReplaceDrawingStep(DrawingStep step) { replacedStep = step; }

QImage Decode(const QByteArray& data, const QString& what)
{
    // Captures what by reference, so it is valid only during this call.
    const Invalid invalid = [&](const QString& reason) {
        return Exception(QStringLiteral("%1 is not a valid metafile: %2").arg(what, reason));
    };
    const Frame frame = checkStructure(data, invalid);

    // The structure is checked even when the drawing step is replaced.
    return replacedStep ? replacedStep(data) : draw(data, frame, what, invalid);
}

} // namespace WmfReader
