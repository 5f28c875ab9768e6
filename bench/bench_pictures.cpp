// What reading a picture in a process of its own costs an ordinary picture: each file is
// loaded, several times, both by the decoding in this process ("in process", what the reader's
// process runs) and by LoadPictureFromFile, which starts the reader's process, has it decode,
// and takes the pixels back ("reader"). Printed side by side, the medians in milliseconds, and
// what the reader's process adds. Run it on an otherwise idle machine:
//   build/bench/bench_pictures [runs=5]
// With "hostile" instead, it loads files made to be slow to draw or decode through the reader
// only, once each, and prints how long each held the loader and what came of it.
#include "../tests/support/hostile_pictures.h"
#include "../tests/support/support_metafiles.h"
#include "exception.h"
#include "picture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A photograph's worth of detail.
QImage detailed(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
    return image;
}

// One colour: the last scans of its progressive JPEG are a few bytes each.
QImage flat(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    return image;
}

QByteArray jpeg(const QImage& image, bool progressive)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return data;
}

QByteArray bitmap(int side)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "bmp").write(detailed(side, side));
    return data;
}

QByteArray tinyRectanglesEmf(int count)
{
    EmfBuilder emf(1000, 1000);
    emf.selectStock(8);
    emf.select(quint32(emf.brush(0xFF00FF00u)));
    for (int i = 0; i < count; ++i)
        emf.rectangle(i % 1000, i / 1000 % 1000, i % 1000 + 1, i / 1000 % 1000 + 1);
    return emf.file();
}

QByteArray longTextsEmf(int records, int characters)
{
    EmfBuilder emf(1000, 1000);
    for (int i = 0; i < records; ++i)
        emf.text(0, i % 900, 12, 0xFF000000u, QString(characters, u'W'));
    return emf.file();
}

struct File {
    const char* name;
    QByteArray data;
};

bool write(const QString& path, const QByteArray& data)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}

// How long the load took in milliseconds, and what came of it.
double timed(const std::function<QImage()>& load, QString* result)
{
    QElapsedTimer clock;
    clock.start();
    try {
        const QImage image = load();
        *result = QStringLiteral("%1 x %2").arg(image.width()).arg(image.height());
    } catch (const Exception& e) {
        *result = e.Message();
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int ordinary(const QTemporaryDir& dir, int runs)
{
    const File files[] = {
        {"bitmap-16.bmp", bitmap(16)},
        {"baseline-1000.jpg", jpeg(detailed(1000, 1000), false)},
        {"progressive-6000x4000.jpg", jpeg(detailed(6000, 4000), true)},
        {"shapes-5000-4000.emf", ManyShapesEmf(4000, 5000)},
        {"frame-3000.wmf", FullFrameRectanglesWmf(3000, 1)},
        {"frame-5600.wmf", FullFrameRectanglesWmf(5600, 1)},
        {"icon-256.ico", IconOfOneBitmap(256, 1)},
    };
    std::printf("%-26s %10s %12s %12s %9s  %s\n", "file", "bytes", "in process", "reader", "added", "picture");
    for (const File& file : files) {
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        if (!write(path, file.data))
            return 1;
        const QString what = QStringLiteral("\"%1\"").arg(path);
        std::vector<double> here, apart;
        QString shownHere, shownApart;
        for (int run = 0; run < runs; ++run) {
            here.push_back(
                timed([&] { return DecodePicture(ReadPictureFile(path), PictureKindOf(path), what); }, &shownHere));
            apart.push_back(timed([&] { return LoadPictureFromFile(path); }, &shownApart));
        }
        const double before = median(here), after = median(apart);
        std::printf("%-26s %10lld %12.1f %12.1f %+9.1f  %s%s\n", file.name, static_cast<long long>(file.data.size()),
                    before, after, after - before, qPrintable(shownApart),
                    shownHere == shownApart ? "" : qPrintable(QStringLiteral(" (in process: %1)").arg(shownHere)));
        std::fflush(stdout);
    }
    return 0;
}

int hostile(const QTemporaryDir& dir)
{
    const QImage plain = flat(4000);
    const File files[] = {
        {"ellipses-2000.emf", FullFrameEllipsesEmf(5600, 2000)},
        {"ellipses-20000.emf", FullFrameEllipsesEmf(5600, 20000)},
        {"scans-2000.jpg", WithLastScanRepeated(jpeg(plain, true), 2000)},
        {"scans-12000.jpg", WithLastScanRepeated(jpeg(plain, true), 12000)},
        {"zigzag-200.emf", WidePenZigzagEmf(5600, 200)},
        {"zigzag-2000.emf", WidePenZigzagEmf(5600, 2000)},
        {"tiny-2000000.emf", tinyRectanglesEmf(2000000)},
        {"texts-100000.emf", longTextsEmf(100000, 30)},
        {"rectangles-2000.wmf", FullFrameRectanglesWmf(5600, 2000)},
    };
    std::printf("%-26s %10s %9s  %s\n", "file", "bytes", "ms", "result");
    auto show = [](const char* name, qint64 bytes, double ms, const QString& result) {
        std::printf("%-26s %10lld %9.0f  %s\n", name, static_cast<long long>(bytes), ms, qPrintable(result));
        std::fflush(stdout);
    };
    for (const File& file : files) {
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        if (!write(path, file.data))
            return 1;
        QString result;
        const double ms = timed([&] { return LoadPictureFromFile(path); }, &result);
        show(file.name, file.data.size(), ms, result);
    }
    for (const HostileFile& file : HostileFiles()) {
        const QString path = dir.filePath(QString::fromLatin1(file.fileName));
        QString failure, result;
        const std::shared_ptr<void> keep = file.make(path, &failure);
        if (!failure.isEmpty())
            return 1;
        const double ms = timed([&] { return LoadPictureFromFile(path); }, &result);
        show(file.fileName, QFileInfo(path).isFile() ? QFileInfo(path).size() : 0, ms, result);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    RunPictureReaderIfAsked();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == u"hostile")
        return hostile(dir);
    return ordinary(dir, std::max(1, mode.isEmpty() ? 5 : mode.toInt()));
}
