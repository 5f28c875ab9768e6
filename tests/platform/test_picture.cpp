#include "event_loop_wait.h"
#include "exception.h"
#include "hostile_pictures.h"
#include "picture.h"
#include "picturereader.h"
#include "qt_application.h"
#include "support_metafiles.h"
#include "test_drawings.h"
#include "wmfreader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString mediaDir = QStringLiteral(PLAKATIX_SOURCE_DIR "/resources/media/");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture whose four quarters have clearly different colours, to see orientation.
QImage quarters(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           y < h / 2 ? (x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                     : (x < w / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
    return image;
}

bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

void expectQuarters(const QImage& image, int tolerance = 40)
{
    const int w = image.width(), h = image.height();
    EXPECT_TRUE(near(image.pixel(w / 4, h / 4), qRgb(255, 0, 0), tolerance)) << "top left";
    EXPECT_TRUE(near(image.pixel(3 * w / 4, h / 4), qRgb(0, 255, 0), tolerance)) << "top right";
    EXPECT_TRUE(near(image.pixel(w / 4, 3 * h / 4), qRgb(0, 0, 255), tolerance)) << "bottom left";
    EXPECT_TRUE(near(image.pixel(3 * w / 4, 3 * h / 4), qRgb(255, 255, 255), tolerance)) << "bottom right";
}

enum class JpegKind { Colour, Grey, Progressive, AdobeCmyk };

// Encodes a picture with libjpeg in one of the kinds the loader must read.
QByteArray encodeJpeg(const QImage& source, JpegKind kind)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(source.width());
    info.image_height = JDIMENSION(source.height());
    const int channels = kind == JpegKind::Grey ? 1 : kind == JpegKind::AdobeCmyk ? 4 : 3;
    info.input_components = channels;
    info.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : kind == JpegKind::AdobeCmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    if (kind == JpegKind::Progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(source.width()) * size_t(channels));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, int(info.next_scanline));
            JSAMPLE* out = &row[size_t(x) * size_t(channels)];
            if (kind == JpegKind::Grey) {
                out[0] = JSAMPLE(qGray(p));
            } else if (kind == JpegKind::AdobeCmyk) {
                // Stored inverted, as Adobe writes CMYK: 255 - c, 255 - m, 255 - y, 255 - k.
                const int k = 255 - std::max({qRed(p), qGreen(p), qBlue(p)});
                const int div = 255 - k;
                const int c = div ? (255 - qRed(p) - k) * 255 / div : 0;
                const int m = div ? (255 - qGreen(p) - k) * 255 / div : 0;
                const int y = div ? (255 - qBlue(p) - k) * 255 / div : 0;
                out[0] = JSAMPLE(255 - c), out[1] = JSAMPLE(255 - m), out[2] = JSAMPLE(255 - y),
                out[3] = JSAMPLE(255 - k);
            } else {
                out[0] = JSAMPLE(qRed(p)), out[1] = JSAMPLE(qGreen(p)), out[2] = JSAMPLE(qBlue(p));
            }
        }
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray data(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return data;
}

// A bitmap file written byte by byte, in layouts that Qt's own writer never produces.
struct BitmapSpec {
    int bits; // 1, 8 or 24
    bool topDown = false;
    bool rle8 = false;
    bool coreHeader = false;
};

QByteArray buildBitmap(const QImage& source, const BitmapSpec& spec)
{
    const int w = source.width(), h = source.height();
    const QRgb palette[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    auto index = [&](QRgb p) {
        return int(std::find(std::begin(palette), std::end(palette), p) - std::begin(palette));
    };
    const int used = spec.bits == 24 ? 0 : spec.bits == 1 ? 2 : 4;
    // A core header has no count of colours: its palette always has all 2^bits entries.
    const int colours = spec.coreHeader && spec.bits <= 8 ? 1 << spec.bits : used;

    QByteArray pixels;
    for (int r = 0; r < h; ++r) {
        const int y = spec.topDown ? r : h - 1 - r;
        QByteArray line;
        if (spec.rle8) {
            for (int x = 0; x < w;) {
                int run = 1;
                while (x + run < w && run < 255 && source.pixel(x + run, y) == source.pixel(x, y))
                    ++run;
                line.append(char(run)).append(char(index(source.pixel(x, y))));
                x += run;
            }
            line.append('\0').append('\0'); // end of line
        } else {
            for (int x = 0; x < w; ++x) {
                const QRgb p = source.pixel(x, y);
                if (spec.bits == 24) {
                    line.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p)));
                } else if (spec.bits == 8) {
                    line.append(char(index(p)));
                } else { // 1 bit: red and green only, 0 is red
                    if (x % 8 == 0)
                        line.append('\0');
                    if (index(p) % 2)
                        line[line.size() - 1] = char(line[line.size() - 1] | (0x80 >> (x % 8)));
                }
            }
            while (line.size() % 4)
                line.append('\0');
        }
        pixels += line;
    }
    if (spec.rle8)
        pixels.append('\0').append('\1'); // end of bitmap

    QByteArray info;
    if (spec.coreHeader) {
        info = le32(12) + le16(quint16(w)) + le16(quint16(h)) + le16(1) + le16(quint16(spec.bits));
    } else {
        info = le32(40) + le32(quint32(w)) + le32(quint32(spec.topDown ? -h : h)) + le16(1) + le16(quint16(spec.bits))
               + le32(spec.rle8 ? 1 : 0) + le32(quint32(pixels.size())) + le32(2835) + le32(2835)
               + le32(quint32(colours)) + le32(0);
    }
    QByteArray paletteBytes;
    for (int i = 0; i < colours; ++i) {
        const QRgb colour = i < used ? palette[i] : qRgb(0, 0, 0);
        paletteBytes.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
        if (!spec.coreHeader)
            paletteBytes.append('\0');
    }
    const quint32 offset = quint32(14 + info.size() + paletteBytes.size());
    return "BM" + le32(offset + quint32(pixels.size())) + le32(0) + le32(offset) + info + paletteBytes + pixels;
}

