// The video player on an X display, where the pipeline draws into a native window in the
// panel itself: what shows on the screen, the frames counted, panels that go away while the
// pipeline draws into them, and what a layout's video panel shows while it is rebuilt.
#include "application.h"
#include "dialogmainform.h"
#include "event_loop_wait.h"
#include "layoutstore.h"
#include "mediaplayer.h"
#include "qt_application.h"
#include "sample_media.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr QRgb panelColour = 0xff00ff00;

std::unique_ptr<QWidget> greenPanel(QPoint at)
{
    auto panel = std::make_unique<QWidget>();
    panel->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    panel->setGeometry(QRect(at, QSize(400, 300)));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(panelColour));
    panel->setPalette(palette);
    panel->show();
    return panel;
}

// What the X server shows of the panel, the pipeline's drawing included.
QImage onScreen(QWidget* panel)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, panel->x(), panel->y(), panel->width(), panel->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Opens the sample in the panel at the rectangle and plays it.
void play(TMediaPlayer& player, QWidget* panel, const char* sample, QRect rect)
{
    player.setDisplay(panel);
    player.setFileName(sampleMediaPath(QString::fromLatin1(sample)));
    player.Open();
    player.setDisplayRect(rect);
    player.Play();
}

bool isPanel(QRgb pixel) { return qRed(pixel) < 30 && qGreen(pixel) > 225 && qBlue(pixel) < 30; }

TEST(MediaPlayerOnAnXDisplay, RunsOnTheXPlatform)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run with QT_QPA_PLATFORM=xcb";
}

TEST(MediaPlayerOnAnXDisplay, ThePipelineDrawsTheVideoIntoItsRectangleAndEveryFrameIsCounted)
{
    auto panel = greenPanel(QPoint(0, 0));
    TMediaPlayer player;
    std::vector<qint64> times;
    QObject::connect(&player, &TMediaPlayer::framePresented, panel.get(), [&](qint64 t) { times.push_back(t); });
    player.setDisplay(panel.get());
    player.setFileName(sampleMediaPath(QStringLiteral("1.avi")));
    player.Open();
    player.setDisplayRect(QRect(20, 20, 200, 150));
    player.setNotify(false);
    // The video has a native window of its own in the panel.
    const auto windows = panel->findChildren<QWidget*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_NE(windows.front()->internalWinId(), 0u);
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return player.Mode() == mpStopped; }, 15s)) << "played to its end";
    runEventsFor(300ms);

    // One pass from the first frame to the last, each once, then the first frame again.
    ASSERT_GE(times.size(), 20u);
    EXPECT_EQ(times.front(), 0);
    EXPECT_EQ(times.back(), 0) << "rewound to the start";
    const auto last = std::max_element(times.begin(), times.end());
    EXPECT_EQ(*last, 24 * 40000);
    EXPECT_LE(times.size(), 26u) << "no frame counted twice";

    const QImage image = onScreen(panel.get());
    EXPECT_FALSE(isPanel(image.pixel(120, 95))) << "inside the rectangle";
    EXPECT_FALSE(isPanel(image.pixel(21, 21)));
    EXPECT_FALSE(isPanel(image.pixel(218, 168)));
    EXPECT_TRUE(isPanel(image.pixel(18, 18))) << "outside the rectangle";
    EXPECT_TRUE(isPanel(image.pixel(223, 100)));
    EXPECT_TRUE(isPanel(image.pixel(100, 173)));

    // A new rectangle: the frames follow it.
    player.setDisplayRect(QRect(100, 50, 280, 230));
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return times.size() >= 40; }, 15s));
    player.Stop();
    runEventsFor(300ms);
    const QImage moved = onScreen(panel.get());
    EXPECT_FALSE(isPanel(moved.pixel(370, 270))) << "the far corner of the new rectangle";
    EXPECT_TRUE(isPanel(moved.pixel(60, 100))) << "left of it, where the old one was";

    player.Close();
    runEventsFor(300ms);
    EXPECT_TRUE(isPanel(onScreen(panel.get()).pixel(200, 150))) << "closed: the panel shows again";
}

