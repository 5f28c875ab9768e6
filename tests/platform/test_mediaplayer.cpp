#include "application.h"
#include "event_loop_wait.h"
#include "exception.h"
#include "mediaplayer.h"
#include "process_usage.h"
#include "qt_application.h"
#include "videopipeline.h"
#include "volume_cases.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <functional>
#include <vector>

namespace {

const QString sampleVideo = QStringLiteral(PLAKATIX_SOURCE_DIR "/resources/media/1.avi");
constexpr int sampleFrames = 25;    // one second at 25 frames per second
constexpr qint64 frameTime = 40000; // microseconds

bool anyMessageBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w))
            return true;
    return false;
}

// A pass runs from the start of the video towards its end. A loaded machine drops late
// frames, sometimes many, so a pass is judged by the media times it shows, not by how many:
// each a frame of the video, each later than the one before (no frame twice), beginning at
// the start and reaching the second half.
void expectCompletePass(const std::vector<qint64>& pass)
{
    ASSERT_FALSE(pass.empty());
    EXPECT_LE(pass.front(), 3 * frameTime) << "begins at the start";
    EXPECT_GE(pass.back(), (sampleFrames / 2) * frameTime) << "runs on towards the end";
    EXPECT_LE(pass.back(), (sampleFrames - 1) * frameTime);
    for (size_t i = 0; i < pass.size(); ++i) {
        EXPECT_EQ(pass[i] % frameTime, 0) << "frame " << i << " at " << pass[i];
        if (i > 0) {
            EXPECT_GT(pass[i], pass[i - 1]) << "no frame twice";
        }
    }
}

// The display panel: a plain green area, so that any video pixel stands out.
class PanelFixture : public ::testing::Test {
protected:
    static constexpr QRgb panelColour = 0xff00ff00;
    QWidget panel;
    TMediaPlayer player;
    std::vector<qint64> mediaTimes; // media time of each frame at the output

    void SetUp() override
    {
        panel.resize(400, 300);
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(panelColour));
        panel.setPalette(palette);
        panel.show();
        QObject::connect(&player, &TMediaPlayer::framePresented,
                         [this](qint64 mediaTime) { mediaTimes.push_back(mediaTime); });
    }

    QImage panelImage() { return panel.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    int nonPanelPixels()
    {
        const QImage image = panelImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) != panelColour;
        return count;
    }

    void openSample()
    {
        player.setFileName(sampleVideo);
        player.Open();
    }

    // Splits the frames at the output into passes where the media time goes back.
    std::vector<std::vector<qint64>> passes() const
    {
        std::vector<std::vector<qint64>> result;
        for (size_t i = 0; i < mediaTimes.size(); ++i) {
            if (i == 0 || mediaTimes[i] < mediaTimes[i - 1])
                result.emplace_back();
            result.back().push_back(mediaTimes[i]);
        }
        return result;
    }
};

// The layout form's way of looping: on each completion notice, when the device reports
// itself stopped without error, play again with a notice.
TEST_F(PanelFixture, OneSecondVideoLoopsThroughCompletionNoticesEachPassFromStartToEnd)
{
    int notices = 0;
    std::vector<TMPModes> modesAtNotice;
    player.setOnNotify([&](TMediaPlayer* sender) {
        ++notices;
        EXPECT_EQ(sender, &player);
        EXPECT_EQ(sender->NotifyValue(), nvSuccessful);
        const TMPModes mode = sender->Mode();
        modesAtNotice.push_back(mode);
        if ((mode == mpStopped || mode == mpOpen) && sender->Error() == 0) {
            sender->setNotify(true);
            sender->setWait(false);
            sender->Play();
        }
    });
    openSample();
    player.Play();
    EXPECT_EQ(player.SetAudioVolume(0), 0);
    EXPECT_EQ(player.Mode(), mpPlaying);

    // Three seconds of a one-second video; a slow machine gets more time to finish the
    // second pass, never a lower bar.
    runEventsFor(3s);
    waitUntil([&] { return notices >= 2; }, 10s);
    ASSERT_GE(notices, 2);
    for (TMPModes mode : modesAtNotice)
        EXPECT_EQ(mode, mpStopped);

    const auto seen = passes();
    ASSERT_GE(seen.size(), 3u) << "two completed passes and the start of a third";
    for (size_t p = 0; p + 1 < seen.size(); ++p) {
        SCOPED_TRACE("pass " + std::to_string(p));
        expectCompletePass(seen[p]);
    }
    EXPECT_EQ(player.FramesPresented(), int(mediaTimes.size()));
    EXPECT_FALSE(anyMessageBox());
}

