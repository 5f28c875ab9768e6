// The natural size of videos in every container the player opens: some declare it where
// Open reads it (AVI headers), the others only show it with their first frame.
#include "event_loop_wait.h"
#include "mediaplayer.h"
#include "qt_application.h"
#include "sample_media.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <vector>

namespace {

struct Container {
    const char* name;
    QSize size;
    bool declared; // Open finds the size in the file's header
};

class NaturalSize : public ::testing::TestWithParam<Container> {
protected:
    QTemporaryDir dir;

    QString file()
    {
        const Container& c = GetParam();
        if (QByteArray(c.name) != "no-size.avi")
            return sampleMediaPath(QString::fromLatin1(c.name));
        const QString path = dir.filePath(QStringLiteral("no-size.avi"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        const QByteArray bytes = aviWithoutFrameSize();
        EXPECT_FALSE(bytes.isEmpty());
        out.write(bytes);
        return path;
    }
};

TEST_P(NaturalSize, IsKnownOnOpenOrAnnouncedBeforeTheFirstFrameIsShown)
{
    const Container& c = GetParam();
    QWidget panel;
    panel.resize(640, 480);
    panel.show();
    TMediaPlayer player;
    player.setDisplay(&panel);
    std::vector<QSize> announced;
    int framesAtAnnouncement = -1;
    QRect rectAtFirstFrame;
    QObject::connect(&player, &TMediaPlayer::naturalSizeKnown, &panel, [&](QSize size) {
        announced.push_back(size);
        framesAtAnnouncement = player.FramesPresented();
        // A receiver fitting the video the way the layout form does.
        player.setDisplayRect(QRect(20, 20, size.width() * 2, size.height() * 2));
    });
    QObject::connect(&player, &TMediaPlayer::framePresented, &panel, [&] {
        if (rectAtFirstFrame.isNull())
            rectAtFirstFrame = player.DisplayRect();
    });

    player.setFileName(file());
    player.Open();
    player.setDisplayRect(QRect(1, 1, 0, 0));
    if (c.declared)
        EXPECT_EQ(player.DisplayRect(), QRect(QPoint(1, 1), c.size));
    else
        EXPECT_EQ(player.DisplayRect().size(), QSize(0, 0)) << "not known before the media shows it";
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return player.FramesPresented() >= 10; }, 15s));

    if (c.declared) {
        EXPECT_TRUE(announced.empty()) << "nothing new to announce";
        EXPECT_EQ(rectAtFirstFrame, QRect(QPoint(1, 1), c.size));
    } else {
        ASSERT_EQ(announced.size(), 1u) << "announced once";
        EXPECT_EQ(announced[0], c.size);
        EXPECT_EQ(framesAtAnnouncement, 0) << "before the first frame";
        EXPECT_EQ(rectAtFirstFrame, QRect(20, 20, c.size.width() * 2, c.size.height() * 2))
            << "the first frame already shows where the receiver put it";
    }
    // Asking for the natural size now gives the video's own size wherever it is put.
    player.setDisplayRect(QRect(7, 9, 0, 0));
    EXPECT_EQ(player.DisplayRect(), QRect(QPoint(7, 9), c.size));

    // Reopened, the size is found again.
    announced.clear();
    player.Open();
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return player.FramesPresented() >= 15; }, 15s));
    EXPECT_EQ(announced.size(), c.declared ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Containers, NaturalSize,
                         ::testing::Values(Container{"1.avi", QSize(320, 240), true},
                                           Container{"no-size.avi", QSize(320, 240), false},
                                           Container{"sample-h264.mp4", QSize(256, 144), false},
                                           Container{"sample-mpeg4.mkv", QSize(200, 150), false}),
                         [](const ::testing::TestParamInfo<Container>& info) {
                             return QByteArray(info.param.name).replace('.', '_').replace('-', '_').toStdString();
                         });

} // namespace
