#pragma once
// Pictures that are small as files and costly to show: a few bytes that ask for a great deal
// of drawing or decoding. The loader's tests show that it refuses them, its benchmark how long
// they hold it.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

// An enhanced metafile of side x side pixels that fills `count` ellipses over its whole frame.
QByteArray FullFrameEllipsesEmf(int side, int count);

// An enhanced metafile of side x side pixels that strokes a line of `points` points from
// corner to corner and back with a pen nearly as wide as the frame.
QByteArray WidePenZigzagEmf(int side, int points);

// Its ordinary counterpart, a large drawing: a background over the whole frame and `shapes`
// rectangles and ellipses of a tenth of its side and less on it, in many colours.
QByteArray ManyShapesEmf(int side, int shapes);

// An ordinary drawing of side x side pixels whose `shapes` filled rectangles (each with a
// bitmap stretched over it) and ellipses, in turn, are each twenty times as wide as the frame
// and centred on it: a background drawn with wide margins, circles cut by the frame. Only
// what lies on the frame is drawn; the last shape covers all of it.
QByteArray ShapesBeyondTheFrameEmf(int side, int shapes);

// A drawing of side x side pixels in units of its own (an anisotropic mapping of
// `unitsPerPixel` units to the pixel; a drawing program's micrometres are 264.6): `lines`
// polylines of `points` points each, wandering over the frame in short strokes of about ten
// pixels, with a pen `penPixels` wide.
inline constexpr double MicrometresPerPixel = 25400.0 / 96;
QByteArray StrokesEmf(int side, int lines, int points, double penPixels, double unitsPerPixel);

// A placeable Windows metafile of side x side pixels that fills `count` rectangles over its
// whole frame.
QByteArray FullFrameRectanglesWmf(int side, int count);

// The JPEG file with its last scan repeated until it has `times` copies of it: every copy is
// decoded again over the whole picture.
QByteArray WithLastScanRepeated(const QByteArray& jpeg, int times);

// Pictures that ask for more than any limit per format foresees: each is read within the
// reader's own checks, and only bounds on the whole decoding (time, memory, what a file is)
// stop it.

// A progressive, arithmetic-coded CMYK JPEG of side x side pixels in about a hundred bytes:
// its one scan holds no coded data, which the decoder reads as zeros for every block.
QByteArray ArithmeticProgressiveCmykJpeg(int side);

// A progressive CMYK JPEG of side x side pixels with its first scan only (the blocks' DC
// values, every one of them zero, a bit per block): nothing ever adds the detail.
QByteArray DcOnlyProgressiveCmykJpeg(int side);

// A PNG of side x side transparent pixels, 8-bit RGBA, compressed as far as zlib goes.
QByteArray BlankPng(int side);

// An icon file whose `entries` directory entries all point at the one picture `png`.
QByteArray IconOfOnePng(const QByteArray& png, int entries);

// An icon file of `entries` entries that all point at one 32-bit bitmap of side x side.
QByteArray IconOfOneBitmap(int side, int entries);

// An enhanced metafile of side x side pixels with one polyline of `points` points wandering over
// the frame in short segments, drawn with a pen one pixel wide.
QByteArray ThinPolylineEmf(int side, int points);

// An enhanced metafile of side x side pixels with a path of `lines` line records, one per
// short segment, stroked with a thin pen.
QByteArray StrokedLinesPathEmf(int side, int lines);

// An enhanced metafile with one text record: a letter followed by `marks` combining marks,
// with their advances.
QByteArray CombiningMarksTextEmf(int marks);

// An enhanced metafile that writes a letter in each of `fonts` fonts, every one of a face
// name of its own that no system has.
QByteArray ManyFontFacesEmf(int fonts);

// Files that are no pictures at all, under a picture's name. Each returns an empty text, or
// what failed.
QString MakeFifo(const QString& path);
QString MakeSymbolicLink(const QString& path, const QString& target);
// A Unix socket bound at the path; the socket is closed again, its file stays.
QString MakeSocketFile(const QString& path);

// A regular file that grows, sparse and full of zeros, as long as the object lives: a file
// that a writer never finishes, growing faster than any reader reads it.
class GrowingFile {
public:
    explicit GrowingFile(const QString& path);
    ~GrowingFile();
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;
    bool IsGrowing() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// One of each kind of hostile file above, made at its hostile size: the rows of the tables
// that show a program refuses them and goes on.
struct HostileFile {
    const char* name;     // the row's name, a word of letters and digits (the test's name ends in it)
    const char* fileName; // with the extension it claims
    // Makes the file at the path; what it returns keeps the file as it is meant to be (a growing
    // file grows as long as it lives). Sets *failure when the file could not be made.
    std::shared_ptr<void> (*make)(const QString& path, QString* failure);
};
const std::vector<HostileFile>& HostileFiles();
inline void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.name; }
