// In-place rebuild of an open full-screen player, as the client does it when a new
// layout or display type arrives: ClearLayout, BuildLayout, LoadLayout, StartVideos and
// a resize pass without sender.
//
//   bench_rebuild [rebuilds per type] [rebuilds for the memory check]
//                 (defaults: 30 per type for types 1..8; 1000 for memory)
//
// Prints the median and worst time per type, and the resident memory after 100 and
// after the last of the memory rebuilds (types 1..8 in turn). Runs on any Qt platform;
// QT_QPA_PLATFORM=offscreen needs no display.
#include "application.h"
#include "cp1251.h"
#include "dialogmainform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

long residentKiB()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    long size = 0, resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
}

double rebuild(TfmDisplaySetup& form, int type)
{
    CurrentDisplayType = type;
    QElapsedTimer clock;
    clock.start();
    form.ClearLayout();
    form.BuildLayout();
    form.LoadLayout();
    form.StartVideos();
    form.FormResize(nullptr);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int perType = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int memoryRuns = argc > 2 ? std::max(100, atoi(argv[2])) : 1000;

    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir(folder).mkdir(QStringLiteral("data"));
    const QString media = QStringLiteral(PLAKATIX_SOURCE_DIR "/resources/media/");
    QFile::copy(media + QStringLiteral("1.avi"), folder + QStringLiteral("data/1.avi"));
    QFile::copy(media + QStringLiteral("picture.jpg"), folder + QStringLiteral("data/1.jpg"));
    Application::setExeName(folder + QStringLiteral("Client"));
    QByteArray layout;
    for (int type = 1; type <= 8; ++type) {
        layout += "[DisplayParams_Client1_" + QByteArray::number(type) + "]\r\n";
        for (int n = 0; n < 6; ++n)
            layout += "Edits_" + QByteArray::number(n) + "_Text=" + cp1251::fromUnicode(QStringLiteral("Строка "))
                      + QByteArray::number(n) + "\r\n";
        layout += "Images_0_FileName=C:\\Media\\1.jpg\r\nMediaPlayers_0_FileName=C:\\Media\\1.avi\r\n";
    }
    QFile file(folder + QStringLiteral("Client_dat.ini"));
    file.open(QIODevice::WriteOnly);
    file.write(layout);
    file.close();

    CurrentDisplayType = 1;
    TfmDisplaySetup form;
    form.Mode = 1;
    form.ClientName = QStringLiteral("Client 1");
    form.BuildLayout();
    form.LoadLayout();
    form.MakeFullScreen();
    form.show();
    settle(500);
    std::printf("full-screen player %dx%d\n", form.width(), form.height());

    for (int type = 1; type <= 8; ++type) {
        std::vector<double> ms;
        for (int i = 0; i < perType; ++i) {
            ms.push_back(rebuild(form, type));
            settle(20);
        }
        std::sort(ms.begin(), ms.end());
        const size_t n = ms.size();
        const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
        std::printf("type %d (%s): median %.2f ms, worst %.2f ms over %zu rebuilds\n", type,
                    type <= 4 ? "video" : "picture", median, ms.back(), n);
        std::fflush(stdout);
    }

    long after100 = -1;
    for (int i = 1; i <= memoryRuns; ++i) {
        rebuild(form, 1 + (i - 1) % 8);
        settle(5);
        if (i == 100)
            after100 = residentKiB();
    }
    settle(300);
    const long afterAll = residentKiB();
    std::printf("resident memory: after 100 rebuilds %ld KiB, after %d rebuilds %ld KiB, difference %ld KiB\n",
                after100, memoryRuns, afterAll, afterAll - after100);
    form.ClearLayout();
    return 0;
}