// The video fills a rectangle of another shape than its own to the edges: the X output adds
// no borders of its own to keep the video's proportions.
TEST(MediaPlayerOnAnXDisplay, TheVideoFillsARectangleOfAnotherShapeWithoutBorders)
{
    struct Case {
        const char* name;
        QRect rect; // the sample is 320 x 240
    };
    const Case cases[] = {
        {"wider than the video and blown up", QRect(5, 40, 390, 220)},
        {"taller than the video and cut down", QRect(120, 5, 150, 290)},
    };
    // The sample's colours are a gradient from blue to orange: nowhere as dark as a border.
    const auto isVideo = [](QRgb pixel) {
        return !isPanel(pixel) && std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 80;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = greenPanel(QPoint(0, 0));
        TMediaPlayer player;
        player.setNotify(false);
        play(player, panel.get(), "1.avi", c.rect);
        ASSERT_TRUE(waitUntil([&] { return player.FramesPresented() >= 5; }, 15s));
        player.Stop();
        runEventsFor(300ms);
        const QImage image = onScreen(panel.get());
        const QRect r = c.rect;
        EXPECT_TRUE(isVideo(image.pixel(r.left() + 2, r.center().y()))) << "just inside the left edge";
        EXPECT_TRUE(isVideo(image.pixel(r.right() - 2, r.center().y()))) << "just inside the right edge";
        EXPECT_TRUE(isVideo(image.pixel(r.center().x(), r.top() + 2))) << "just inside the top edge";
        EXPECT_TRUE(isVideo(image.pixel(r.center().x(), r.bottom() - 2))) << "just inside the bottom edge";
        EXPECT_TRUE(isPanel(image.pixel(r.left() - 3, r.center().y()))) << "left of the rectangle";
    }
}

TEST(MediaPlayerOnAnXDisplay, PanelsThatGoAwayWhileThePipelineDrawsLeaveItPlaying)
{
    auto first = greenPanel(QPoint(0, 0));
    auto second = greenPanel(QPoint(500, 0));
    TMediaPlayer player;
    player.setOnNotify([](TMediaPlayer* sender) { sender->Play(); });
    play(player, first.get(), "sample-h264.mp4", QRect(0, 0, 400, 300));
    ASSERT_TRUE(waitUntil([&] { return player.FramesPresented() >= 5; }, 15s));

    // The panel changes while frames are drawn; the old panel goes at once.
    player.setDisplay(second.get());
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return player.FramesPresented() >= 15; }, 15s));
    EXPECT_FALSE(isPanel(onScreen(second.get()).pixel(200, 150)));

    // The panel goes while the player still draws into it, then the player is closed.
    const int before = player.FramesPresented();
    second.reset();
    ASSERT_TRUE(waitUntil([&] { return player.FramesPresented() >= before + 10; }, 15s))
        << "frames are still counted without a panel";
    player.Close();
    runEventsFor(200ms);

    // Closed and freed at once, while playing.
    auto third = greenPanel(QPoint(0, 0));
    {
        TMediaPlayer other;
        play(other, third.get(), "1.avi", QRect(10, 10, 300, 200));
        ASSERT_TRUE(waitUntil([&] { return other.FramesPresented() >= 5; }, 15s));
    }
    third.reset();
    runEventsFor(500ms);
}

// What a grab of a layout's video panel shows.
enum class PanelShows { Background, FittedVideo, Other };

struct PanelGrab {
    PanelShows shows;
    QString what; // for Other: what is wrong with it
};

// The layout's panel colour, 0xB36A36 as a BGR value.
bool isLayoutBackground(QRgb pixel)
{
    return std::abs(qRed(pixel) - 0x36) <= 8 && std::abs(qGreen(pixel) - 0x6a) <= 8
           && std::abs(qBlue(pixel) - 0xb3) <= 8;
}