TEST_F(PanelFixture, WithoutNotifyThePlayStopsRewoundAtTheEndAndRaisesNoNotice)
{
    int notices = 0;
    player.setOnNotify([&](TMediaPlayer*) { ++notices; });
    player.setNotify(false);
    openSample();
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return player.Mode() == mpStopped; }, 10s));
    runEventsFor(600ms); // nothing further may arrive
    EXPECT_EQ(notices, 0);
    ASSERT_FALSE(mediaTimes.empty());
    EXPECT_EQ(mediaTimes.back(), 0) << "rewound to the start, showing the first frame";
    expectCompletePass(passes().front());

    // Play after the end starts from the beginning again (the first frame is already
    // showing, so the next one to arrive is the second).
    const size_t shown = mediaTimes.size();
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return mediaTimes.size() >= shown + 4; }, 10s));
    // A loaded machine may drop a frame in between: the positions tell, not the count.
    EXPECT_GT(mediaTimes[shown], 0);
    EXPECT_LE(mediaTimes[shown], 3 * frameTime) << "from the start again";
    for (size_t i = 1; i < 4; ++i)
        EXPECT_GT(mediaTimes[shown + i], mediaTimes[shown + i - 1]);
}

TEST_F(PanelFixture, StopHoldsThePositionDropsTheNoticeAndPlayGoesOnFromThere)
{
    int notices = 0;
    player.setOnNotify([&](TMediaPlayer*) { ++notices; });
    openSample();
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return mediaTimes.size() >= 8; }, 10s));
    player.Stop();
    EXPECT_EQ(player.Mode(), mpStopped);
    EXPECT_EQ(player.Error(), 0);
    runEventsFor(300ms);
    const size_t framesAtStop = mediaTimes.size();
    const qint64 stoppedAt = mediaTimes.back();
    runEventsFor(1500ms); // longer than the rest of the video
    EXPECT_EQ(mediaTimes.size(), framesAtStop) << "no frame while stopped";
    EXPECT_EQ(notices, 0) << "the stopped play never completes";

    player.Play();
    ASSERT_TRUE(waitUntil([&] { return mediaTimes.size() >= framesAtStop + 3; }, 10s));
    EXPECT_GT(mediaTimes[framesAtStop], 0);
    EXPECT_GE(mediaTimes[framesAtStop], stoppedAt - frameTime) << "went on from the stop, not from the start";

    player.Rewind();
    player.Stop();
    EXPECT_EQ(player.Error(), 0);
}

// The end of the video posts its completion notice; a Stop that comes before the notice has
// run still drops it.
TEST_F(PanelFixture, StopRightAfterTheEndDropsTheNoticeAlreadyQueued)
{
    int notices = 0;
    player.setOnNotify([&](TMediaPlayer*) { ++notices; });
    openSample();
    auto* pipeline = player.findChild<VideoPipeline*>();
    ASSERT_NE(pipeline, nullptr);
    // Connected after the player's own handler: it runs once the notice is queued, before
    // the loop gets to it.
    bool stoppedAtTheEnd = false;
    QObject::connect(pipeline, &VideoPipeline::endOfStream, &player, [&] {
        EXPECT_EQ(player.Mode(), mpStopped) << "the player has taken the end";
        EXPECT_EQ(notices, 0) << "the notice is queued, not run";
        player.Stop();
        stoppedAtTheEnd = true;
    });
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return stoppedAtTheEnd; }, 10s));
    runEventsFor(500ms);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(player.Mode(), mpStopped);
    EXPECT_EQ(player.Error(), 0);
}

