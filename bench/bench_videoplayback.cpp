// Cost of full-screen video playback against GStreamer alone doing the same work.
//
// For each case, on an X server of its own (Xvfb at the case's screen size), it runs
//   1. the full-screen player: this program again, in its player role, showing a layout of
//      the case's display type whose video is the case's file, looped as the client loops it;
//   2. the same decode, colour conversion, scaling to the size the player shows the video at,
//      and X output by GStreamer alone:
//        gst-launch-1.0 filesrc ! <demuxer> ! <decoder> ! videoconvert ! videoscale !
//                       video/x-raw,width=W,height=H ! videoconvert ! ximagesink
//      (with an identity element before the sink that reports each frame it passes on).
// Each side is measured in steady state: after a warm-up from its first frame, CPU time
// (user + system, from /proc/<pid>/stat) over a window, frames presented in that window,
// and resident memory (VmRSS) at its end. The X server's own CPU in the window is shown too.
// The player also counts dropped frames: frames of a pass whose media time skips ahead.
//
//   bench_videoplayback [--case NAME]... [--warmup S] [--window S] [--soak S] [--media DIR]
//
// --soak S plays each full-HD case in the player alone for S seconds more and reports its
// drops. Cases: mjpeg-320x240 (the sample video), mpeg4-1080p, h264-1080p. The full-HD videos
// are made with ffmpeg in the media folder (default: $TMPDIR/plakatix-bench-media) the first
// time they are needed. Needs Xvfb, gst-launch-1.0 (gstreamer1.0-tools) and ffmpeg.
#include "application.h"
#include "dialogmainform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

constexpr double framesPerSecond = 25;

struct Case {
    QString name;
    QString file; // in the media folder
    int displayType;
    QSize screen;
    QSize shown; // where the player shows the video: its DisplayRect's size
    QString demuxer;
    QString decoder;
    QString make; // ffmpeg arguments that make the file
};

QList<Case> allCases()
{
    // The one-second sample, repeated: a pipeline of its own plays a file only once.
    const QString sample = QStringLiteral("-stream_loop 39 -i " PLAKATIX_SOURCE_DIR "/resources/media/1.avi -c copy");
    const QString testPicture = QStringLiteral("-f lavfi -i testsrc2=s=1920x1080:r=25:d=40 -an -pix_fmt yuv420p ");
    return {
        {QStringLiteral("mjpeg-320x240"), QStringLiteral("mjpeg-320x240.avi"), 3, QSize(1280, 800), QSize(920, 680),
         QStringLiteral("avidemux"), QStringLiteral("jpegdec"), sample},
        {QStringLiteral("mpeg4-1080p"), QStringLiteral("mpeg4-1080p.avi"), 1, QSize(1920, 1080), QSize(1880, 1040),
         QStringLiteral("avidemux"), QStringLiteral("avdec_mpeg4"),
         testPicture + QStringLiteral("-c:v mpeg4 -b:v 8M -g 50")},
        {QStringLiteral("h264-1080p"), QStringLiteral("h264-1080p.mp4"), 1, QSize(1920, 1080), QSize(1880, 1040),
         QStringLiteral("qtdemux"), QStringLiteral("avdec_h264"),
         testPicture + QStringLiteral("-c:v libx264 -preset veryfast -crf 23 -g 50 -movflags +faststart")},
    };
}

double now(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e9; }

// CPU seconds (user + system) of a process, from /proc/<pid>/stat.
std::optional<double> cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = f.readAll();
    // The command name may hold blanks; the fields after its closing parenthesis are fixed.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks; // utime, stime
}

qint64 residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    return -1;
}

// ---- the player role ----

