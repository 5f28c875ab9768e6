// How long a picture holds the loader: files made to be slow to draw or decode, which the
// loader must refuse soon, beside large ordinary ones, which it must show. Every file is
// loaded once and its time printed with what came of it; with a word, only the files whose
// names have it. Run it on an otherwise idle machine:
//   build/bench/bench_pictures [WORD]
#include "../tests/support/hostile_pictures.h"
#include "../tests/support/support_metafiles.h"
#include "exception.h"
#include "picture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A photograph's worth of detail.
QImage detailed(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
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

} // namespace

int main(int argc, char** argv)
{
    RunPictureReaderIfAsked();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QImage big = detailed(4000), plain = flat(4000);
    struct File {
        const char* name;
        QByteArray data;
    };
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
        {"baseline-4000.jpg", jpeg(big, false)},
        {"progressive-4000.jpg", jpeg(big, true)},
        {"busy-5600.emf", ManyShapesEmf(5600, 5000)},
        {"rectangles-20.wmf", FullFrameRectanglesWmf(5600, 20)},
        {"rectangles-1-3000.wmf", FullFrameRectanglesWmf(3000, 1)},
        {"rectangles-1-1000.wmf", FullFrameRectanglesWmf(1000, 1)},
    };
    std::printf("%-24s %10s %9s  %s\n", "file", "bytes", "ms", "result");
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const File& file : files) {
        if (!QString::fromLatin1(file.name).contains(only))
            continue;
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.data) != file.data.size())
            return 1;
        out.close();
        QElapsedTimer clock;
        clock.start();
        QString result;
        try {
            const QImage image = LoadPictureFromFile(path);
            result = QStringLiteral("shown, %1 x %2").arg(image.width()).arg(image.height());
        } catch (const Exception& e) {
            result = e.Message().mid(path.size() + 3);
        }
        std::printf("%-24s %10lld %9lld  %s\n", file.name, static_cast<long long>(file.data.size()),
                    static_cast<long long>(clock.elapsed()), qPrintable(result));
        std::fflush(stdout);
    }
    return 0;
}