QByteArray iconFile(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return data;
}

// Joins single-picture icon files into one icon file holding all their pictures.
QByteArray joinIcons(const std::vector<QByteArray>& icons)
{
    const quint16 count = quint16(icons.size());
    QByteArray directory = le16(0) + le16(1) + le16(count);
    QByteArray images;
    quint32 offset = 6 + 16u * count;
    for (const QByteArray& icon : icons) {
        const QByteArray entry = icon.mid(6, 16);
        const quint32 size = qFromLittleEndian<quint32>(entry.constData() + 8);
        const quint32 from = qFromLittleEndian<quint32>(entry.constData() + 12);
        directory += entry.left(12) + le32(offset + quint32(images.size()));
        images += icon.mid(from, size);
    }
    return directory + images;
}

class PictureFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& data)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }

    // The loader's failure for the file, or an empty text when it loaded.
    static QString failureOf(const QString& path)
    {
        try {
            LoadPictureFromFile(path);
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }
};

TEST_F(PictureFiles, SampleMediaLoad)
{
    const QImage bmp = LoadPictureFromFile(mediaDir + QStringLiteral("1.bmp"));
    EXPECT_EQ(bmp.size(), QSize(320, 240));
    const QImage jpeg = LoadPictureFromFile(mediaDir + QStringLiteral("picture.jpg"));
    EXPECT_EQ(jpeg.size(), QSize(640, 480));
    // The gradient runs from blue at the top left to orange at the bottom right.
    for (const QImage& image : {bmp, jpeg}) {
        const QRgb topLeft = image.pixel(2, 2), bottomRight = image.pixel(image.width() - 3, image.height() - 3);
        EXPECT_GT(qBlue(topLeft), qRed(topLeft));
        EXPECT_GT(qRed(bottomRight), qBlue(bottomRight));
    }
}

TEST_F(PictureFiles, KindFollowsTheExtensionWithoutRegardToCase)
{
    const QByteArray bmp = buildBitmap(quarters(40, 30), {24});
    const QByteArray jpeg = encodeJpeg(quarters(40, 30), JpegKind::Colour);
    const QByteArray ico = iconFile(quarters(32, 32));
    struct Case {
        const char* name;
        const QByteArray* data;
        QSize size;
    };
    const Case cases[] = {
        {"a.bmp", &bmp, {40, 30}},   {"b.BMP", &bmp, {40, 30}},
        {"c.Bmp", &bmp, {40, 30}},   {"d.jpg", &jpeg, {40, 30}},
        {"e.JPG", &jpeg, {40, 30}},  {"f.jpeg", &jpeg, {40, 30}},
        {"g.JpEg", &jpeg, {40, 30}}, {"h.ico", &ico, {32, 32}},
        {"i.ICO", &ico, {32, 32}},   {"with.dots.in.name.jpg", &jpeg, {40, 30}},
    };
    for (const Case& c : cases) {
        const QString path = write(QString::fromLatin1(c.name), *c.data);
        QImage image;
        EXPECT_NO_THROW(image = LoadPictureFromFile(path)) << c.name << ": " << failureOf(path).toStdString();
        EXPECT_EQ(image.size(), c.size) << c.name;
        if (!image.isNull())
            expectQuarters(image.convertToFormat(QImage::Format_RGB32));
    }
}

TEST_F(PictureFiles, UnknownExtensionIsNamedAsWrittenEvenForAMissingFile)
{
    const QByteArray bmp = buildBitmap(quarters(8, 8), {24});
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"picture.png", "Unknown picture file extension (.png)"},
        {"picture.PNG", "Unknown picture file extension (.PNG)"},
        {"picture.gif", "Unknown picture file extension (.gif)"},
        {"archive.tar.gz", "Unknown picture file extension (.gz)"},
        {"picture.bmp.txt", "Unknown picture file extension (.txt)"},
        {"picture.jpe", "Unknown picture file extension (.jpe)"},
        {"picture.svg", "Unknown picture file extension (.svg)"},
        {"picture.wmz", "Unknown picture file extension (.wmz)"},
        {"noextension", "Unknown picture file extension (.)"},
        {"trailingdot.", "Unknown picture file extension (.)"},
    };
    for (const Case& c : cases) {
        const QString existing = write(QString::fromLatin1(c.name), bmp);
        EXPECT_EQ(failureOf(existing), QString::fromLatin1(c.message)) << c.name;
        EXPECT_EQ(failureOf(dir.filePath(QStringLiteral("missing/") + QString::fromLatin1(c.name))),
                  QString::fromLatin1(c.message))
            << c.name;
    }
    // A dot in a folder name is no extension of the file.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.bmp")));
    EXPECT_EQ(failureOf(write(QStringLiteral("folder.bmp/file"), bmp)),
              QStringLiteral("Unknown picture file extension (.)"));
    EXPECT_EQ(failureOf(QStringLiteral("C:\\pictures.jpg\\file")),
              QStringLiteral("Unknown picture file extension (.)"));
}

