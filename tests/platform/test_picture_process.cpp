// The process that reads a picture file: what it refuses and why, and that what it hands back
// is what the readers decode.
#include "exception.h"
#include "picture.h"
#include "picturereader.h"
#include "qt_application.h"
#include "support_metafiles.h"
#include "test_drawings.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString mediaDir = QStringLiteral(PLAKATIX_SOURCE_DIR "/resources/media/");

class PictureProcess : public ::testing::Test {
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

    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

QString cannotLoad(const QString& path, const char* why)
{
    return QStringLiteral("Cannot load \"%1\": %2").arg(path, QLatin1String(why));
}

QString notRegular(const QString& path)
{
    return QStringLiteral("Cannot open file \"%1\": it is not a regular file").arg(path);
}

// Whatever the reader does instead of drawing, the program goes on and says why the picture
// is refused: a reader that computes or waits for ever, faults, runs out of memory or ends
// without a word. The metafile's records are checked first, as always.
struct Misbehaviour {
    const char* drawing;
    const char* why;
};

// Named by its drawing where GoogleTest prints it.
void PrintTo(const Misbehaviour& misbehaviour, std::ostream* out) { *out << misbehaviour.drawing; }

class ReaderThatMisbehaves : public PictureProcess, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(ReaderThatMisbehaves, IsRefusedWithTheReason)
{
    const QString path = write(QStringLiteral("sample.wmf"), SampleWmf());
    QString failure;
    {
        const ScopedTestDrawing drawing(GetParam().drawing);
        failure = failureOf(path);
    }
    EXPECT_EQ(failure.toStdString(), cannotLoad(path, GetParam().why).toStdString());
    // The next picture is read as ever.
    EXPECT_EQ(LoadPictureFromFile(path).size(), QSize(192, 96));
}

INSTANTIATE_TEST_SUITE_P(Reasons, ReaderThatMisbehaves,
                         ::testing::Values(Misbehaviour{TestDrawing::Spin, "it takes too long to draw"},
                                           Misbehaviour{TestDrawing::Block, "it takes too long to draw"},
                                           Misbehaviour{TestDrawing::Crash, "the reader ended"},
                                           Misbehaviour{TestDrawing::Quit, "the reader ended"},
                                           Misbehaviour{TestDrawing::Allocate, "it needs too much memory"}),
                         [](const ::testing::TestParamInfo<Misbehaviour>& info) {
                             return std::string(info.param.drawing);
                         });

// The tests' drawing hook itself: its plain drawing comes back as it is.
TEST_F(PictureProcess, TheTestDrawingReachesTheReader)
{
    const QString path = write(QStringLiteral("sample.wmf"), SampleWmf());
    const ScopedTestDrawing drawing(TestDrawing::Plain);
    const QImage image = LoadPictureFromFile(path);
    ASSERT_EQ(image.size(), QSize(64, 32));
    EXPECT_EQ(image.pixel(10, 10), TestDrawing::PlainColour);
}

// The processor time of this process's children that have ended and been waited for.
std::chrono::milliseconds childrenProcessorTime()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    using std::chrono::seconds, std::chrono::microseconds;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
}

// A reader that computes for ever is stopped by its processor time: it is refused as soon as
// it has computed for its limit, however long a busy machine takes to give it that time, and
// before the limit of all its time. (Only a machine that leaves it less than its processor
// time within the limit of all time cannot tell the two limits apart.)
TEST_F(PictureProcess, AReaderThatComputesIsStoppedByItsProcessorTime)
{
    const QString path = write(QStringLiteral("sample.wmf"), SampleWmf());
    const ScopedTestDrawing drawing(TestDrawing::Spin);
    const auto before = childrenProcessorTime();
    QElapsedTimer clock;
    clock.start();
    const QString failure = failureOf(path);
    const auto elapsed = std::chrono::milliseconds(clock.elapsed());
    const auto computed = childrenProcessorTime() - before;
    EXPECT_EQ(failure.toStdString(), cannotLoad(path, "it takes too long to draw").toStdString());
    const auto cpuLimit = std::chrono::milliseconds(PictureReader::CpuLimit());
    // Never past its limit: stopped at its soft limit, or at the latest at its hard one a
    // second on.
    EXPECT_LT(computed.count(), (cpuLimit + std::chrono::milliseconds(1500)).count()) << "computed past its limit";
    if (elapsed >= std::chrono::milliseconds(PictureReader::WallLimit()))
        GTEST_SKIP() << "the reader computed for " << computed.count() << " ms in " << elapsed.count()
                     << " ms: too busy a machine to give it its processor time within the limit of all time";
    // Stopped before the limit of all time: by its processor time, used up (as the limit
    // counts it, in the clock's ticks).
    EXPECT_GE(computed.count(), (cpuLimit * 9 / 10).count()) << "stopped before either limit";
}