TEST_F(PanelFixture, VideoIsDrawnIntoItsDisplayRectangleOnly)
{
    player.setDisplay(&panel); // kept until the open
    openSample();
    player.setDisplayRect(QRect(20, 20, 200, 150));
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return mediaTimes.size() >= 5; }, 10s));
    player.Stop();
    runEventsFor(100ms);

    const QImage image = panelImage();
    EXPECT_NE(image.pixel(120, 95), panelColour) << "inside the rectangle";
    EXPECT_NE(image.pixel(21, 21), panelColour);
    EXPECT_NE(image.pixel(218, 168), panelColour);
    EXPECT_EQ(image.pixel(19, 19), panelColour) << "outside the rectangle";
    EXPECT_EQ(image.pixel(221, 100), panelColour);
    EXPECT_EQ(image.pixel(100, 171), panelColour);
    EXPECT_EQ(image.pixel(399, 299), panelColour);

    // A rectangle without width or height shows nothing and does not fail.
    for (const QRect& empty : {QRect(20, 20, 0, 100), QRect(20, 20, -40, -40), QRect(5, 5, 100, -1)}) {
        player.setDisplayRect(empty);
        runEventsFor(50ms);
        EXPECT_EQ(nonPanelPixels(), 0) << empty.width() << "x" << empty.height();
    }

    // Closing takes the video off the panel.
    player.setDisplayRect(QRect(0, 0, 400, 300));
    runEventsFor(50ms);
    EXPECT_GT(nonPanelPixels(), 0);
    player.Close();
    runEventsFor(50ms);
    EXPECT_EQ(nonPanelPixels(), 0);
}

TEST_F(PanelFixture, DisplayRectAsksForTheNaturalSizeAndReportsWhereTheVideoIs)
{
    // Not open: writing sends nothing, reading gives nothing.
    player.setDisplayRect(QRect(1, 1, 0, 0));
    EXPECT_EQ(player.DisplayRect(), QRect());

    openSample();
    EXPECT_EQ(player.DisplayRect(), QRect(0, 0, 320, 240)) << "natural size known on open";
    struct Case {
        QRect written;
        QRect read;
    };
    const Case cases[] = {
        {QRect(1, 1, 0, 0), QRect(1, 1, 320, 240)},         {QRect(20, 20, 684, 503), QRect(20, 20, 684, 503)},
        {QRect(20, 20, 260, 112), QRect(20, 20, 260, 112)}, {QRect(20, 20, -20, -30), QRect(20, 20, -20, -30)},
        {QRect(7, 9, 0, 0), QRect(7, 9, 320, 240)},
    };
    for (const Case& c : cases) {
        player.setDisplayRect(c.written);
        EXPECT_EQ(player.DisplayRect(), c.read)
            << c.written.x() << "," << c.written.y() << " " << c.written.width() << "x" << c.written.height();
    }

    // The rectangle belongs to the open device: after a close, nothing is reported.
    player.Close();
    EXPECT_EQ(player.DisplayRect(), QRect());
}

TEST_F(PanelFixture, DisplayGivenWhileOpenOrChangedMovesTheVideo)
{
    QWidget other;
    other.resize(400, 300);
    other.show();
    openSample();
    player.setDisplayRect(QRect(0, 0, 100, 100));
    player.setDisplay(&panel);
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return mediaTimes.size() >= 3; }, 10s));
    player.Stop();
    runEventsFor(50ms);
    EXPECT_GT(nonPanelPixels(), 0);

    player.setDisplay(&other);
    runEventsFor(50ms);
    EXPECT_EQ(nonPanelPixels(), 0) << "left the first panel";
    EXPECT_EQ(player.Display(), &other);
    EXPECT_FALSE(other.findChildren<QWidget*>().isEmpty());

    // A display freed while in use is forgotten, not used.
    delete other.findChildren<QWidget*>().front(); // the panel's children go with it
    player.setDisplay(nullptr);
    EXPECT_EQ(player.Display(), nullptr);
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return mediaTimes.size() >= 6; }, 10s));
}

struct BadFile {
    const char* name;
    QByteArray content; // empty name part: no file is written
    int error;
};

