#include "hostile_pictures.h"

#include "support_metafiles.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The points of a line that wanders over a square of side x side pixels: each lies within
// `reach` pixels of a centre that moves on every 64 points. Short segments, as a drawing of
// that many points has: far fewer pixels to trace than the frame holds per point.
std::pair<qint32, qint32> wandering(int i, int side, int reach)
{
    reach = std::clamp(reach, 1, side / 2);
    const quint32 room = quint32(side - reach), centre = quint32(i / 64);
    return {qint32((centre * 37u) % room + (quint32(i) * 7919u) % quint32(reach)),
            qint32((centre * 101u) % room + (quint32(i) * 104729u) % quint32(reach))};
}

} // namespace

QByteArray FullFrameEllipsesEmf(int side, int count)
{
    EmfBuilder emf(side, side);
    emf.selectStock(8); // NULL_PEN
    emf.select(quint32(emf.brush(0xFFFF0000u)));
    for (int i = 0; i < count; ++i)
        emf.ellipse(0, 0, side, side);
    return emf.file();
}

QByteArray WidePenZigzagEmf(int side, int points)
{
    EmfBuilder emf(side, side);
    emf.select(quint32(emf.pen(side * 3 / 4, 0xFF0000FFu)));
    std::vector<std::pair<qint16, qint16>> line;
    for (int i = 0; i < points; ++i)
        line.emplace_back(qint16(i % 2 ? side : 0), qint16(i % 4 < 2 ? 0 : side));
    emf.polyline16(line);
    return emf.file();
}

QByteArray ManyShapesEmf(int side, int shapes)
{
    EmfBuilder emf(side, side);
    emf.selectStock(8);
    emf.select(quint32(emf.brush(0xFFFFFFF0u)));
    emf.rectangle(0, 0, side, side);
    for (int i = 0; i < shapes; ++i) {
        emf.select(quint32(emf.brush(0xFF000000u | (quint32(i) * 2654435761u >> 8))));
        const int size = side / (10 + i % 50), x = (i * 37) % side, y = (i * 101) % side;
        i % 2 ? emf.ellipse(x, y, x + size, y + size) : emf.rectangle(x, y, x + size, y + size);
    }
    return emf.file();
}

QByteArray ShapesBeyondTheFrameEmf(int side, int shapes)
{
    EmfBuilder emf(side, side);
    emf.selectStock(8);
    for (int i = 0; i < shapes; ++i) {
        emf.select(quint32(emf.brush(i % 2 ? 0xFF20A040u : 0xFF4060C0u)));
        const int from = -side * 19 / 2 - i, to = side * 21 / 2 + i;
        if (i % 2) {
            emf.ellipse(from, from, to, to);
        } else {
            emf.rectangle(from, from, to, to);
            emf.stretchBitmap(from, from, to - from, to - from, {0xFF0000u, 0x00FF00u}, {0x0000FFu, 0xFFFFFFu});
        }
    }
    return emf.file();
}

QByteArray StrokesEmf(int side, int lines, int points, double penPixels, double unitsPerPixel)
{
    const qint32 extent = qint32(side * unitsPerPixel);
    EmfBuilder emf(side, side);
    emf.mapMode(8).windowExtent(extent, extent).viewportExtent(side, side); // MM_ANISOTROPIC
    emf.select(quint32(emf.pen(qint32(penPixels * unitsPerPixel), 0xFF000000u)));
    for (int l = 0; l < lines; ++l) {
        QByteArray parameters =
            le32(0) + le32(0) + le32(quint32(extent)) + le32(quint32(extent)) + le32(quint32(points));
        parameters.reserve(parameters.size() + 8 * qsizetype(points));
        for (int p = 0; p < points; ++p) {
            const auto [x, y] = wandering(l * points + p, side, 20);
            parameters += le32(quint32(qint32(x * unitsPerPixel))) + le32(quint32(qint32(y * unitsPerPixel)));
        }
        emf.record(4, parameters); // Polyline, 32-bit points
    }
    return emf.file();
}