// Shows the layout full screen the way the client does and prints, every 100 ms, the
// frames presented and dropped so far: "frames N drops D".
int runPlayer(const QString& video, int displayType, const QString& programFolder)
{
    const QString folder = programFolder + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("data"));
    Application::setExeName(folder + QStringLiteral("Client"));
    const QString name = QFileInfo(video).fileName();
    QFile::remove(folder + QStringLiteral("data/") + name);
    QFile::link(QFileInfo(video).absoluteFilePath(), folder + QStringLiteral("data/") + name);
    {
        QFile layout(folder + QStringLiteral("Client_dat.ini"));
        if (!layout.open(QIODevice::WriteOnly))
            return 1;
        layout.write("[DisplayParams_Client1_" + QByteArray::number(displayType)
                     + "]\r\nMediaPlayers_0_FileName=" + name.toUtf8() + "\r\n");
    }

    CurrentDisplayType = displayType;
    auto* form = new TfmDisplaySetup(nullptr);
    form->Mode = 1;
    form->ClientName = QStringLiteral("Client 1");
    form->BuildLayout();
    form->LoadLayout();
    form->MakeFullScreen();
    form->show();
    if (form->MediaPlayers.isEmpty() || !form->MediaPlayers[0]->IsOpen()) {
        std::fprintf(stderr, "the player did not open %s\n", qPrintable(video));
        return 1;
    }
    TMediaPlayer* player = form->MediaPlayers[0];
    const qint64 frameUs = qint64(1e6 / framesPerSecond);
    qint64 last = -1;
    long drops = 0;
    QObject::connect(player, &TMediaPlayer::framePresented, form, [&](qint64 mediaTime) {
        // A skip ahead inside a pass; a step back starts the next pass.
        if (last >= 0 && mediaTime > last)
            drops += (mediaTime - last + frameUs / 2) / frameUs - 1;
        last = mediaTime;
    });
    QTimer report;
    bool failureShown = false;
    QObject::connect(&report, &QTimer::timeout, form, [&] {
        if (!failureShown && player->Mode() == mpNotReady) {
            std::fprintf(stderr, "the player failed: %s\n", qPrintable(player->ErrorMessage()));
            failureShown = true;
        }
        std::printf("frames %d drops %ld rect %d,%d,%dx%d\n", player->FramesPresented(), drops,
                    player->DisplayRect().x(), player->DisplayRect().y(), player->DisplayRect().width(),
                    player->DisplayRect().height());
        std::fflush(stdout);
    });
    report.start(100);
    return QApplication::exec();
}

// ---- the measuring role ----

struct Sample {
    double at = 0;
    double cpu = 0;
    double xCpu = 0;
    long frames = 0;
    long drops = 0;
};

struct Result {
    bool ok = false;
    double cpuPercent = 0;
    double xCpuPercent = 0;
    double framesPerSecond = 0;
    long drops = 0;
    qint64 rssKb = 0;
    QString shownAt;
};

// Reads the counters a measured side prints; each side has its own way of printing them.
using Parser = std::function<void(const QByteArray& line, long& frames, long& drops, QString& extra)>;

Result measure(QProcess& side, qint64 xPid, const Parser& parse, double warmup, double window)
{
    Result result;
    QElapsedTimer clock;
    clock.start();
    long frames = 0;
    long drops = 0;
    QString extra;
    double firstFrameAt = -1;
    std::optional<Sample> start;
    QByteArray pending;
    if (!side.waitForStarted(10000))
        std::fprintf(stderr, "cannot start %s\n", qPrintable(side.program()));
    auto sample = [&]() -> std::optional<Sample> {
        const auto cpu = cpuSeconds(side.processId());
        const auto xCpu = cpuSeconds(xPid);
        if (!cpu || !xCpu)
            return std::nullopt;
        return Sample{now(clock), *cpu, *xCpu, frames, drops};
    };
    while (side.state() == QProcess::Running) {
        side.waitForReadyRead(20);
        pending += side.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            parse(pending.left(end), frames, drops, extra);
            pending.remove(0, end + 1);
        }
        if (firstFrameAt < 0 && frames > 0)
            firstFrameAt = now(clock);
        if (firstFrameAt < 0) {
            if (now(clock) > 30) {
                std::fprintf(stderr, "no frame within 30 s\n");
                break;
            }
            continue;
        }
        if (!start && now(clock) >= firstFrameAt + warmup)
            start = sample();
        if (start && now(clock) >= start->at + window) {
            const auto stop = sample();
            if (!stop)
                break;
            const double seconds = stop->at - start->at;
            result.ok = true;
            result.cpuPercent = 100 * (stop->cpu - start->cpu) / seconds;
            result.xCpuPercent = 100 * (stop->xCpu - start->xCpu) / seconds;
            result.framesPerSecond = double(stop->frames - start->frames) / seconds;
            result.drops = stop->drops - start->drops;
            result.rssKb = residentKb(side.processId());
            result.shownAt = extra;
            break;
        }
    }
    if (!result.ok)
        std::fprintf(stderr, "%s", side.readAllStandardError().constData());
    side.kill();
    side.waitForFinished(5000);
    return result;
}

void playerCounters(const QByteArray& line, long& frames, long& drops, QString& rect)
{
    const QList<QByteArray> f = line.split(' ');
    if (f.size() >= 6 && f[0] == "frames") {
        frames = f[1].toLong();
        drops = f[3].toLong();
        rect = QString::fromLatin1(f[5]);
    }
}

// The identity element before the sink reports each buffer it passes on (gst-launch -v).
void pipelineCounters(const QByteArray& line, long& frames, long&, QString&)
{
    if (line.contains("identity0: last-message = chain"))
        ++frames;
}

struct XServer {
    QProcess process;
    QString display;

    bool start(QSize screen)
    {
        for (int n = 90; n < 140; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            display = QStringLiteral(":%1").arg(n);
            process.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                                   QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                                                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!process.waitForStarted(5000))
                return false;
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 10000 && process.state() == QProcess::Running) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                    return true;
                QThread::msleep(50);
            }
            process.kill();
            process.waitForFinished();
        }
        return false;
    }

    ~XServer()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};

