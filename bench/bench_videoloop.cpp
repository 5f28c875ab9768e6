// Loop gap of a video played endlessly the way the layout form loops it: on each
// completion notice the player is started again. Measured at the video output: the time
// from the last frame of one pass to the first frame of the next.
//
//   bench_videoloop [passes] [video file]     (default: 10 passes of the sample video)
//
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.
#include "mediaplayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

static void report(const char* what, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::printf("%s, ms:", what);
    for (double v : ms)
        std::printf(" %.1f", v);
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::printf("\n  median %.1f, worst %.1f, best %.1f (%zu passes)\n", median, ms.back(), ms.front(), n);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const QString file =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(PLAKATIX_SOURCE_DIR "/resources/media/1.avi");

    QWidget panel;
    panel.resize(640, 480);
    panel.show();

    TMediaPlayer player;
    player.setDisplay(&panel);

    QElapsedTimer clock;
    clock.start();
    qint64 lastFrameAt = -1;
    qint64 lastMediaTime = -1;
    qint64 passStartedAt = -1; // output time of the last pass's final frame, until the next has two
    int framesThisPass = 0;
    int completed = 0;
    std::vector<double> gaps;       // last frame of a pass to the first frame of the next
    std::vector<double> motionGaps; // last frame of a pass to the second frame of the next
    std::vector<int> framesPerPass;

    // A pass begins where the media time of the frames goes back.
    QObject::connect(&player, &TMediaPlayer::framePresented, [&](qint64 mediaTime) {
        const qint64 now = clock.nsecsElapsed();
        if (lastFrameAt >= 0 && mediaTime < lastMediaTime) {
            gaps.push_back(double(now - lastFrameAt) / 1e6);
            passStartedAt = lastFrameAt;
            framesPerPass.push_back(framesThisPass);
            framesThisPass = 0;
        } else if (passStartedAt >= 0 && framesThisPass == 1) {
            motionGaps.push_back(double(now - passStartedAt) / 1e6);
            passStartedAt = -1;
        }
        ++framesThisPass;
        lastFrameAt = now;
        lastMediaTime = mediaTime;
    });
    player.setOnNotify([&](TMediaPlayer* sender) {
        if (++completed >= passes) {
            app.quit();
            return;
        }
        if ((sender->Mode() == mpStopped || sender->Mode() == mpOpen) && sender->Error() == 0) {
            sender->setNotify(true);
            sender->setWait(false);
            sender->Play();
        }
    });

    try {
        player.setFileName(file);
        player.Open();
        player.setDisplayRect(QRect(20, 20, 600, 440));
        player.Play();
        player.SetAudioVolume(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot play %s: %s\n", qPrintable(file), e.what());
        return 1;
    }
    QTimer::singleShot((passes + 10) * 5000, &app, [&] {
        std::fprintf(stderr, "timed out after %d passes\n", completed);
        app.exit(2);
    });
    // A video the device cannot play ends the run at once.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (player.Mode() == mpNotReady) {
            std::fprintf(stderr, "cannot play %s: %s\n", qPrintable(file), qPrintable(player.ErrorMessage()));
            app.exit(1);
        }
    });
    watch.start(200);
    const int rc = app.exec();
    if (gaps.empty()) {
        std::fprintf(stderr, "no loop gap measured\n");
        return rc ? rc : 1;
    }

    std::printf("video: %s\n", qPrintable(file));
    std::printf("passes: %d, frames at the output: %d\n", completed, player.FramesPresented());
    std::printf("frames of each complete pass:");
    for (int n : framesPerPass)
        std::printf(" %d", n);
    std::printf("\n");
    report("loop gap, last frame of a pass to the first frame of the next", gaps);
    report("last frame of a pass to the second frame of the next", motionGaps);
    return rc;
}
