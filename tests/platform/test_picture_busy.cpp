// Ordinary pictures, large ones too, on a processor that a busy process shares: each is shown
// whole, at its size and in its colours. The reader's limits count its own processor time,
// so a busy machine slows a picture down and never turns it into a damaged file.
#include "exception.h"
#include "hostile_pictures.h"
#include "picture.h"
#include "qt_application.h"
#include "support_metafiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process that spins on one processor for as long as the object lives.
class BusyProcessor {
public:
    explicit BusyProcessor(int cpu)
    {
        // In the child fork returns 0 and the code below runs there; the parent keeps the child's
        // id, or -1 when fork fails, so Spinning() reports false.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The child restricts itself to the one processor it was given, so it competes for
            // that processor with the test thread pinned to it.
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            ::sched_setaffinity(0, sizeof set, &set);
            // Volatile keeps the compiler from dropping the loop. The child never leaves it or
            // returns into the test; it ends only by SIGKILL, from the destructor or from its
            // parent's death.
            volatile unsigned long spins = 0;
            for (;;)
                spins = spins + 1;
        }
    }
    // Only the parent holds a positive id, so only it kills the child, and waitpid reaps it so no
    // zombie remains.
    ~BusyProcessor()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;
    bool Spinning() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// This thread on one processor while the object lives: the reader's process that it starts
// inherits it.
class PinnedThread {
public:
    // The current mask is saved before pinning so the destructor can restore it; pinned_ records
    // whether the one-processor mask took effect.
    explicit PinnedThread(int cpu)
    {
        ::sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pinned_ = ::sched_setaffinity(0, sizeof set, &set) == 0;
    }
    // The saved mask is restored even when pinning failed, leaving the thread as it was.
    ~PinnedThread() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;
    bool Pinned() const { return pinned_; }

private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

// Four quarters of clearly different colours, to see that the whole picture came through.
QImage quarters(int w, int h)
{
    // Example for 1000 by 1000: pixel (600, 100) is above row 500 and right of column 500, so it
    // takes index 0 + 1, green.
    QImage image(w, h, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = colours[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
    }
    return image;
}

// The image is encoded at quality 90, as a baseline or a progressive JPEG. A failed write records
// a test failure but still returns whatever bytes the buffer holds.
QByteArray jpeg(const QImage& image, bool progressive)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return data;
}

struct Probe {
    QPoint at;
    QRgb colour;
};

struct OrdinaryPicture {
    const char* name;
    const char* fileName;
    std::function<QByteArray()> make;
    QSize size;
    std::vector<Probe> probes;
};

// Each channel may differ by 24, which absorbs JPEG and drawing error. For example qRgb(240, 10,
// 5) is near qRgb(255, 0, 0), with differences 15, 10, 5 and 0.
bool near(QRgb a, QRgb b)
{
    constexpr int tolerance = 24;
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// The probes sit at the centre of each quarter, away from the borders where JPEG mixes colours.
// For 1000 by 1000 they are (250, 250), (750, 250), (250, 750) and (750, 750).
std::vector<Probe> quarterProbes(int w, int h)
{
    return {{{w / 4, h / 4}, qRgb(255, 0, 0)},
            {{3 * w / 4, h / 4}, qRgb(0, 255, 0)},
            {{w / 4, 3 * h / 4}, qRgb(0, 0, 255)},
            {{3 * w / 4, 3 * h / 4}, qRgb(255, 255, 255)}};
}

const OrdinaryPicture ordinaryPictures[] = {
    {"BaselineJpeg1000",
     "baseline.jpg",
     [] { return jpeg(quarters(1000, 1000), false); },
     {1000, 1000},
     quarterProbes(1000, 1000)},
    {"ProgressiveJpeg6000x4000",
     "progressive.jpg",
     [] { return jpeg(quarters(6000, 4000), true); },
     {6000, 4000},
     quarterProbes(6000, 4000)},
    // Its background shows at the bottom left corner, which none of the shapes reaches.
    {"MetafileOf5000Shapes4000",
     "shapes.emf",
     [] { return ManyShapesEmf(4000, 5000); },
     {4000, 4000},
     {{{2, 3997}, qRgb(255, 255, 240)}}},
    {"PlaceableWmf3000",
     "frame-3000.wmf",
     [] { return FullFrameRectanglesWmf(3000, 1); },
     {3000, 3000},
     {{{1500, 1500}, qRgb(255, 0, 0)}, {{10, 2990}, qRgb(255, 0, 0)}}},
    {"PlaceableWmf5600",
     "frame-5600.wmf",
     [] { return FullFrameRectanglesWmf(5600, 1); },
     {5600, 5600},
     {{{2800, 2800}, qRgb(255, 0, 0)}, {{10, 5590}, qRgb(255, 0, 0)}}},
    {"Icon256",
     "icon.ico",
     [] { return IconOfOneBitmap(256, 1); },
     {256, 256},
     {{{128, 128}, qRgb(0x20, 0x80, 0xC0)}, {{0, 255}, qRgb(0x20, 0x80, 0xC0)}}},
};

// Google Test uses this to show a parameter by its name rather than by its bytes.
void PrintTo(const OrdinaryPicture& picture, std::ostream* out) { *out << picture.name; }

class OrdinaryPictureOnABusyProcessor : public ::testing::TestWithParam<OrdinaryPicture> {};

TEST_P(OrdinaryPictureOnABusyProcessor, IsShownWhole)
{
    const OrdinaryPicture& picture = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(picture.fileName));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write(picture.make()), 0);
    file.close();

    // sched_getcpu returns -1 on failure, hence the check before any pinning.
    const int cpu = ::sched_getcpu();
    ASSERT_GE(cpu, 0);
    // The thread is pinned before the spinner starts, so the load below runs on the same processor
    // the busy child takes.
    const PinnedThread pinned(cpu);
    ASSERT_TRUE(pinned.Pinned());
    const BusyProcessor busy(cpu);
    ASSERT_TRUE(busy.Spinning());
    QImage image;
    try {
        // Any Exception is a refusal of an ordinary picture and fails the test with its message.
        image = LoadPictureFromFile(path);
    } catch (const Exception& e) {
        FAIL() << "refused: " << e.Message().toStdString();
    }
    ASSERT_EQ(image.size(), picture.size);
    // Converting to ARGB32 gives pixel() values whose alpha compares with the opaque alpha that
    // qRgb puts in each probe colour.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (const Probe& probe : picture.probes) {
        const QRgb seen = argb.pixel(probe.at);
        EXPECT_TRUE(near(seen, probe.colour))
            << "at " << probe.at.x() << ", " << probe.at.y() << ": " << std::hex << seen << " for " << probe.colour;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, OrdinaryPictureOnABusyProcessor, ::testing::ValuesIn(ordinaryPictures));

} // namespace