class UnopenableVideo : public PanelFixture, public ::testing::WithParamInterface<BadFile> {};

TEST_P(UnopenableVideo, OpenThrowsNamingTheFileLeavesThePlayerClosedAndThePanelDark)
{
    QTemporaryDir dir;
    const BadFile& bad = GetParam();
    const QString path = dir.filePath(QString::fromLatin1(bad.name));
    if (!bad.content.isNull()) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad.content);
    }
    player.setDisplay(&panel);
    player.setFileName(path);
    try {
        player.Open();
        FAIL() << "Open succeeded";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
    EXPECT_EQ(player.Error(), bad.error);
    EXPECT_FALSE(player.ErrorMessage().isEmpty());
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.Mode(), mpNotReady);
    EXPECT_NE(player.Error(), 0);
    EXPECT_EQ(player.DisplayRect(), QRect());
    EXPECT_THROW(player.Play(), Exception);
    runEventsFor(200ms);
    EXPECT_EQ(nonPanelPixels(), 0);
    EXPECT_EQ(player.FramesPresented(), 0);
    EXPECT_FALSE(anyMessageBox());
    player.Close(); // nothing to close
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnopenableVideo,
    ::testing::Values(BadFile{"missing.avi", QByteArray(), MediaError::FileNotFound},
                      BadFile{"folder.avi/", QByteArray(), MediaError::FileNotFound},
                      BadFile{"text.avi", QByteArray("this is no video at all\r\n"), MediaError::UnsupportedFile},
                      BadFile{"empty.avi", QByteArray(""), MediaError::UnsupportedFile}),
    [](const ::testing::TestParamInfo<BadFile>& info) {
        return std::string(QByteArray(info.param.name).replace('.', '_').replace('/', '_').constData());
    });

TEST_F(PanelFixture, OpenClosesFirstSoAFailedReopenLeavesThePlayerClosed)
{
    openSample();
    player.setDisplay(&panel);
    player.setDisplayRect(QRect(0, 0, 400, 300));
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return mediaTimes.size() >= 3; }, 10s));

    // Opening the open player again starts the file afresh from its first frame.
    player.Open();
    EXPECT_EQ(player.Mode(), mpStopped);
    const size_t before = mediaTimes.size();
    player.setDisplayRect(QRect(0, 0, 400, 300));
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return mediaTimes.size() >= before + 3; }, 10s));
    EXPECT_EQ(mediaTimes[before], 0);

    // A file that cannot be opened leaves nothing of the previous one running or shown.
    player.setFileName(QStringLiteral("/nonexistent/2.avi"));
    EXPECT_THROW(player.Open(), Exception);
    EXPECT_FALSE(player.IsOpen());
    const size_t afterFailure = mediaTimes.size();
    runEventsFor(500ms);
    EXPECT_EQ(mediaTimes.size(), afterFailure);
    EXPECT_EQ(nonPanelPixels(), 0);
}

TEST_F(PanelFixture, AnErrorEscapingTheNoticeHandlerReachesTheDefaultErrorHandler)
{
    QStringList shown;
    Application::setErrorSink([&](const QString& message) { shown << message; });
    player.setOnNotify([](TMediaPlayer*) { throw Exception(QStringLiteral("handler failed")); });
    openSample();
    player.Play();
    const bool handled = waitUntil([&] { return !shown.isEmpty(); }, 10s);
    Application::setErrorSink({});
    ASSERT_TRUE(handled);
    EXPECT_EQ(shown, QStringList{QStringLiteral("handler failed")});
    EXPECT_EQ(player.Mode(), mpStopped);
}

TEST_F(PanelFixture, EmptyFileNameDoesNotOpen)
{
    EXPECT_THROW(player.Open(), Exception);
    EXPECT_EQ(player.Error(), MediaError::FileNotFound);
    EXPECT_FALSE(player.IsOpen());
}

// Files whose headers open but whose video cannot be played.
class UnplayableVideo : public PanelFixture {
protected:
    QTemporaryDir dir;
    int notices = 0;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    static QByteArray sampleBytes()
    {
        QFile sample(sampleVideo);
        return sample.open(QIODevice::ReadOnly) ? sample.readAll() : QByteArray();
    }