TEST_F(PictureFiles, FilesThatCannotBeReadFailNamingTheFile)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.jpg")));
    const QString cases[] = {
        dir.filePath(QStringLiteral("missing.bmp")),
        dir.filePath(QStringLiteral("missing.jpg")),
        dir.filePath(QStringLiteral("missing.ico")),
        dir.filePath(QStringLiteral("folder.jpg")),
        write(QStringLiteral("empty.bmp"), QByteArray()),
        write(QStringLiteral("empty.jpg"), QByteArray()),
        write(QStringLiteral("empty.ico"), QByteArray()),
        // The extension decides, not the contents.
        write(QStringLiteral("jpeg-inside.bmp"), encodeJpeg(quarters(16, 16), JpegKind::Colour)),
        write(QStringLiteral("bitmap-inside.jpg"), buildBitmap(quarters(16, 16), {24})),
        write(QStringLiteral("bitmap-inside.ico"), buildBitmap(quarters(16, 16), {24})),
        write(QStringLiteral("text.jpeg"), QByteArray("not a picture\r\n")),
    };
    for (const QString& path : cases) {
        const QString message = failureOf(path);
        EXPECT_FALSE(message.isEmpty()) << path.toStdString() << " loaded";
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
    }
}

TEST_F(PictureFiles, JpegKindsDecodeInColour)
{
    const QImage source = quarters(64, 48);
    struct Case {
        const char* name;
        JpegKind kind;
        QImage::Format format;
    };
    const Case cases[] = {
        {"colour.jpg", JpegKind::Colour, QImage::Format_RGB888},
        {"progressive.jpg", JpegKind::Progressive, QImage::Format_RGB888},
        {"cmyk.jpg", JpegKind::AdobeCmyk, QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        const QImage image = LoadPictureFromFile(write(QString::fromLatin1(c.name), encodeJpeg(source, c.kind)));
        EXPECT_EQ(image.size(), source.size()) << c.name;
        EXPECT_EQ(image.format(), c.format) << c.name;
        SCOPED_TRACE(c.name);
        expectQuarters(image.convertToFormat(QImage::Format_RGB32));
    }

    const QImage grey = LoadPictureFromFile(write(QStringLiteral("grey.jpg"), encodeJpeg(source, JpegKind::Grey)));
    EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey.size(), source.size());
    EXPECT_NEAR(qGray(grey.pixel(48, 36)), 255, 8) << "white quarter";
    EXPECT_NEAR(qGray(grey.pixel(16, 36)), qGray(qRgb(0, 0, 255)), 8) << "blue quarter";
}

TEST_F(PictureFiles, BitmapLayoutsDecodeTheRightWayUp)
{
    struct Case {
        const char* name;
        BitmapSpec spec;
    };
    const Case cases[] = {
        {"24-bit bottom-up", {24}},
        {"24-bit top-down", {24, true}},
        {"8-bit palette", {8}},
        {"8-bit palette top-down", {8, true}},
        {"8-bit run-length", {8, false, true}},
        {"24-bit core header", {24, false, false, true}},
        {"8-bit core header", {8, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QStringLiteral("layout.bmp"), buildBitmap(quarters(36, 20), c.spec));
        QImage image;
        ASSERT_NO_THROW(image = LoadPictureFromFile(path)) << failureOf(path).toStdString();
        EXPECT_EQ(image.size(), QSize(36, 20));
        expectQuarters(image.convertToFormat(QImage::Format_RGB32), 0);
    }
    // One bit per pixel: red where the bit is clear, green where it is set.
    QImage twoColours(19, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 19; ++x)
            twoColours.setPixel(x, y, (x + y) % 3 ? qRgb(0, 255, 0) : qRgb(255, 0, 0));
    const QImage mono = LoadPictureFromFile(write(QStringLiteral("mono.bmp"), buildBitmap(twoColours, {1})))
                            .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(mono, twoColours);
}

TEST_F(PictureFiles, IconShowsItsLargestPicture)
{
    const QByteArray icon =
        joinIcons({iconFile(quarters(16, 16)), iconFile(quarters(48, 48)), iconFile(quarters(32, 32))});
    const QImage image = LoadPictureFromFile(write(QStringLiteral("three.ico"), icon));
    EXPECT_EQ(image.size(), QSize(48, 48));
    expectQuarters(image.convertToFormat(QImage::Format_RGB32), 0);
}

// A metafile of two halves, red on the left and blue on the right, on a window of
// 0..width x 0..height logical units.
QByteArray halvesWmf(const std::optional<WmfBuilder::Placeable>& placeable, qint16 left = 0, qint16 top = 0,
                     qint16 width = 120, qint16 height = 80)
{
    WmfBuilder wmf;
    wmf.window(left, top, width, height);
    wmf.select(wmf.nullPen());
    wmf.select(wmf.brush(0xFF0000));
    wmf.rectangle(left, top, qint16(left + width / 2), qint16(top + height));
    wmf.select(wmf.brush(0x0000FF));
    wmf.rectangle(qint16(left + width / 2), top, qint16(left + width), qint16(top + height));
    return wmf.file(placeable);
}

void expectHalves(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    for (int y : {h / 4, h / 2, 3 * h / 4}) {
        EXPECT_TRUE(near(image.pixel(w / 4, y), qRgb(255, 0, 0), 0)) << "left at " << y;
        EXPECT_TRUE(near(image.pixel(3 * w / 4, y), qRgb(0, 0, 255), 0)) << "right at " << y;
    }
}

// Enhanced metafiles of 192 x 96 pixels whose halves, red and blue, are drawn in other units.
QByteArray halvesEmf(quint32 mapMode, qint32 windowWidth, qint32 windowHeight)
{
    EmfBuilder emf(192, 96);
    emf.mapMode(mapMode).windowExtent(windowWidth, windowHeight).viewportExtent(192, 96);
    emf.selectStock(8);
    emf.select(quint32(emf.brush(qRgb(255, 0, 0))));
    emf.rectangle(0, 0, windowWidth / 2, windowHeight);
    emf.select(quint32(emf.brush(qRgb(0, 0, 255))));
    emf.rectangle(windowWidth / 2, 0, windowWidth, windowHeight);
    return emf.file();
}

QByteArray himetricEmf()
{
    EmfBuilder emf(192, 96);
    emf.mapMode(3); // MM_HIMETRIC
    emf.selectStock(8);
    emf.select(quint32(emf.brush(qRgb(255, 0, 0))));
    emf.rectangle(0, 0, 2540, -2540);
    emf.select(quint32(emf.brush(qRgb(0, 0, 255))));
    emf.rectangle(2540, 0, 5080, -2540);
    return emf.file();
}

QByteArray scaledEmf()
{
    EmfBuilder emf(192, 96);
    emf.worldTransform(4, 0, 0, 4, 0, 0);
    emf.selectStock(8);
    emf.select(quint32(emf.brush(qRgb(255, 0, 0))));
    emf.rectangle(0, 0, 24, 24);
    emf.select(quint32(emf.brush(qRgb(0, 0, 255))));
    emf.rectangle(24, 0, 48, 24);
    return emf.file();
}

QByteArray pathEmf()
{
    EmfBuilder emf(192, 96);
    emf.selectStock(8);
    emf.select(quint32(emf.brush(qRgb(255, 0, 0))));
    emf.beginPath().rectangle(0, 0, 96, 96).endPath().fillPath();
    emf.select(quint32(emf.brush(qRgb(0, 0, 255))));
    emf.beginPath().polygon16({{96, 0}, {192, 0}, {192, 96}, {96, 96}}).endPath().fillPath();
    return emf.file();
}

QByteArray mixedEmf()
{
    EmfBuilder emf(120, 60);
    emf.stretchBitmap(0, 0, 60, 60, {qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 255)});
    emf.text(60, 10, 20, qRgb(0, 0, 0), QStringLiteral("Plakatix"));
    return emf.file();
}