QByteArray FullFrameRectanglesWmf(int side, int count)
{
    WmfBuilder wmf;
    wmf.window(0, 0, qint16(side), qint16(side));
    wmf.select(wmf.nullPen());
    wmf.select(wmf.brush(0xFFFF0000u));
    for (int i = 0; i < count; ++i)
        wmf.rectangle(0, 0, qint16(side), qint16(side));
    return wmf.file(WmfBuilder::Placeable{0, 0, qint16(side), qint16(side), 96});
}

QByteArray WithLastScanRepeated(const QByteArray& jpeg, int times)
{
    // Inside a scan's coded data every 0xFF byte is followed by 0x00 or a restart marker, so
    // the last start-of-scan marker of the file is the last 0xFF 0xDA in it.
    const qsizetype scan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    if (scan < 0 || end < scan)
        return jpeg;
    return jpeg.left(end) + jpeg.mid(scan, end - scan).repeated(times - 1) + jpeg.mid(end);
}

namespace {

QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A JPEG marker segment: the marker, the length (which counts itself), the contents.
QByteArray segment(quint8 marker, const QByteArray& contents)
{
    return QByteArray("\xFF", 1) + char(marker) + be16(quint16(contents.size() + 2)) + contents;
}

// The start of a JPEG of side x side pixels in four components (CMYK), each sampled at full
// size and quantised by table 0, up to its first scan: the interleaved DC scan of all four.
QByteArray cmykJpegHead(quint8 frameMarker, int side, const QByteArray& tables)
{
    QByteArray frame = QByteArray(1, 8) + be16(quint16(side)) + be16(quint16(side)) + char(4);
    QByteArray scan(1, 4);
    for (char id = 1; id <= 4; ++id) {
        frame += QByteArray(1, id) + char(0x11) + char(0);
        scan += QByteArray(1, id) + char(0);
    }
    scan += QByteArray(3, '\0'); // spectral selection 0..0, no successive approximation
    return QByteArray("\xFF\xD8", 2) + segment(0xDB, QByteArray(1, 0) + QByteArray(64, 1)) + tables
           + segment(frameMarker, frame) + segment(0xDA, scan);
}

const QByteArray endOfImage("\xFF\xD9", 2);

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

QByteArray pngChunk(const char* type, const QByteArray& contents)
{
    const QByteArray typed = QByteArray(type, 4) + contents;
    return be32(quint32(contents.size())) + typed + be32(crc32(typed));
}

// An icon directory of `entries` entries that all describe the one picture of `size` bytes
// placed right after the directory.
QByteArray iconDirectory(int entries, int side, int bits, qsizetype size)
{
    QByteArray directory = le16(0) + le16(1) + le16(quint16(entries));
    const quint32 offset = 6 + 16 * quint32(entries);
    const char sideByte = char(side >= 256 ? 0 : side); // 0 stands for 256
    QByteArray entry = QByteArray(1, sideByte) + sideByte + char(0) + char(0) + le16(1) + le16(quint16(bits))
                       + le32(quint32(size)) + le32(offset);
    return directory + entry.repeated(entries);
}

} // namespace

QByteArray ArithmeticProgressiveCmykJpeg(int side)
{
    // SOF10: progressive, arithmetic coding. The coder's conditioning keeps its defaults.
    return cmykJpegHead(0xCA, side, {}) + endOfImage;
}

QByteArray DcOnlyProgressiveCmykJpeg(int side)
{
    // A DC table with one code, "0", for a difference of 0: a bit per block.
    QByteArray counts(16, '\0');
    counts[0] = 1;
    const QByteArray table = segment(0xC4, QByteArray(1, 0x00) + counts + QByteArray(1, 0));
    const qint64 blocks = qint64((side + 7) / 8) * ((side + 7) / 8) * 4;
    return cmykJpegHead(0xC2, side, table) + QByteArray(qsizetype((blocks + 7) / 8), '\0') + endOfImage;
}

QByteArray BlankPng(int side)
{
    // Every row: filter byte 0, then side pixels of four zero bytes.
    const QByteArray pixels(qsizetype(side) * (1 + 4 * qsizetype(side)), '\0');
    const QByteArray header = be32(quint32(side)) + be32(quint32(side)) + char(8) + char(6) + QByteArray(3, '\0');
    // qCompress puts the length in front of the zlib stream.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", qCompress(pixels, 9).mid(4))
           + pngChunk("IEND", {});
}