    // Opens and plays as the layout form does, looping on every notice.
    void start(const QString& path)
    {
        player.setOnNotify([this](TMediaPlayer* sender) {
            ++notices;
            if (sender->Mode() == mpStopped && sender->Error() == 0)
                sender->Play();
        });
        player.setDisplay(&panel);
        player.setFileName(path);
        player.Open(); // the headers are readable; the device fails once it plays
        player.setDisplayRect(QRect(0, 0, 400, 300));
        try {
            player.Play();
        } catch (const Exception&) {
        }
    }

    void expectDarkAndSilent()
    {
        EXPECT_EQ(player.FramesPresented(), 0);
        EXPECT_EQ(notices, 0) << "a video that never played must not complete or restart";
        EXPECT_EQ(nonPanelPixels(), 0);
        EXPECT_FALSE(anyMessageBox());
    }
};

TEST_F(UnplayableVideo, AStreamNoDecoderKnowsReportsTheFailureAndStaysDark)
{
    QByteArray bytes = sampleBytes();
    ASSERT_EQ(bytes.count("MJPG"), 2) << "codec of the stream header and of the stream format";
    bytes.replace("MJPG", "QQQQ");
    start(write(QStringLiteral("unknown-codec.avi"), bytes));

    ASSERT_TRUE(waitUntil([&] { return player.Mode() == mpNotReady; }, 20s));
    EXPECT_EQ(player.Error(), MediaError::UnsupportedFile);
    EXPECT_FALSE(player.ErrorMessage().isEmpty());
    EXPECT_THROW(player.Play(), Exception);
    EXPECT_EQ(player.DisplayRect(), QRect()) << "no video is shown";
    EXPECT_EQ(player.SetAudioVolume(0), 0) << "the device is still open";
    runEventsFor(500ms);
    expectDarkAndSilent();

    // The player is not stuck: closed and opened on a good file, it plays.
    player.Close();
    player.setFileName(sampleVideo);
    player.Open();
    player.Play();
    EXPECT_TRUE(waitUntil([&] { return player.FramesPresented() >= 3; }, 10s));
}

TEST_F(UnplayableVideo, GarbageBehindGoodHeadersShowsNothing)
{
    QByteArray bytes = sampleBytes().left(600);
    for (int i = 0; i < 20000; ++i)
        bytes.append(char((i * 7919) & 0xff));
    start(write(QStringLiteral("damaged.avi"), bytes));
    // Whether the framework reports this file as failed, and when, is its own affair;
    // what shows is fixed: nothing.
    runEventsFor(2500ms);
    expectDarkAndSilent();
    if (player.Mode() == mpNotReady) {
        EXPECT_NE(player.Error(), 0);
    }
}

TEST(MediaPlayerClosed, CommandsOfAClosedPlayer)
{
    TMediaPlayer player;
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.Mode(), mpNotReady);
    EXPECT_EQ(player.Error(), MediaError::DeviceNotOpen);

    // Close of a player that is not open does nothing and reports nothing.
    EXPECT_NO_THROW(player.Close());

    for (auto command : {&TMediaPlayer::Play, &TMediaPlayer::Stop, &TMediaPlayer::Rewind}) {
        EXPECT_THROW((player.*command)(), Exception);
        EXPECT_EQ(player.Error(), MediaError::DeviceNotOpen);
    }

    // The file name is a plain value.
    player.setFileName(QStringLiteral("/nowhere/1.avi"));
    EXPECT_EQ(player.FileName(), QStringLiteral("/nowhere/1.avi"));
    EXPECT_FALSE(player.IsOpen());
    EXPECT_TRUE(player.Notify()) << "a first Play notifies without being asked";
}