TEST_F(PictureFiles, MetafilesAreDrawnAtTheirOwnSize)
{
    struct Case {
        const char* name;
        QByteArray data;
        QSize size;
    };
    const Case cases[] = {
        // 2880 x 1440 units at 1440 units per inch: 2 x 1 inches, 192 x 96 pixels.
        {"placeable.wmf", SampleWmf(), {192, 96}},
        {"SHOUTING.WMF", SampleWmf(), {192, 96}},
        {"screen-units.wmf", halvesWmf(WmfBuilder::Placeable{0, 0, 300, 150, 96}, 0, 0, 300, 150), {300, 150}},
        {"moved-frame.wmf", halvesWmf(WmfBuilder::Placeable{100, 50, 1540, 770, 1440}, 100, 50, 1440, 720), {96, 48}},
        {"half-inch.wmf", halvesWmf(WmfBuilder::Placeable{0, 0, 576, 288, 576}, 0, 0, 576, 288), {96, 48}},
        // Without a placeable header the drawing's extent gives the size, one unit to the pixel.
        {"bare.wmf", halvesWmf(std::nullopt), {120, 80}},
        // An enhanced metafile's frame, in hundredths of a millimetre, gives its size.
        {"sample.emf", SampleEmf(), {192, 96}},
        {"SHOUTING.EMF", SampleEmf(), {192, 96}},
        {"anisotropic.emf", halvesEmf(8, 1000, 500), {192, 96}},
        {"isotropic.emf", halvesEmf(7, 1000, 500), {192, 96}},
        // 0.01 mm to the unit, y growing upwards: 2540 units are 96 pixels.
        {"himetric.emf", himetricEmf(), {192, 96}},
        {"world-transform.emf", scaledEmf(), {192, 96}},
        {"path.emf", pathEmf(), {192, 96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.data);
        QImage image;
        ASSERT_NO_THROW(image = LoadPictureFromFile(path)) << failureOf(path).toStdString();
        EXPECT_NEAR(image.width(), c.size.width(), 1);
        EXPECT_NEAR(image.height(), c.size.height(), 1);
        expectHalves(image);
    }
}

// Windows fills ellipses and pies with the brush; libwmf's own drawing leaves them hollow.
TEST_F(PictureFiles, WindowsMetafileFillsItsEllipsesAndPies)
{
    WmfBuilder wmf;
    wmf.window(0, 0, 2000, 1000);
    wmf.select(wmf.nullPen());
    wmf.select(wmf.brush(qRgb(255, 128, 0)));
    wmf.ellipse(100, 100, 900, 900);
    // A quarter from the right-most point up to the top-most: the upper right of its circle.
    wmf.pie(1100, 100, 1900, 900, 1900, 500, 1500, 100);
    const QImage image =
        LoadPictureFromFile(write(QStringLiteral("round.wmf"), wmf.file(WmfBuilder::Placeable{0, 0, 2000, 1000, 1000})))
            .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(192, 96));
    const QRgb orange = qRgb(255, 128, 0), white = qRgb(255, 255, 255);
    EXPECT_EQ(image.pixel(48, 48), orange) << "the ellipse's centre";
    EXPECT_EQ(image.pixel(48, 15), orange) << "inside its top";
    EXPECT_EQ(image.pixel(12, 12), white) << "outside, at the box's corner";
    EXPECT_EQ(image.pixel(156, 30), orange) << "inside the pie";
    EXPECT_EQ(image.pixel(130, 30), white) << "the circle's upper left, outside the pie";
    EXPECT_EQ(image.pixel(156, 66), white) << "the circle's lower right, outside the pie";
}

