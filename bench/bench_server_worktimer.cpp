// What the server window's 100 ms work timer costs with 16 registered clients and 200 idle
// connections: the time of one tick on the main thread (in the steady state, and when the
// slot list is rebuilt), and the share of one core the whole idle server uses while its
// timer ticks and nothing else happens.
//
//   bench_server_worktimer [ticks] [idle seconds]      (default 2000 ticks, 10 s)
//
// Run it under xvfb-run (or on a desktop) to count the cursor queries of a real display;
// with QT_QPA_PLATFORM=offscreen they cost nothing.
#include "server_load.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <sys/resource.h>

using namespace serverload;

namespace {

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `work` on the window's thread and waits for it.
template <class Work>
void onMainThread(TfmMain& window, Work work)
{
    QMetaObject::invokeMethod(&window, work, Qt::BlockingQueuedConnection);
}

void report(const char* what, const std::vector<double>& us)
{
    std::printf("  %-34s median %7.1f us   p99 %7.1f us   max %7.1f us   (%zu ticks)\n", what, percentile(us, 0.5),
                percentile(us, 0.99), *std::max_element(us.begin(), us.end()), us.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    return run(1, argv, [&](int port, TfmMain& window) {
        Load load(port);
        onMainThread(window, [&window] {
            window.show();
            window.Timer_WorkTimer();
        });
        std::printf("work timer with %d registered clients and %d idle connections (platform %s)\n", RegisteredClients,
                    IdleConnections, qPrintable(QGuiApplication::platformName()));

        // Steady state: the slots agree with the connections, nothing is rebuilt. Between two
        // timed ticks the event loop runs (paints, replies of the display), untimed, as it does
        // between the timer's ticks.
        std::vector<double> steady;
        onMainThread(window, [&] {
            for (int i = 0; i < ticks; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                window.Timer_WorkTimer();
                steady.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
                QCoreApplication::processEvents();
            }
        });
        report("tick, steady state", steady);

        // A slot's mark taken away makes the next tick rebuild the list and send every idle
        // connection a kick.
        std::vector<double> rebuild;
        for (int i = 0; i < std::max(1, ticks / 100); ++i) {
            onMainThread(window, [&] {
                window.lbClients->item(0)->setCheckState(Qt::Unchecked);
                const auto t0 = std::chrono::steady_clock::now();
                window.Timer_WorkTimer();
                rebuild.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            });
            for (auto& c : load.idle)
                c->drain();
        }
        report("tick that rebuilds the slots", rebuild);

        // The idle server: its own event loop, its timer every 100 ms, nothing to do.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double cpu0 = cpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const double cpu = cpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        std::printf("  idle server over %.1f s: %.3f s of CPU = %.2f %% of one core (whole process)\n", wall, cpu,
                    100.0 * cpu / wall);
    });
}