bool makeVideo(const Case& c, const QString& path)
{
    if (QFileInfo(path).size() > 0)
        return true;
    std::printf("making %s ...\n", qPrintable(path));
    std::fflush(stdout);
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y")};
    args += c.make.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    args += path + QStringLiteral(".part");
    // The container is named after the final file.
    args.insert(args.size() - 1, QStringLiteral("-f"));
    args.insert(args.size() - 1, path.endsWith(QLatin1String(".mp4")) ? QStringLiteral("mp4") : QStringLiteral("avi"));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        return false;
    return QFile::rename(path + QStringLiteral(".part"), path);
}

void printRow(const char* side, const Result& r)
{
    if (!r.ok) {
        std::printf("  %-10s failed\n", side);
        return;
    }
    std::printf("  %-10s CPU %6.1f %% of one core   frames/s %5.2f   dropped %3ld   resident %5lld MB   X server "
                "CPU %5.1f %%\n",
                side, r.cpuPercent, r.framesPerSecond, r.drops, r.rssKb / 1024, r.xCpuPercent);
}

int runBenchmark(const QStringList& args)
{
    double warmup = 5;
    double window = 15;
    double soak = 0;
    QString media = QDir::tempPath() + QStringLiteral("/plakatix-bench-media");
    QStringList chosen;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--warmup"))
            warmup = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--window"))
            window = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--soak"))
            soak = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--media"))
            media = args[i + 1];
        else if (args[i] == QLatin1String("--case"))
            chosen << args[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    QDir().mkpath(media);
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("warm-up %.0f s, window %.0f s; CPU in %% of one core, resident memory at the window's end\n", warmup,
                window);
    bool allOk = true;
    for (const Case& c : allCases()) {
        if (!chosen.isEmpty() && !chosen.contains(c.name))
            continue;
        const QString file = media + QLatin1Char('/') + c.file;
        if (!makeVideo(c, file)) {
            std::fprintf(stderr, "cannot make %s (is ffmpeg installed?)\n", qPrintable(file));
            return 1;
        }
        XServer x;
        if (!x.start(c.screen)) {
            std::fprintf(stderr, "cannot start Xvfb\n");
            return 1;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

        std::printf("%s: %s, display type %d, %dx%d screen, video shown at %dx%d\n", qPrintable(c.name),
                    qPrintable(QFileInfo(file).fileName()), c.displayType, c.screen.width(), c.screen.height(),
                    c.shown.width(), c.shown.height());
        std::fflush(stdout);

        QTemporaryDir programFolder; // the player's program folder with its layout file
        QProcess player;
        player.setProcessEnvironment(env);
        player.start(self, {QStringLiteral("--player"), file, QString::number(c.displayType), programFolder.path()});
        const Result own = measure(player, x.process.processId(), playerCounters, warmup, window);

        QProcess pipeline;
        pipeline.setProcessEnvironment(env);
        const QString launch =
            QStringLiteral(
                "-v filesrc location=%1 ! %2 ! %3 ! videoconvert ! videoscale ! video/x-raw,width=%4,height=%5 "
                "! videoconvert ! identity silent=false ! ximagesink")
                .arg(file, c.demuxer, c.decoder)
                .arg(c.shown.width())
                .arg(c.shown.height());
        pipeline.start(QStringLiteral("gst-launch-1.0"), launch.split(QLatin1Char(' ')));
        const Result gst = measure(pipeline, x.process.processId(), pipelineCounters, warmup, window);

        printRow("player", own);
        printRow("GStreamer", gst);
        if (own.ok && gst.ok) {
            std::printf("  player shows the video at %s; CPU ratio %.2f, resident difference %lld MB\n",
                        qPrintable(own.shownAt), own.cpuPercent / gst.cpuPercent, (own.rssKb - gst.rssKb) / 1024);
        }
        allOk = allOk && own.ok && gst.ok;

        if (soak > 0 && c.shown.width() > 1000) {
            QProcess longRun;
            longRun.setProcessEnvironment(env);
            longRun.start(self,
                          {QStringLiteral("--player"), file, QString::number(c.displayType), programFolder.path()});
            const Result s = measure(longRun, x.process.processId(), playerCounters, warmup, soak);
            std::printf("  soak, player alone for %.0f s: ", soak);
            if (s.ok)
                std::printf("%ld frames dropped, %.2f frames/s, CPU %.1f %%, resident %lld MB\n", s.drops,
                            s.framesPerSecond, s.cpuPercent, s.rssKb / 1024);
            else
                std::printf("failed\n");
            allOk = allOk && s.ok;
        }
        std::fflush(stdout);
    }
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && QByteArray(argv[1]) == "--player") {
        QApplication app(argc, argv);
        return runPlayer(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return runBenchmark(args);
}