TEST(MediaPlayerVolume, ReturnsACodeAndRaisesNothing)
{
    for (const VolumeCase& c : VolumeCases) {
        if (c.player == VolumePlayer::None)
            continue; // the player's own command always has its player
        SCOPED_TRACE(c.name);
        const auto player = VolumeCasePlayer(c.player, sampleVideo);
        const int errorBefore = player->Error();
        int result = -12345;
        EXPECT_NO_THROW(result = player->SetAudioVolume(c.volume));
        EXPECT_EQ(result == 0, c.succeeds) << "gave " << result;
        EXPECT_EQ(player->Error(), errorBefore) << "the player's own error code is left alone";
        // A level is taken only when the call succeeds.
        EXPECT_EQ(player->AudioVolume(), c.succeeds ? c.volume : -1);
    }
}

TEST(MediaPlayerVolume, AReopenedDeviceHasNoLevelSetUntilItIsSetAgain)
{
    TMediaPlayer player;
    player.setFileName(sampleVideo);
    player.Open();
    ASSERT_EQ(player.SetAudioVolume(0), 0);
    EXPECT_EQ(player.AudioVolume(), 0);
    player.Close();
    EXPECT_EQ(player.AudioVolume(), -1);
    player.Open();
    EXPECT_EQ(player.AudioVolume(), -1);
}

TEST(MediaPlayerOwnership, TheOwnerFreesAnOpenPlayingPlayer)
{
    auto* owner = new QObject;
    QPointer<TMediaPlayer> player = new TMediaPlayer(owner);
    int frames = 0;
    QObject context;
    QObject::connect(player, &TMediaPlayer::framePresented, &context, [&] { ++frames; });
    player->setOnNotify([&](TMediaPlayer*) { ADD_FAILURE() << "notice from a freed player"; });
    player->setFileName(sampleVideo);
    player->Open();
    player->Play();
    ASSERT_TRUE(waitUntil([&] { return frames >= 20; }, 10s)); // close to the end
    delete owner;
    EXPECT_TRUE(player.isNull());
    const int framesAtDelete = frames;
    runEventsFor(1s); // past the end of the video
    EXPECT_EQ(frames, framesAtDelete);
}

TEST(MediaPlayerOwnership, AClosedPipelineIsFreedWithTheApplicationWhenNoLoopTurnsAgain)
{
    // A program may end right after closing its video, with no further turn of its event
    // loop; the ended pipeline must still go with the application object, never be left
    // running while the program's libraries are unloaded.
    const auto pipelines = [] { return QCoreApplication::instance()->findChildren<VideoPipeline*>().size(); };
    const qsizetype before = pipelines();
    {
        TMediaPlayer player;
        player.setFileName(sampleVideo);
        player.Open();
        player.Play();
        ASSERT_TRUE(waitUntil([&] { return player.FramesPresented() > 0; }, 10s));
        player.Close();
        EXPECT_EQ(pipelines(), before + 1);
        player.Open();
        player.Play();
    } // freed while open
    EXPECT_EQ(pipelines(), before + 2);
    // Once the loop turns, both are ended and freed.
    EXPECT_TRUE(waitUntil([&] { return pipelines() == before; }, 5s));
}

TEST(MediaPlayerRebuilds, APlayerRebuiltHundredsOfTimesLeavesNothingBehind)
{
    QWidget panel;
    panel.resize(320, 240);
    panel.show();
    // A layout's rebuild: a new player opened and playing in the panel, then stopped, closed
    // and freed, with the loop turning in between as the client's display timer lets it.
    auto rebuild = [&] {
        auto player = std::make_unique<TMediaPlayer>();
        player->setDisplay(&panel);
        player->setFileName(sampleVideo);
        player->Open();
        player->Play();
        const bool shown = waitUntil([&] { return player->FramesPresented() > 0; }, 10s);
        player->Stop();
        player->Close();
        player.reset();
        QCoreApplication::processEvents();
        return shown;
    };
    // The first pipelines start the framework's own lasting threads and connections.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(rebuild());
    const ProcessUsage::Snapshot before;
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(rebuild()) << "rebuild " << i;
    // A pipeline left behind holds its bus's descriptors and its decoded frames: hundreds of
    // them are far above what the allocator's own swings come to.
    ProcessUsage::ExpectNoMoreThan(before);
}