// Only a regular file is read: a named pipe, a device or a socket, under a picture's name or
// behind a link with one, is refused at once, never opened for reading or read until memory
// runs out.
TEST_F(PictureProcess, OnlyRegularFilesAreRead)
{
    const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = dir.filePath(QStringLiteral("socket.bmp"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(socketName.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    auto link = [&](const QString& name, const QString& target) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QFile::link(target, path)) << name.toStdString();
        return path;
    };
    const QString cases[] = {
        fifo,
        socketPath,
        link(QStringLiteral("zero.bmp"), QStringLiteral("/dev/zero")),
        link(QStringLiteral("null.ico"), QStringLiteral("/dev/null")),
        link(QStringLiteral("random.emf"), QStringLiteral("/dev/urandom")),
        link(QStringLiteral("to-pipe.wmf"), fifo),
        link(QStringLiteral("to-socket.jpeg"), socketPath),
    };
    for (const QString& path : cases)
        EXPECT_EQ(failureOf(path).toStdString(), notRegular(path).toStdString());
    ::close(listener);
    // A link to a regular picture file is read as the file.
    EXPECT_EQ(LoadPictureFromFile(link(QStringLiteral("link.bmp"), mediaDir + QStringLiteral("1.bmp"))).size(),
              QSize(320, 240));
}

// The limit of a picture file's size counts what is read: a file that the file system calls
// empty, but which reads without end, is refused as too large.
TEST_F(PictureProcess, TheSizeLimitCountsTheBytesRead)
{
    // The table of the reader's own pages: a regular file of no size that reads for hundreds
    // of gigabytes.
    struct stat info {};
    ASSERT_EQ(::stat("/proc/self/pagemap", &info), 0);
    ASSERT_TRUE(S_ISREG(info.st_mode));
    ASSERT_EQ(info.st_size, 0);
    const QString endless = dir.filePath(QStringLiteral("endless.bmp"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"), endless));
    EXPECT_EQ(failureOf(endless).toStdString(),
              QStringLiteral("Cannot load \"%1\": the file is too large").arg(endless).toStdString());
    // A file of the largest size read is not refused for its size.
    QFile largest(dir.filePath(QStringLiteral("largest.bmp")));
    ASSERT_TRUE(largest.open(QIODevice::WriteOnly));
    ASSERT_TRUE(largest.resize(256ll * 1024 * 1024));
    largest.close();
    const QString failure = failureOf(largest.fileName());
    EXPECT_FALSE(failure.contains(QStringLiteral("too large"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("is not a valid bitmap"))) << failure.toStdString();
}

// What the reader hands back is what the readers decode in this process, pixel for pixel,
// with its format and colours; and where they refuse a file, their message is the one seen.
TEST_F(PictureProcess, PicturesComeBackAsTheReadersDecodeThem)
{
    QImage palette(37, 23, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(250, 0, 0), qRgb(0, 240, 0), qRgb(0, 0, 230), qRgb(20, 30, 40)});
    for (int y = 0; y < palette.height(); ++y)
        for (int x = 0; x < palette.width(); ++x)
            palette.setPixel(x, y, uint((x / 5 + y / 3) % 4));
    auto encoded = [](const QImage& image, const char* format) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        EXPECT_TRUE(writer.write(image)) << format;
        return buffer.data();
    };
    EmfBuilder texts(300, 80);
    texts.text(10, 10, 40, 0xFF102030u, QStringLiteral("Plakat"));
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"sample.bmp", readFile(mediaDir + QStringLiteral("1.bmp"))},
        {"palette.bmp", encoded(palette, "bmp")},
        {"sample.jpg", readFile(mediaDir + QStringLiteral("picture.jpg"))},
        {"icon.ico", encoded(palette.convertToFormat(QImage::Format_ARGB32), "ico")},
        {"sample.wmf", SampleWmf()},
        {"sample.emf", SampleEmf()},
        {"texts.emf", texts.file()},
        {"damaged.bmp", readFile(mediaDir + QStringLiteral("1.bmp")).left(200)},
        {"damaged.jpg", readFile(mediaDir + QStringLiteral("picture.jpg")).left(300)},
        {"damaged.wmf", SampleWmf().left(60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.isEmpty());
        const QString path = write(QString::fromLatin1(c.name), c.data);
        const QString what = QStringLiteral("\"%1\"").arg(path);
        std::optional<QImage> here;
        QString refusedHere;
        try {
            here = DecodePicture(c.data, PictureKindOf(path), what);
        } catch (const Exception& e) {
            refusedHere = e.Message();
        }
        if (!here) {
            EXPECT_TRUE(refusedHere.startsWith(what)) << refusedHere.toStdString();
            EXPECT_EQ(failureOf(path).toStdString(), refusedHere.toStdString());
            continue;
        }
        QImage loaded;
        ASSERT_NO_THROW(loaded = LoadPictureFromFile(path)) << failureOf(path).toStdString();
        // Pixels of a colour table are only compared with their table.
        ASSERT_EQ(loaded.format(), here->format());
        ASSERT_EQ(loaded.size(), here->size());
        ASSERT_EQ(loaded.colorTable(), here->colorTable());
        EXPECT_TRUE(loaded == *here) << "the pixels differ";
    }
}

// A picture larger than the reader hands back is reduced to fit, keeping its proportions and
// what it shows; one that fits is left as it is. Bitmaps are decoded by Qt, JPEG files by a
// reader of our own into the memory that hands them back.
TEST_F(PictureProcess, APictureLargerThanTheLargestScreenComesBackReduced)
{
    ASSERT_EQ(PictureReader::LargestPicture(), NoScreenPictureLimit) << "no real screen in the tests";
    const int limit = NoScreenPictureLimit.width();
    struct Case {
        QSize size;
        QSize loaded;
        const char* format;
    };
    const Case cases[] = {
        {{limit + 1808, 40}, {limit, 32}, "bmp"},
        {{30, limit + 4096}, {20, limit}, "bmp"},
        {{limit, 12}, {limit, 12}, "bmp"},
        {{limit + 1808, 40}, {limit, 32}, "jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + " x " + std::to_string(c.size.height()) + " " + c.format);
        // Red in its left half, blue in its right, a green line across the middle.
        QImage source(c.size, QImage::Format_RGB32);
        source.fill(qRgb(255, 0, 0));
        QPainter painter(&source);
        painter.fillRect(QRect(c.size.width() / 2, 0, c.size.width() - c.size.width() / 2, c.size.height()),
                         QColor(0, 0, 255));
        painter.end();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, c.format).write(source));
        const QString path = write(QStringLiteral("large.") + QLatin1String(c.format), buffer.data());
        QImage loaded;
        ASSERT_NO_THROW(loaded = LoadPictureFromFile(path)) << failureOf(path).toStdString();
        ASSERT_EQ(loaded.size(), c.loaded);
        const QImage expected = DecodePicture(buffer.data(), PictureKindOf(path), QStringLiteral("\"%1\"").arg(path))
                                    .scaled(c.loaded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_TRUE(loaded == expected) << "not the decoded picture, resampled";
        // Within what JPEG's coding changes.
        auto near = [](QRgb seen, QRgb colour) {
            return std::abs(qRed(seen) - qRed(colour)) + std::abs(qGreen(seen) - qGreen(colour))
                       + std::abs(qBlue(seen) - qBlue(colour))
                   <= 24;
        };
        const int w = loaded.width(), h = loaded.height();
        EXPECT_TRUE(near(loaded.pixel(w / 4, h / 2), qRgb(255, 0, 0))) << std::hex << loaded.pixel(w / 4, h / 2);
        EXPECT_TRUE(near(loaded.pixel(3 * w / 4, h / 2), qRgb(0, 0, 255)))
            << std::hex << loaded.pixel(3 * w / 4, h / 2);
    }
}

} // namespace