// The sample videos' edges are a gradient from blue to orange: never dark, never the panel.
bool isVideoEdge(QRgb pixel)
{
    return !isLayoutBackground(pixel) && std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 60;
}

// The panel either shows its own background alone, or the video in the fitted rectangle and
// the background around it. A frame at another size, black borders, a black window or the
// remains of the layout before are all something else.
PanelGrab classify(const QImage& grab, QRect fitted)
{
    int notBackgroundOutside = 0;
    int backgroundInside = 0;
    for (int y = 0; y < grab.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(grab.constScanLine(y));
        for (int x = 0; x < grab.width(); ++x) {
            const bool background = isLayoutBackground(line[x]);
            if (fitted.contains(x, y))
                backgroundInside += background ? 1 : 0;
            else if (!background)
                ++notBackgroundOutside;
        }
    }
    if (notBackgroundOutside > 0)
        return {
            PanelShows::Other,
            QStringLiteral("%1 pixels outside the fitted rectangle are not the background").arg(notBackgroundOutside)};
    if (backgroundInside == fitted.width() * fitted.height())
        return {PanelShows::Background, {}};
    // The video reaches the rectangle's edges: a ring just inside them is all video.
    const QRect ring = fitted.adjusted(3, 3, -3, -3);
    int notVideo = 0;
    int dark = 0;
    const auto check = [&](int x, int y) {
        const QRgb pixel = grab.pixel(x, y);
        if (!isVideoEdge(pixel))
            ++notVideo;
        if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) <= 60)
            ++dark;
    };
    for (int x = ring.left(); x <= ring.right(); ++x) {
        check(x, ring.top());
        check(x, ring.bottom());
    }
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        check(ring.left(), y);
        check(ring.right(), y);
    }
    if (notVideo == 0)
        return {PanelShows::FittedVideo, {}};
    return {PanelShows::Other, QStringLiteral("along the fitted rectangle's edges %1 pixels are no video (%2 dark, "
                                              "%3 inside it the background)")
                                   .arg(notVideo)
                                   .arg(dark)
                                   .arg(backgroundInside)};
}

// A layout player, rebuilt in place between a video layout and a picture layout as the
// display client does when a new type arrives.
struct RebuiltVideo {
    const char* name;
    const char* sample;
    bool headerSizeZeroed; // the AVI's header sizes set to 0: the size shows only in the frames
    QSize size;
};

void PrintTo(const RebuiltVideo& video, std::ostream* out) { *out << video.name; }

class VideoLayoutRebuilt : public ::testing::TestWithParam<RebuiltVideo> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("data")));
        Application::setExeName(dir_.path() + QStringLiteral("/Plakatix"));
        Application::setErrorSink([this](const QString& message) { errors_ << message; });
        const RebuiltVideo& video = GetParam();
        QByteArray bytes;
        if (video.headerSizeZeroed) {
            bytes = aviWithoutFrameSize();
        } else {
            QFile sample(sampleMediaPath(QString::fromLatin1(video.sample)));
            ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
            bytes = sample.readAll();
        }
        ASSERT_FALSE(bytes.isEmpty());
        // The layout's video is the default one of the media folder (the player goes by the
        // file's contents, not its name).
        QFile file(dir_.path() + QStringLiteral("/data/1.avi"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        fmDisplaySetup = nullptr;
        LayoutPending = false;
    }

    void TearDown() override
    {
        form_.reset();
        Application::setErrorSink({});
        Application::setExeName(QString());
        CurrentDisplayType = 0;
    }

    void showPlayer()
    {
        CurrentDisplayType = 3;
        form_ = std::make_unique<TfmDisplaySetup>();
        form_->Mode = 2;
        form_->ClientName = QStringLiteral("Client 1");
        form_->BuildLayout();
        form_->LoadLayout();
        form_->setGeometry(0, 0, 816, 638);
        form_->show();
        ASSERT_TRUE(waitUntil([&] { return form_->isVisible() && form_->width() == 816; }, 10s));
        form_->StartVideos();
        form_->FormResize(nullptr);
    }

    void rebuild(int type)
    {
        CurrentDisplayType = type;
        form_->ClearLayout();
        form_->BuildLayout();
        form_->LoadLayout();
        form_->StartVideos();
        form_->FormResize(nullptr);
    }

    QRect contentPanel() const
    {
        QWidget* panel = form_->Panels.value(1);
        return panel ? QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()) : QRect();
    }

    QImage grabPanel() const
    {
        const QRect r = contentPanel();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir dir_;
    QStringList errors_;
    std::unique_ptr<TfmDisplaySetup> form_;
};

