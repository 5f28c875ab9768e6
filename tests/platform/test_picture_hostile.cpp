// Files of every kind that once held a program up, exhausted its memory or ended it while it
// read a picture: each is refused within the reader's limits, with a message naming it, this
// process's own memory stays small, and the next picture loads as ever.
#include "event_loop_wait.h"
#include "exception.h"
#include "hostile_pictures.h"
#include "picture.h"
#include "picturereader.h"
#include "process_usage.h"
#include "qt_application.h"
#include "support_metafiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Twice the reader's limit in all (as it holds in this build) and more: a load that takes this
// long was not stopped by it.
const auto AtMost = 2 * PictureReader::WallLimit() + 5s;
// Peak resident memory a program may reach for any file.
constexpr qint64 MostResidentKb = 1536ll * 1024;

class HostilePicture : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostilePicture, IsRefusedSoonAndTheNextPictureLoads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(GetParam().fileName));
    QString failure;
    const std::shared_ptr<void> keep = GetParam().make(path, &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    struct Load {
        std::atomic<bool> done{false};
        bool shown = false;
        QString message;
    };
    const auto load = std::make_shared<Load>();
    std::thread loader([load, path] {
        try {
            LoadPictureFromFile(path);
            load->shown = true;
        } catch (const Exception& e) {
            load->message = e.Message();
        }
        load->done = true;
    });
    const bool finished = waitUntil([&] { return load->done.load(); }, AtMost);
    if (finished)
        loader.join();
    else
        loader.detach(); // it holds only what it shares; the test fails below
    ASSERT_TRUE(finished) << "the load still runs";
    EXPECT_FALSE(load->shown) << "the file was shown";
    EXPECT_TRUE(load->message.contains(path)) << load->message.toStdString();
    if (ProcessUsage::ResidentMemoryIsMeaningful) {
        EXPECT_LT(ProcessUsage::PeakResidentKb(), MostResidentKb) << "peak resident memory in kB";
    }

    const QString next = dir.filePath(QStringLiteral("next.emf"));
    QFile file(next);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SampleEmf());
    file.close();
    EXPECT_EQ(LoadPictureFromFile(next).size(), QSize(192, 96));
}

// The same makers at a small size make pictures that show: the large files are refused for
// what they ask, not for a fault in how they were made.
TEST(HostilePictureMakers, MakeValidPicturesAtASmallSize)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray data;
        QSize size;
    };
    const Case cases[] = {
        {"arithmetic.jpg", ArithmeticProgressiveCmykJpeg(70), {70, 70}},
        {"dc-only.jpg", DcOnlyProgressiveCmykJpeg(70), {70, 70}},
        {"png.ico", IconOfOnePng(BlankPng(64), 3), {64, 64}},
        {"bitmap.ico", IconOfOneBitmap(48, 3), {48, 48}},
        {"polyline.emf", ThinPolylineEmf(200, 100), {200, 200}},
        {"path.emf", StrokedLinesPathEmf(200, 100), {200, 200}},
        {"marks.emf", CombiningMarksTextEmf(3), {400, 200}},
        {"fonts.emf", ManyFontFacesEmf(5), {400, 200}},
        {"beyond.emf", ShapesBeyondTheFrameEmf(100, 4), {100, 100}},
        {"fine.emf", StrokesEmf(300, 20, 10, 1, MicrometresPerPixel), {300, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.data);
        file.close();
        QImage image;
        try {
            image = LoadPictureFromFile(path);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        EXPECT_EQ(image.size(), c.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostilePicture, ::testing::ValuesIn(HostileFiles()));

} // namespace
