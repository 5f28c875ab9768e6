// Cost of full-screen video playback against GStreamer alone doing the same work.
//
// For each case, on an X server of its own (Xvfb at the case's screen size), it runs
//   1. the full-screen player: this program again, in its player role, showing a layout of
//      the case's display type whose video is the case's file, looped as the client loops it;
//   2. the same decode, colour conversion, scaling to the size the player shows the video at,
//      and X output by GStreamer alone, in each of the two orders a plain pipeline can take:
//        filesrc ! <demuxer> ! <decoder> ! videoconvert ! videoscale ! video/x-raw,width=W,height=H ! ximagesink
//        filesrc ! <demuxer> ! <decoder> ! videoscale ! video/x-raw,width=W,height=H ! videoconvert ! ximagesink
//      each run by this program again, in its pipeline role, which counts the frames at the
//      sink's input with a pad probe (nothing that costs per frame is added to the pipeline).
// The player's cost is compared with the cheaper of the two orders.
// Each side is measured in steady state: after a warm-up from its first frame, CPU time
// (user + system, from /proc/<pid>/stat) over a window, frames presented in that window,
// and resident memory (VmRSS) at its end. The X server's own CPU in the window is shown too.
// Every side counts dropped frames the same way: frames of a pass whose media time skips ahead.
//
//   bench_videoplayback [--case NAME]... [--warmup S] [--window S] [--soak S] [--media DIR]
//
// --soak S plays each full-HD case in the player alone for S seconds more and reports its
// drops. Cases: mjpeg-320x240 (the sample video, blown up), mpeg4-1080p and h264-1080p (cut
// down). The full-HD videos are made with ffmpeg in the media folder (default:
// $TMPDIR/plakatix-bench-media) the first time they are needed. Needs Xvfb and ffmpeg.
#include "application.h"
#include "dialogmainform.h"

#include <gst/gst.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

constexpr double framesPerSecond = 25;