// libwmf faults on some hostile records: this file, a bit-flipped copy of a small metafile
// of ours (a placeable frame, a rectangle, an ellipse, a triangle and a text) makes its text
// drawing read outside its memory. The metafile is drawn in the reader's process, so the fault
// makes it a damaged file, nothing more.
TEST_F(PictureFiles, MetafileThatBreaksTheMetafilePlayerIsReported)
{
    const QByteArray hostile = QByteArray::fromHex(
        "d7cdc69a000000000000d007e803e80300000000c150010009000001830000000500400000000000050000000b020000"
        "0000050000000c02e803d08707000000fc020000a0c0e0000000040000002d01000008000000fa020000140000000000"
        "4000040000002d010100070000001b04b6039e073200320007000000fc020000ff8000000000040000002d0102000700"
        "00001804520384039600c80007000000fc02000000a000000000040000002d0103000a000000240303004c045203dc05"
        "96006c0752030f000000fb0260ff008000000000bc020000000000000000417269616c00040000002d01040005000000"
        "09020000000004000000020101000c00000021050b00574d462070696374757265007003f902030000000000");
    const QString path = write(QStringLiteral("hostile.wmf"), hostile);
    const QString message = failureOf(path);
    // Where libwmf survives it, the picture loads; where it faults, that is reported.
    if (!message.isEmpty()) {
        EXPECT_EQ(message.toStdString(),
                  QStringLiteral("Cannot load \"%1\": the reader ended").arg(path).toStdString());
    }
    // The loader still works after the fault.
    EXPECT_EQ(LoadPictureFromFile(write(QStringLiteral("after.wmf"), SampleWmf())).size(), QSize(192, 96));
}

TEST_F(PictureFiles, EnhancedMetafileIsTransparentWhereItDrawsNothing)
{
    EmfBuilder emf(100, 50);
    emf.selectStock(8);
    emf.select(quint32(emf.brush(qRgb(0, 160, 0))));
    emf.rectangle(10, 10, 40, 40);
    const QImage image = LoadPictureFromFile(write(QStringLiteral("small.emf"), emf.file()));
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(qAlpha(image.pixel(70, 25)), 0);
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    EXPECT_EQ(image.pixel(25, 25), qRgb(0, 160, 0));
}

// The stock objects are selected by handles with the top bit set; a drawing that selects them
// gets them, not the pen and brush it had before.
TEST_F(PictureFiles, EnhancedMetafileTakesTheStockPensAndBrushes)
{
    EmfBuilder emf(100, 50);
    emf.select(quint32(emf.brush(qRgb(255, 0, 0))));
    emf.selectStock(8); // NULL_PEN: no outline
    emf.selectStock(2); // GRAY_BRUSH
    emf.rectangle(10, 10, 40, 40);
    emf.select(quint32(emf.pen(1, qRgb(0, 160, 0))));
    emf.selectStock(5); // NULL_BRUSH: no fill
    emf.rectangle(50, 10, 90, 40);
    const QImage image = LoadPictureFromFile(write(QStringLiteral("stock.emf"), emf.file()));
    ASSERT_EQ(image.size(), QSize(100, 50));
    const QRgb gray = qRgb(128, 128, 128);
    EXPECT_EQ(image.pixel(25, 25), gray) << "the stock brush fills";
    EXPECT_EQ(image.pixel(10, 25), gray) << "no outline on the left edge";
    EXPECT_EQ(image.pixel(25, 10), gray) << "no outline on the top edge";
    EXPECT_EQ(qAlpha(image.pixel(70, 25)), 0) << "the null brush leaves the inside clear";
    // The one-pixel pen on the edge at x = 50 covers that column partly.
    const QRgb edge = image.pixel(50, 25);
    EXPECT_GT(qAlpha(edge), 0) << "the pen selected before the null brush still draws";
    EXPECT_EQ(qRed(edge), 0);
}

TEST_F(PictureFiles, EnhancedMetafileDrawsItsBitmapsAndTexts)
{
    EmfBuilder emf(200, 100);
    // Each pixel of the 2 x 2 bitmap becomes a square of 40 x 40 at (0, 0).
    emf.stretchBitmap(0, 0, 80, 80, {qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 255)});
    emf.text(100, 20, 40, qRgb(0, 0, 0), QStringLiteral("WWW"));
    const QImage image = LoadPictureFromFile(write(QStringLiteral("mixed.emf"), emf.file()));
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixel(20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(60, 20), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(20, 60), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(60, 60), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(image.pixel(90, 90)), 0) << "beside the bitmap";
    // The text's ink lies right of and below its reference point, within the font's height.
    int ink = 0, inkOutside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128 && qRed(image.pixel(x, y)) < 64 && qGreen(image.pixel(x, y)) < 64
                && qBlue(image.pixel(x, y)) < 64)
                ++(x >= 100 && y >= 20 && y < 70 ? ink : inkOutside);
    EXPECT_GT(ink, 200);
    EXPECT_EQ(inkOutside, 0);
}