// Each frame is scaled once and converted to 32-bit RGB once, the conversion where it touches
// fewer pixels: a video shown larger than it is decoded is converted at its own size and then
// scaled as 32-bit RGB; one shown smaller, or at its own size, is scaled in the decoder's own
// format. The order is settled with the first frame, and the frames keep the size asked for.
struct ScaleOrder {
    const char* name;
    QSize shown; // the sample is 320 x 240
    bool convertedFirst;
};

void PrintTo(const ScaleOrder& order, std::ostream* out) { *out << order.name; }

class VideoScaleOrder : public ::testing::TestWithParam<ScaleOrder> {};

TEST_P(VideoScaleOrder, TheScaleTakesRgbExactlyWhenTheVideoIsBlownUpAndGivesTheSizeAsked)
{
    const ScaleOrder& order = GetParam();
    QWidget panel;
    panel.resize(700, 520);
    panel.show();
    TMediaPlayer player;
    player.setNotify(false);
    player.setDisplay(&panel);
    player.setFileName(sampleVideo);
    player.Open();
    // As the layout fits a video: its rectangle is set once the player is open.
    player.setDisplayRect(QRect(QPoint(10, 10), order.shown));
    auto* pipeline = player.findChild<VideoPipeline*>();
    ASSERT_NE(pipeline, nullptr);
    std::vector<QSize> frames;
    QObject::connect(pipeline, &VideoPipeline::frameReady, &player,
                     [&](const QImage& frame, qint64) { frames.push_back(frame.size()); });
    player.Play();
    // One pass, after which the player waits at the first frame again.
    ASSERT_TRUE(waitUntil([&] { return player.Mode() == mpStopped; }, 20s));
    runEventsFor(100ms);

    const VideoPipeline::Format in = pipeline->ScaleInput();
    const VideoPipeline::Format out = pipeline->ScaleOutput();
    EXPECT_EQ(in.size, QSize(320, 240)) << "the scale takes the frames at the decoded size";
    EXPECT_EQ(in.pixels == QLatin1String("BGRx"), order.convertedFirst) << "into the scale: " << qPrintable(in.pixels);
    EXPECT_EQ(out.size, order.shown) << "out of the scale, after the first frame";
    ASSERT_GE(frames.size(), 10u);
    EXPECT_EQ(frames.back(), order.shown) << "the frames handed over";

    // The scale sits between the filter of the colour order and the filter of the size. The
    // scale passes the pixel format through, so a format filter behind it would settle the
    // same formats here, but would leave the conversion to a scale that can also convert.
    const QStringList chain = pipeline->Chain();
    const qsizetype at = chain.indexOf(QStringLiteral("videoscale"));
    ASSERT_GT(at, 0) << qPrintable(chain.join(QStringLiteral(" ! ")));
    ASSERT_LT(at + 1, chain.size());
    const QString before = chain[at - 1];
    const QString after = chain[at + 1];
    EXPECT_TRUE(before.startsWith(QLatin1String("capsfilter"))) << qPrintable(chain.join(QStringLiteral(" ! ")));
    EXPECT_EQ(before.contains(QLatin1String("format=(string)BGRx")), order.convertedFirst) << qPrintable(before);
    EXPECT_FALSE(before.contains(QLatin1String("width"))) << qPrintable(before);
    EXPECT_TRUE(after.startsWith(QLatin1String("capsfilter"))) << qPrintable(chain.join(QStringLiteral(" ! ")));
    EXPECT_TRUE(after.contains(QStringLiteral("width=(int)%1").arg(order.shown.width()))
                && after.contains(QStringLiteral("height=(int)%1").arg(order.shown.height())))
        << qPrintable(after);
    EXPECT_FALSE(after.contains(QLatin1String("format"))) << qPrintable(after);
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoScaleOrder,
                         ::testing::Values(ScaleOrder{"BlownUp", QSize(640, 480), true},
                                           ScaleOrder{"BlownUpToAnotherShape", QSize(400, 200), true},
                                           ScaleOrder{"OneColumnWider", QSize(321, 240), true},
                                           ScaleOrder{"AtItsOwnSize", QSize(320, 240), false},
                                           ScaleOrder{"CutDown", QSize(200, 150), false},
                                           ScaleOrder{"TallerButFewerPixels", QSize(150, 290), false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
