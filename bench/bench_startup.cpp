// How long the server takes to start: from starting the Plakatix program until its listener
// accepts (auto-start on) and until its splash and its main window are on the screen. The
// splash keeps the main window back for its 31 ticks of 100 ms, so the main window should
// follow the start by about 3.1 s and not much more.
//
// The windows are looked for some 50 times a second, so the figures are that coarse.
// Run under an X server with xdotool installed, which finds the windows:
//   xvfb-run -a build/bench/bench_startup [RUNS] [PATH_TO_PLAKATIX]
#include "../tests/support/free_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The titles of the program's visible top-level windows that are match the pattern, in one
// look-up (every look-up is a connection to the X server, so they are kept few).
QStringList shownWindows(const QString& pattern)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern,
                  QStringLiteral("getwindowname"), QStringLiteral("%@")});
    search.waitForFinished(2000);
    return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct Run {
    qint64 listening = -1;
    qint64 splash = -1;
    qint64 main = -1;
};

Run measure(const QString& program)
{
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("Plakatix"));
    QFile::copy(program, copy);
    const int port = FreeListenPort();
    QFile ini(folder.filePath(QStringLiteral("Plakatix.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[ServerParams]\r\nServerPort=" + QByteArray::number(port) + "\r\nServerAutoStart=1\r\n");
    ini.close();
    QDir(folder.path()).mkdir(QStringLiteral("config"));

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    server.setProcessEnvironment(env);
    server.setWorkingDirectory(folder.path());

    Run run;
    QElapsedTimer clock;
    clock.start();
    server.start(copy, {});
    server.waitForStarted();
    while (clock.elapsed() < 20000 && run.main < 0) {
        if (run.listening < 0 && LoopbackAccepts(port))
            run.listening = clock.elapsed();
        const QStringList shown = shownWindows(QStringLiteral("^(Logo|Сервер)$"));
        if (run.splash < 0 && shown.contains(QStringLiteral("Logo")))
            run.splash = clock.elapsed();
        if (run.main < 0 && shown.contains(QStringLiteral("Сервер")))
            run.main = clock.elapsed();
        QThread::msleep(10);
    }
    if (run.main < 0) {
        server.waitForFinished(1000);
        std::fprintf(stderr, "program output:\n%s\n", server.readAllStandardError().constData());
    }
    server.terminate();
    if (!server.waitForFinished(10000)) {
        std::fprintf(stderr, "the program did not end within 10 s of its termination signal\n");
        server.kill();
        server.waitForFinished(5000);
    }
    return run;
}

void report(const char* what, std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-22s min %5lld ms  median %5lld ms  max %5lld ms\n", what, static_cast<long long>(values.front()),
                static_cast<long long>(values[values.size() / 2]), static_cast<long long>(values.back()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                     : QCoreApplication::applicationDirPath() + QStringLiteral("/../server/Plakatix");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X server: run it under xvfb-run\n");
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        std::fprintf(stderr, "needs xdotool (apt-get install xdotool) to see the windows\n");
        return 2;
    }
    std::vector<qint64> listening, splash, shown;
    for (int i = 0; i < runs; ++i) {
        const Run run = measure(program);
        std::printf("run %d: listener accepts %lld ms, splash shown %lld ms, main window shown %lld ms\n", i + 1,
                    static_cast<long long>(run.listening), static_cast<long long>(run.splash),
                    static_cast<long long>(run.main));
        if (run.listening < 0 || run.splash < 0 || run.main < 0) {
            std::fprintf(stderr, "a step was not seen within 20 s\n");
            return 1;
        }
        listening.push_back(run.listening);
        splash.push_back(run.splash);
        shown.push_back(run.main);
    }
    std::printf("%d starts of %s\n", runs, qPrintable(program));
    report("listener accepts", listening);
    report("splash shown", splash);
    report("main window shown", shown);
    return 0;
}