TEST_F(PictureFiles, DamagedMetafilesAreReportedWithTheirFault)
{
    const QByteArray good = SampleWmf();
    QByteArray badChecksum = good;
    badChecksum[20] = char(badChecksum[20] ^ 1);
    QByteArray shortRecord = good;
    shortRecord[22 + 18] = 0; // the first record's size, in words
    shortRecord[22 + 18 + 1] = 0;
    QByteArray notAMetafileHeader = good;
    notAMetafileHeader[22] = 7;
    WmfBuilder::Placeable hugeFrame{0, 0, 30000, 30000, 1};
    const QByteArray emf = SampleEmf(); // header of 108 bytes, then the records
    QByteArray emfSignature = emf;
    emfSignature[41] = 'X';
    QByteArray emfRecordSize = emf;
    emfRecordSize[108 + 4] = 6;
    QByteArray emfRecordKind = emf;
    emfRecordKind[108] = char(200);
    // The polygon's count of points says more than the record holds.
    EmfBuilder triangle(192, 96);
    triangle.polygon16({{0, 0}, {100, 0}, {0, 90}});
    QByteArray emfPolygonCount = triangle.file();
    emfPolygonCount[108 + 24] = 50;
    struct Case {
        const char* name;
        QByteArray data;
        const char* reason;
    };
    const Case cases[] = {
        {"checksum.wmf", badChecksum, "the checksum of its placeable header is wrong"},
        {"cut.wmf", good.left(good.size() - 6), "the file ends before its end record"},
        {"cut-in-record.wmf", good.left(22 + 18 + 5), "the file ends before its end record"},
        {"cut-in-header.wmf", good.left(30), "the file ends inside its header"},
        {"short-record.wmf", shortRecord, "a record at byte 40 is too short"},
        {"header.wmf", notAMetafileHeader, "the file does not start with a metafile header"},
        {"bitmap.wmf", buildBitmap(quarters(16, 16), {24}), "the file does not start with a metafile header"},
        {"no-frame.wmf", halvesWmf(WmfBuilder::Placeable{10, 0, 10, 80, 1440}), "its placeable header holds no frame"},
        {"huge.wmf", halvesWmf(hugeFrame), "it is too large to draw"},
        // Far fewer pixels than the limit, but one side longer than a picture may be.
        {"wide.wmf", halvesWmf(WmfBuilder::Placeable{0, 0, 17000, 10, 96}),
         "it is too large to draw (17000 x 10 pixels)"},
        {"cut.emf", emf.left(emf.size() - 20), "the file ends before its end record"},
        {"cut-in-record.emf", emf.left(emf.size() - 24), "the file ends inside the record at byte"},
        {"cut-in-header.emf", emf.left(60), "the file ends inside its header"},
        {"signature.emf", emfSignature, "the file does not start with an enhanced metafile header"},
        {"bitmap.emf", buildBitmap(quarters(16, 16), {24}), "the file does not start with an enhanced metafile header"},
        {"record-size.emf", emfRecordSize, "the record at byte 108 has a wrong size"},
        {"record-kind.emf", emfRecordKind, "the record at byte 108 is of no known kind"},
        {"polygon-count.emf", emfPolygonCount, "is damaged"},
        {"no-frame.emf", EmfBuilder(0, 96).file(), "its header holds no frame"},
        {"wide.emf", EmfBuilder(17000, 10).file(), "it is too large to draw (17000 x 10 pixels)"},
        {"wmf-as.emf", good, "the file does not start with an enhanced metafile header"},
        {"emf-as.wmf", emf, "the file does not start with a metafile header"},
    };
    for (const Case& c : cases) {
        const QString path = write(QString::fromLatin1(c.name), c.data);
        const QString message = failureOf(path);
        EXPECT_TRUE(message.startsWith(QStringLiteral("\"%1\" is not a valid metafile: ").arg(path)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.reason))) << c.name << ": " << message.toStdString();
    }
}

// A few bytes can ask for minutes of drawing or decoding, which would hold the whole display
// meanwhile: such a picture is refused as a damaged one is, soon. Ordinary pictures, large
// ones too, are shown as before. Each limit has a file just inside it and one just past it.
struct CostlyPicture {
    const char* name;
    const char* fileName;
    std::function<QByteArray()> make;
    const char* fault; // nullptr: the picture is shown
    // Of a metafile that is shown: a pixel and its colour, or with no colour, that it has ink at
    // all (a JPEG shows its quarters).
    QPoint at{};
    QRgb colour = 0;
};

void PrintTo(const CostlyPicture& picture, std::ostream* out) { *out << picture.name; }

QByteArray progressive(int side) { return encodeJpeg(quarters(side, side), JpegKind::Progressive); }

const QRgb red = qRgb(255, 0, 0), background = qRgb(255, 255, 240);