// From the moment a layout with a video is built, the panel shows its own background until
// the first frame is drawn, and from then on only frames at the fitted size and place.
TEST_P(VideoLayoutRebuilt, ThePanelShowsItsBackgroundOrTheFittedVideoAndNothingElse)
{
    showPlayer();
    ASSERT_FALSE(HasFatalFailure());
    const RebuiltVideo& video = GetParam();
    // The content panel of type 3: the form less the banner and the column.
    const QSize panelSize(816 - 300, 638 - 80);
    const double k =
        std::min(double(panelSize.width()) / video.size.width(), double(panelSize.height()) / video.size.height());
    const QRect fitted(20, 20, std::min(panelSize.width(), int(std::rint(video.size.width() * k))) - 40,
                       std::min(panelSize.height(), int(std::rint(video.size.height() * k))) - 40);
    ASSERT_TRUE(
        waitUntil([&] { return form_->MediaPlayers.value(0) && form_->MediaPlayers[0]->FramesPresented() > 2; }, 15s));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(QStringLiteral("rebuild %1").arg(round).toStdString());
        rebuild(7);
        runEventsFor(300ms);
        rebuild(3);
        ASSERT_EQ(contentPanel().size(), panelSize);
        ASSERT_EQ(form_->MediaPlayers.size(), 1);

        // Every grab of the first half second, however many the machine allows.
        std::vector<PanelGrab> grabs;
        QElapsedTimer clock;
        clock.start();
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, form_.get(),
                         [&] { grabs.push_back(classify(grabPanel(), fitted)); });
        grabs.push_back(classify(grabPanel(), fitted));
        ticks.start(10);
        // At least a few grabs, also where the machine is too busy for one every 10 ms.
        ASSERT_TRUE(waitUntil([&] { return clock.elapsed() >= 500 && grabs.size() >= 5; }, 60s));
        ticks.stop();
        // Then until the video shows, so that the half second is not all background.
        ASSERT_TRUE(waitUntil(
            [&] {
                grabs.push_back(classify(grabPanel(), fitted));
                return grabs.back().shows == PanelShows::FittedVideo;
            },
            15s))
            << "the fitted video never showed: " << qPrintable(grabs.back().what);

        QStringList wrong;
        for (size_t i = 0; i < grabs.size(); ++i)
            if (grabs[i].shows == PanelShows::Other)
                wrong << QStringLiteral("grab %1: %2").arg(i).arg(grabs[i].what);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << grabs.size() << " grabs show something else:\n"
                                     << qPrintable(wrong.mid(0, 5).join(QLatin1Char('\n')));
    }
    EXPECT_TRUE(errors_.isEmpty()) << qPrintable(errors_.join(QLatin1Char('\n')));
}

INSTANTIATE_TEST_SUITE_P(Videos, VideoLayoutRebuilt,
                         ::testing::Values(RebuiltVideo{"AviWithItsSizeInTheHeader", "1.avi", false, QSize(320, 240)},
                                           RebuiltVideo{"AviWithItsSizeOnlyInTheFrames", "1.avi", true,
                                                        QSize(320, 240)},
                                           RebuiltVideo{"Mp4", "sample-h264.mp4", false, QSize(256, 144)}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
