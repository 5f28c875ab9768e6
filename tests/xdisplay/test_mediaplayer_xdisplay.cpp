// The video player on an X display, where the pipeline draws into a native window in the
// panel itself: what shows on the screen, the frames counted, and panels that go away while
// the pipeline draws into them.
#include "event_loop_wait.h"
#include "mediaplayer.h"
#include "qt_application.h"
#include "sample_media.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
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

} // namespace