// A progressive file of libjpeg's has 10 scans: with its last in 291 copies it has 300.
const CostlyPicture costlyPictures[] = {
    {"Ellipses2000", "ellipses.emf", [] { return FullFrameEllipsesEmf(5600, 2000); },
     "is not a valid metafile: it asks for too much drawing"},
    {"Ellipses120", "more-ellipses.emf", [] { return FullFrameEllipsesEmf(5600, 120); },
     "is not a valid metafile: it asks for too much drawing"},
    {"Ellipses60", "some-ellipses.emf", [] { return FullFrameEllipsesEmf(5600, 60); }, nullptr, {2800, 2800}, red},
    {"ManyShapes", "drawing.emf", [] { return ManyShapesEmf(5600, 5000); }, nullptr, {10, 5590}, background},
    // Only what lies on the frame is drawn, however far the shapes reach beyond it.
    {"ShapesFarBeyondTheFrame",
     "beyond.emf",
     [] { return ShapesBeyondTheFrameEmf(2000, 10); },
     nullptr,
     {1, 1998},
     qRgb(0x20, 0xA0, 0x40)},
    // A wide pen costs along every edge and at every point, however much the strokes overlap.
    {"WidePenZigzag", "zigzag.emf", [] { return WidePenZigzagEmf(5600, 200); },
     "is not a valid metafile: it asks for too much drawing"},
    {"WideLines", "wide-lines.emf", [] { return WidePenZigzagEmf(1000, 20); }, nullptr, {500, 500}, qRgb(0, 0, 255)},
    // A pen is as wide as it is on the picture, whatever the units of the drawing: a pen of
    // 264 units is one pixel wide in micrometres, and 264 pixels wide in pixels.
    {"ThinStrokesInMicrometres", "strokes-micrometres.emf",
     [] { return StrokesEmf(1000, 1, 50000, 1, MicrometresPerPixel); }, nullptr},
    {"TheSameStrokesInPixels", "strokes-pixels.emf", [] { return StrokesEmf(1000, 1, 50000, 264, 1); },
     "is not a valid metafile: it asks for too much drawing"},
    // The reader's process is stopped at its limit of processor time.
    {"WmfRectangles2000", "rectangles.wmf", [] { return FullFrameRectanglesWmf(5600, 2000); },
     "Cannot load: it takes too long to draw"},
    // Up to 300 scans for a small picture, up to 100 for one of 16 megapixels.
    {"Scans300", "scans-300.jpg", [] { return WithLastScanRepeated(progressive(1000), 291); }, nullptr},
    {"Scans301", "scans-301.jpg", [] { return WithLastScanRepeated(progressive(1000), 292); },
     "is not a valid JPEG image: it has more than 300 scans"},
    {"Scans2000", "scans-2000.jpg", [] { return WithLastScanRepeated(progressive(1000), 1991); },
     "is not a valid JPEG image: it has more than 300 scans"},
    {"BigScans100", "big-scans-100.jpg", [] { return WithLastScanRepeated(progressive(4000), 91); }, nullptr},
    {"BigScans101", "big-scans-101.jpg", [] { return WithLastScanRepeated(progressive(4000), 92); },
     "is not a valid JPEG image: it has more than 100 scans"},
    {"BigProgressive", "big-progressive.jpg", [] { return progressive(4000); }, nullptr},
    {"BigBaseline", "big-baseline.jpg", [] { return encodeJpeg(quarters(4000, 4000), JpegKind::Colour); }, nullptr},
};

class PicturesThatAskForMuchWork : public PictureFiles, public ::testing::WithParamInterface<CostlyPicture> {};

TEST_P(PicturesThatAskForMuchWork, AreRefusedPastTheirLimitAndShownWithinIt)
{
    const CostlyPicture& c = GetParam();
    const QString path = write(QString::fromLatin1(c.fileName), c.make());
    if (c.fault) {
        // A reader's fault follows the file's name; a refusal of the loader's ("Cannot load:
        // why") has the name inside it.
        const QString fault = QString::fromLatin1(c.fault);
        const QString expected = fault.startsWith(u"Cannot load: ")
                                     ? QStringLiteral("Cannot load \"%1\": %2").arg(path, fault.mid(13))
                                     : QStringLiteral("\"%1\" %2").arg(path, fault);
        EXPECT_EQ(failureOf(path).toStdString(), expected.toStdString());
        return;
    }
    QImage image;
    ASSERT_NO_THROW(image = LoadPictureFromFile(path)) << failureOf(path).toStdString();
    if (c.colour) {
        ASSERT_TRUE(image.rect().contains(c.at));
        EXPECT_EQ(image.pixel(c.at), c.colour);
    } else if (QString::fromLatin1(c.fileName).endsWith(u".emf")) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        qint64 ink = 0;
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                ink += qAlpha(argb.pixel(x, y)) > 0;
        EXPECT_GT(ink, 10000) << "pixels drawn";
    } else {
        expectQuarters(image.convertToFormat(QImage::Format_RGB32));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PicturesThatAskForMuchWork, ::testing::ValuesIn(costlyPictures));