QByteArray IconOfOnePng(const QByteArray& png, int entries)
{
    return iconDirectory(entries, 256, 32, png.size()) + png;
}

QByteArray IconOfOneBitmap(int side, int entries)
{
    // The header counts the colour rows and the mask's rows both: twice the picture's height.
    const QByteArray header = le32(40) + le32(quint32(side)) + le32(quint32(2 * side)) + le16(1) + le16(32) + le32(0)
                              + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
    QByteArray colours;
    colours.reserve(qsizetype(side) * side * 4);
    for (int i = 0; i < side * side; ++i)
        colours += le32(0xFF2080C0u);
    const QByteArray mask(qsizetype((side + 31) / 32 * 4) * side, '\0');
    const QByteArray bitmap = header + colours + mask;
    return iconDirectory(entries, side, 32, bitmap.size()) + bitmap;
}

QByteArray ThinPolylineEmf(int side, int points)
{
    EmfBuilder emf(side, side);
    emf.select(quint32(emf.pen(1, 0xFF000000u)));
    std::vector<std::pair<qint16, qint16>> line;
    line.reserve(size_t(points));
    for (int i = 0; i < points; ++i) {
        const auto [x, y] = wandering(i, side, 400);
        line.emplace_back(qint16(x), qint16(y));
    }
    emf.polyline16(line);
    return emf.file();
}

QByteArray StrokedLinesPathEmf(int side, int lines)
{
    EmfBuilder emf(side, side);
    emf.select(quint32(emf.pen(1, 0xFF000000u)));
    emf.beginPath();
    emf.record(27, le32(0) + le32(0)); // MoveToEx
    // Written in place: millions of small appends take long under a sanitizer.
    QByteArray made(qsizetype(lines) * 16, Qt::Uninitialized);
    for (int i = 0; i < lines; ++i) {
        const auto [x, y] = wandering(i, side, 200);
        char* record = made.data() + qsizetype(i) * 16;
        qToLittleEndian<quint32>(54, record); // LineTo
        qToLittleEndian<quint32>(16, record + 4);
        qToLittleEndian<qint32>(x, record + 8);
        qToLittleEndian<qint32>(y, record + 12);
    }
    emf.records(made, quint32(lines));
    emf.endPath();
    return emf.record(64, QByteArray(16, '\0')).file(); // StrokePath
}

QByteArray CombiningMarksTextEmf(int marks)
{
    EmfBuilder emf(400, 200);
    emf.text(10, 10, 40, 0xFF000000u, QString()); // the font, and no text yet
    // ExtTextOutW with an advance for every character, 10 for the letter, none for the marks.
    const quint32 chars = quint32(marks) + 1, stringAt = 76, advancesAt = stringAt + (2 * chars + 3) / 4 * 4;
    QByteArray string = le16(u'a') + le16(0x0301).repeated(marks);
    string.append(QByteArray(qsizetype(advancesAt - stringAt) - string.size(), '\0'));
    const QByteArray advances = le32(10) + le32(0).repeated(marks);
    const QByteArray none = le32(0);
    return emf
        .record(84, none + none + none + none + le32(1) + le32(0x3F800000u) + le32(0x3F800000u) + le32(10) + le32(10)
                        + le32(chars) + le32(stringAt) + none + none + none + none + none + le32(advancesAt) + string
                        + advances)
        .file();
}

QByteArray ManyFontFacesEmf(int fonts)
{
    EmfBuilder emf(400, 200);
    for (int i = 0; i < fonts; ++i)
        emf.text(10 + i % 300, 10 + i % 150, 12, 0xFF000000u, QStringLiteral("A"),
                 QStringLiteral("Nowhere Face %1").arg(i));
    return emf.file();
}