struct Case {
    QString name;
    QString file; // in the media folder
    int displayType;
    QSize screen;
    QSize shown; // the panel the player fits the video into; the reference takes the size it shows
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
        {QStringLiteral("mjpeg-320x240"), QStringLiteral("mjpeg-320x240.avi"), 1, QSize(1920, 1080), QSize(1880, 1040),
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

// Counts the frames of a pass as they reach the output, and the frames a pass skipped: a
// media time that skips ahead dropped the frames between; a step back starts the next pass.
class FrameCount {
public:
    void presented(qint64 mediaTimeUs)
    {
        const qint64 frameUs = qint64(1e6 / framesPerSecond);
        if (last_ >= 0 && mediaTimeUs > last_)
            drops_ += (mediaTimeUs - last_ + frameUs / 2) / frameUs - 1;
        last_ = mediaTimeUs;
        ++frames_;
    }
    // The line the measuring role reads: "frames N drops D rect R".
    void print(long frames, const QString& rect) const
    {
        std::printf("frames %ld drops %ld rect %s\n", frames, long(drops_), qPrintable(rect));
        std::fflush(stdout);
    }
    long frames() const { return frames_; }

private:
    qint64 last_ = -1;
    std::atomic<long> frames_ = 0;
    std::atomic<long> drops_ = 0;
};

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
    FrameCount count;
    QObject::connect(player, &TMediaPlayer::framePresented, form,
                     [&](qint64 mediaTime) { count.presented(mediaTime); });
    QTimer report;
    bool failureShown = false;
    QObject::connect(&report, &QTimer::timeout, form, [&] {
        if (!failureShown && player->Mode() == mpNotReady) {
            std::fprintf(stderr, "the player failed: %s\n", qPrintable(player->ErrorMessage()));
            failureShown = true;
        }
        const QRect rect = player->DisplayRect();
        count.print(player->FramesPresented(),
                    QStringLiteral("%1,%2,%3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()));
    });
    report.start(100);
    return QApplication::exec();
}

// ---- the plain pipeline role ----

// Runs a gst-launch description whose sink is named "out", looping the file, and prints the
// same counters as the player every 100 ms. Frames are counted by a probe on the sink's input.
int runPipeline(const QString& description)
{
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline || error) {
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(description), error ? error->message : "?");
        return 1;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    if (!sink) {
        std::fprintf(stderr, "no element named out in %s\n", qPrintable(description));
        return 1;
    }
    FrameCount count;
    GstPad* input = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        input, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            qint64 startUs = -1;
            if (GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
                const GstSegment* segment = nullptr;
                gst_event_parse_segment(event, &segment);
                const guint64 t = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
                startUs = GST_CLOCK_TIME_IS_VALID(t) ? qint64(t / 1000) : -1;
                gst_event_unref(event);
            }
            static_cast<FrameCount*>(data)->presented(startUs);
            return GST_PAD_PROBE_OK;
        },
        &count, nullptr);
    gst_object_unref(input);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    for (;;) {
        GstMessage* message =
            gst_bus_timed_pop_filtered(bus, 100 * GST_MSECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            std::fprintf(stderr, "the pipeline failed\n");
            gst_message_unref(message);
            return 1;
        }
        if (message) { // the end: from the start again, as the player loops
            gst_message_unref(message);
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
        }
        count.print(count.frames(), QStringLiteral("plain"));
    }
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

// The counters that both roles print.
void counters(const QByteArray& line, long& frames, long& drops, QString& rect)
{
    const QList<QByteArray> f = line.split(' ');
    if (f.size() >= 6 && f[0] == "frames") {
        frames = f[1].toLong();
        drops = f[3].toLong();
        rect = QString::fromLatin1(f[5]);
    }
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
        std::printf("  %-16s failed\n", side);
        return;
    }
    std::printf("  %-16s CPU %6.1f %% of one core   frames/s %5.2f   dropped %3ld   resident %5lld MB   X server "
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

        std::printf("%s: %s, display type %d, %dx%d screen, video fitted into %dx%d\n", qPrintable(c.name),
                    qPrintable(QFileInfo(file).fileName()), c.displayType, c.screen.width(), c.screen.height(),
                    c.shown.width(), c.shown.height());
        std::fflush(stdout);

        QTemporaryDir programFolder; // the player's program folder with its layout file
        QProcess player;
        player.setProcessEnvironment(env);
        player.start(self, {QStringLiteral("--player"), file, QString::number(c.displayType), programFolder.path()});
        const Result own = measure(player, x.process.processId(), counters, warmup, window);

        // The two orders a plain pipeline can take: the colour conversion before the scale, at
        // the video's own size, or after it, at the size shown.
        // At the size the player showed the video at (it keeps the video's proportions).
        QSize shown = c.shown;
        if (const QStringList wh = own.shownAt.section(QLatin1Char(','), 2).split(QLatin1Char('x'));
            wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
            shown = QSize(wh[0].toInt(), wh[1].toInt());
        const QString size =
            QStringLiteral("videoscale ! video/x-raw,width=%1,height=%2").arg(shown.width()).arg(shown.height());
        const QString head = QStringLiteral("filesrc location=%1 ! %2 ! %3 ! ").arg(file, c.demuxer, c.decoder);
        const struct {
            const char* name;
            QString chain;
        } orders[] = {
            {"convert, scale", QStringLiteral("videoconvert ! ") + size},
            {"scale, convert", size + QStringLiteral(" ! videoconvert")},
        };
        printRow("player", own);
        std::optional<Result> cheapest;
        for (const auto& order : orders) {
            QProcess pipeline;
            pipeline.setProcessEnvironment(env);
            pipeline.start(
                self, {QStringLiteral("--pipeline"), head + order.chain + QStringLiteral(" ! ximagesink name=out")});
            const Result gst = measure(pipeline, x.process.processId(), counters, warmup, window);
            printRow(order.name, gst);
            if (gst.ok && own.ok)
                std::printf("  %-16s player/plain CPU ratio %.2f\n", "", own.cpuPercent / gst.cpuPercent);
            if (gst.ok && (!cheapest || gst.cpuPercent < cheapest->cpuPercent))
                cheapest = gst;
            allOk = allOk && gst.ok;
        }
        if (own.ok && cheapest) {
            std::printf("  player shows the video at %s; CPU ratio to the cheaper plain order %.2f, resident "
                        "difference %lld MB\n",
                        qPrintable(own.shownAt), own.cpuPercent / cheapest->cpuPercent,
                        (own.rssKb - cheapest->rssKb) / 1024);
        }
        allOk = allOk && own.ok;

        if (soak > 0 && c.shown.width() > 1000) {
            QProcess longRun;
            longRun.setProcessEnvironment(env);
            longRun.start(self,
                          {QStringLiteral("--player"), file, QString::number(c.displayType), programFolder.path()});
            const Result s = measure(longRun, x.process.processId(), counters, warmup, soak);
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
    if (argc >= 3 && QByteArray(argv[1]) == "--pipeline")
        return runPipeline(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return runBenchmark(args);
}