// The reader's process is stopped at its limit: a drawing that would never end is refused,
// and it is reported after a few seconds, not when the drawing ends.
TEST_F(PictureFiles, MetafileDrawingThatNeverEndsIsReportedSoon)
{
    struct Load {
        std::atomic<bool> done{false};
        QString failure;
    };
    const auto load = std::make_shared<Load>();
    const QString path = write(QStringLiteral("endless.wmf"), SampleWmf());
    bool reported = false;
    {
        const ScopedTestDrawing endless(TestDrawing::Spin);
        std::thread loader([load, path] {
            load->failure = failureOf(path);
            load->done = true;
        });
        // The reader gets a few seconds of processor time, and its limit of all time holds
        // on a machine too busy to give it those: this waits twice that limit and more.
        reported = waitUntil([&] { return load->done.load(); }, 2 * PictureReader::WallLimit() + 5s);
        if (reported)
            loader.join();
        else
            loader.detach();
    }
    ASSERT_TRUE(reported) << "the drawing was not stopped";
    EXPECT_EQ(load->failure.toStdString(),
              QStringLiteral("Cannot load \"%1\": it takes too long to draw").arg(path).toStdString());
    // The player's own drawing is back.
    EXPECT_EQ(LoadPictureFromFile(write(QStringLiteral("after.wmf"), SampleWmf())).size(), QSize(192, 96));
}

// Every truncation and many bit-flipped copies of real files: the loader either returns a
// picture or throws a message naming the file; it never crashes. A truncated bitmap or
// JPEG is always reported. The readers' checks run on every copy in this process, libwmf's
// drawing put aside (it draws only in a reader's process, which its faults cannot leave);
// every 25th copy goes through the loader and a reader's process as a whole. One entry per
// source file.
struct DamageSource {
    const char* name;
    const char* fileName;
    std::function<QByteArray()> make;
    bool everyTruncationFails;
};

void PrintTo(const DamageSource& source, std::ostream* out) { *out << source.name; }

QImage smallQuarters() { return quarters(40, 24); }

const DamageSource damageSources[] = {
    {"SampleBmp", "sample.bmp", [] { return readFile(mediaDir + QStringLiteral("1.bmp")); }, true},
    {"SampleJpeg", "sample.jpg", [] { return readFile(mediaDir + QStringLiteral("picture.jpg")); }, true},
    {"ProgressiveJpeg", "progressive.jpg", [] { return encodeJpeg(smallQuarters(), JpegKind::Progressive); }, true},
    {"GreyJpeg", "grey.jpg", [] { return encodeJpeg(smallQuarters(), JpegKind::Grey); }, true},
    {"CmykJpeg", "cmyk.jpg", [] { return encodeJpeg(smallQuarters(), JpegKind::AdobeCmyk); }, true},
    {"PaletteBmp", "palette.bmp", [] { return buildBitmap(smallQuarters(), {8}); }, true},
    {"RunLengthBmp", "rle.bmp",
     [] {
         return buildBitmap(smallQuarters(), {8, false, true});
     },
     false},
    {"TwoPictureIcon", "two.ico",
     [] {
         return joinIcons({iconFile(quarters(16, 16)), iconFile(quarters(32, 32))});
     },
     false},
    {"PlaceableWmf", "placeable.wmf", [] { return SampleWmf(); }, true},
    {"BareWmf", "bare.wmf", [] { return halvesWmf(std::nullopt); }, true},
    {"SampleEmf", "sample.emf", [] { return SampleEmf(); }, true},
    {"PathEmf", "path.emf", [] { return pathEmf(); }, true},
    {"MixedEmf", "mixed.emf", [] { return mixedEmf(); }, true},
};

class DamagedAndTruncatedFiles : public PictureFiles, public ::testing::WithParamInterface<DamageSource> {};

TEST_P(DamagedAndTruncatedFiles, NeverCrash)
{
    WmfReader::ReplaceDrawingStep([](const QByteArray&) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    });
    const auto playerBack = qScopeGuard([] { WmfReader::ReplaceDrawingStep(nullptr); });
    const DamageSource& source = GetParam();
    const QByteArray data = source.make();
    ASSERT_GT(data.size(), 100);
    // Each source its own sequence of flips, the same in every run.
    std::mt19937 random(20261215u + quint32(qHash(QByteArray(source.name))));
    const QString path = dir.filePath(QString::fromLatin1(source.fileName));
    int copies = 0;
    auto check = [&](const QByteArray& damaged, bool mustFail, const std::string& how) {
        const bool throughLoader = copies++ % 25 == 0;
        if (throughLoader)
            write(QString::fromLatin1(source.fileName), damaged);
        try {
            const QImage image = throughLoader
                                     ? LoadPictureFromFile(path)
                                     : DecodePicture(damaged, PictureKindOf(path), QStringLiteral("\"%1\"").arg(path));
            EXPECT_FALSE(mustFail) << how << " loaded";
            EXPECT_FALSE(image.isNull()) << how;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(path)) << how << ": " << e.Message().toStdString();
        }
    };
    // Truncations: every length near the start and the end, and a stride through the rest.
    const qsizetype size = data.size();
    for (qsizetype n = 0; n < size; n += (n < 1200 || n > size - 300) ? 1 : 97)
        check(data.left(n), source.everyTruncationFails, "truncated to " + std::to_string(n));
    // Bit flips: a few flipped bits in the headers, or anywhere.
    for (int round = 0; round < 400; ++round) {
        QByteArray damaged = data;
        const qsizetype span = round % 2 ? size : std::min<qsizetype>(size, 700);
        const int flips = 1 + int(random() % 6);
        for (int f = 0; f < flips; ++f) {
            const qsizetype at = qsizetype(random() % quint32(span));
            damaged[at] = char(damaged[at] ^ (1 << (random() % 8)));
        }
        check(damaged, false, "bit flips, round " + std::to_string(round));
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, DamagedAndTruncatedFiles, ::testing::ValuesIn(damageSources));

} // namespace