QString MakeFifo(const QString& path)
{
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        return QStringLiteral("mkfifo: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

QString MakeSymbolicLink(const QString& path, const QString& target)
{
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) != 0)
        return QStringLiteral("symlink: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

QString MakeSocketFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return QStringLiteral("the socket's path is too long");
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return QStringLiteral("socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    if (bound != 0)
        return QStringLiteral("bind: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    return {};
}

GrowingFile::GrowingFile(const QString& path)
    : fd_(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    writer_ = std::thread([this, fd] {
        // 64 MB more every millisecond, up to a terabyte: holes, which take no disk.
        constexpr off_t step = 64ll * 1024 * 1024, most = 1ll << 40;
        for (off_t size = step; !stop_ && size <= most; size += step) {
            if (::ftruncate(fd, size) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

GrowingFile::~GrowingFile()
{
    stop_ = true;
    if (writer_.joinable())
        writer_.join();
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

std::shared_ptr<void> written(const QString& path, const QByteArray& data, QString* failure)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        *failure = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

std::shared_ptr<void> made(const QString& failed, QString* failure)
{
    *failure = failed;
    return {};
}

} // namespace

const std::vector<HostileFile>& HostileFiles()
{
    // The sizes are those at which each kind held a display for many seconds or gigabytes.
    static const std::vector<HostileFile> files = {
        {"NamedPipe", "pipe.jpg", [](const QString& path, QString* failure) { return made(MakeFifo(path), failure); }},
        {"LinkToANamedPipe", "pipe-link.wmf",
         [](const QString& path, QString* failure) {
             const QString fifo = path + QStringLiteral(".fifo");
             const QString failed = MakeFifo(fifo);
             return made(failed.isEmpty() ? MakeSymbolicLink(path, fifo) : failed, failure);
         }},
        {"LinkToDevZero", "zero.bmp",
         [](const QString& path, QString* failure) {
             return made(MakeSymbolicLink(path, QStringLiteral("/dev/zero")), failure);
         }},
        {"LinkToDevUrandom", "random.jpg",
         [](const QString& path, QString* failure) {
             return made(MakeSymbolicLink(path, QStringLiteral("/dev/urandom")), failure);
         }},
        {"Socket", "socket.emf",
         [](const QString& path, QString* failure) { return made(MakeSocketFile(path), failure); }},
        // A regular file whose size says nothing: the kernel's table of this process's pages,
        // empty by its size, hundreds of gigabytes when read.
        {"FileLargerThanItsSize", "pages.bmp",
         [](const QString& path, QString* failure) {
             return made(MakeSymbolicLink(path, QStringLiteral("/proc/self/pagemap")), failure);
         }},
        {"FileGrowingWhileRead", "growing.bmp",
         [](const QString& path, QString* failure) {
             auto file = std::make_shared<GrowingFile>(path);
             if (!file->IsGrowing())
                 *failure = QStringLiteral("cannot create %1").arg(path);
             return std::shared_ptr<void>(file);
         }},
        {"ArithmeticProgressiveJpeg", "arithmetic.jpg",
         [](const QString& path, QString* failure) {
             return written(path, ArithmeticProgressiveCmykJpeg(14142), failure);
         }},
        {"DcOnlyProgressiveJpeg", "dc-only.jpg",
         [](const QString& path, QString* failure) {
             return written(path, DcOnlyProgressiveCmykJpeg(14142), failure);
         }},
        {"IconEntriesOfOneHugePng", "huge-png.ico",
         [](const QString& path, QString* failure) {
             return written(path, IconOfOnePng(BlankPng(5600), 40), failure);
         }},
        {"IconOf65535Entries", "entries.ico",
         [](const QString& path, QString* failure) { return written(path, IconOfOneBitmap(256, 65535), failure); }},
        {"ThinPolylineOfAMillionPoints", "polyline.emf",
         [](const QString& path, QString* failure) {
             return written(path, ThinPolylineEmf(5600, 1000 * 1000), failure);
         }},
        {"StrokedPathOfMillionsOfLines", "path.emf",
         [](const QString& path, QString* failure) {
             return written(path, StrokedLinesPathEmf(5600, 4000 * 1000), failure);
         }},
        {"TextOfAMillionCombiningMarks", "marks.emf",
         [](const QString& path, QString* failure) {
             return written(path, CombiningMarksTextEmf(1000 * 1000), failure);
         }},
        {"TwentyThousandFontFaces", "fonts.emf",
         [](const QString& path, QString* failure) { return written(path, ManyFontFacesEmf(20000), failure); }},
    };
    return files;
}
