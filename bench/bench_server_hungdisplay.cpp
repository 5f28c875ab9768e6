// A display that hangs (connected, never reading) beside 16 registered clients and 200 idle
// connections while one client broadcasts "MESSAGE" records one after the other: the longest
// time the other clients wait for a broadcast, the answer time of a newcomer that registers
// while a broadcast is held up, and the longest pause of the window's work timer.
#include "server_load.h"

#include <QTimer>

#include <mutex>

using namespace serverload;
using Clock = std::chrono::steady_clock;

namespace {

double millisBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char** argv)
{
    return run(argc, argv, [](int port, TfmMain& window) {
        Load load(port);
        std::vector<Client*> recipients;
        for (auto& c : load.registered)
            recipients.push_back(c.get());
        for (auto& c : load.idle)
            recipients.push_back(c.get());

        // Held by the timer's handler too, which outlives this measurement.
        struct Ticks {
            std::mutex mutex;
            std::vector<Clock::time_point> times;
        };
        const auto ticks = std::make_shared<Ticks>();
        QObject::connect(window.Timer_Work, &QTimer::timeout, window.Timer_Work, [ticks] {
            std::lock_guard lock(ticks->mutex);
            ticks->times.push_back(Clock::now());
        });

        // A small receive buffer and small segments: a few dozen records fill the way to it.
        Client hung(port, "127.0.2.1", 2048, 536);
        Load::waitForEntries(RegisteredClients + IdleConnections + 1);

        constexpr int Broadcasts = 300;
        constexpr double GiveUpMs = 10000;
        constexpr double NewcomerAfterMs = 500;
        TNetRecord message;
        message.Command.setBytes(NetCommand::Message);
        message.Sender.setBytes("display-1");
        message.Text.setBytes("Doors close at nine");

        std::vector<size_t> received(recipients.size(), 0);
        std::vector<double> waits;
        std::unique_ptr<Client> newcomer;
        size_t newcomerBytes = 0;
        Clock::time_point newcomerSent;
        double newcomerMs = -1;
        bool stalled = false;
        const Clock::time_point started = Clock::now();
        for (int b = 0; b < Broadcasts && !stalled; ++b) {
            const size_t expected = static_cast<size_t>(b + 1) * TNetRecord::Size;
            const Clock::time_point sent = Clock::now();
            load.registered[0]->send(message);
            size_t complete = 0;
            for (size_t i = 0; i < recipients.size(); ++i)
                complete += received[i] >= expected ? 1 : 0;
            while (complete < recipients.size() || (newcomer && newcomerMs < 0)) {
                const double elapsed = millisBetween(sent, Clock::now());
                if (elapsed > GiveUpMs) {
                    stalled = true;
                    break;
                }
                // A broadcast held up for a while (longer than the short pauses of a peer's
                // window opening again): a newcomer registers in the middle of it.
                if (!newcomer && elapsed > NewcomerAfterMs) {
                    newcomer = std::make_unique<Client>(port, "127.0.3.1");
                    TNetRecord hello = registerRecord(0);
                    hello.ClientId.setBytes("Visitor");
                    newcomerSent = Clock::now();
                    newcomer->send(hello);
                }
                std::vector<pollfd> fds;
                std::vector<size_t> which;
                for (size_t i = 0; i < recipients.size(); ++i) {
                    if (received[i] < expected) {
                        fds.push_back(pollfd{recipients[i]->fd(), POLLIN, 0});
                        which.push_back(i);
                    }
                }
                if (newcomer && newcomerMs < 0)
                    fds.push_back(pollfd{newcomer->fd(), POLLIN, 0});
                if (::poll(fds.data(), fds.size(), 20) <= 0)
                    continue;
                for (size_t k = 0; k < which.size(); ++k) {
                    if (!(fds[k].revents & POLLIN))
                        continue;
                    received[which[k]] += recipients[which[k]]->drain();
                    if (received[which[k]] >= expected)
                        ++complete;
                }
                if (newcomer && newcomerMs < 0 && (fds.back().revents & POLLIN)) {
                    newcomerBytes += newcomer->drain();
                    if (newcomerBytes >= TNetRecord::Size)
                        newcomerMs = millisBetween(newcomerSent, Clock::now());
                }
            }
            if (!stalled)
                waits.push_back(millisBetween(sent, Clock::now()));
        }
        const Clock::time_point ended = Clock::now();
        // Counted only now: the count takes the client list's lock, which the measurement
        // itself must not wait for (and which a server that waits for the hung display for
        // good never gives back).
        const bool hungEnded =
            !stalled && ClientList->Count() == RegisteredClients + IdleConnections + (newcomer ? 1 : 0);

        double longestTickGapMs = 0;
        {
            std::lock_guard lock(ticks->mutex);
            Clock::time_point previous = started;
            for (const Clock::time_point t : ticks->times) {
                if (t < started)
                    continue;
                longestTickGapMs = std::max(longestTickGapMs, millisBetween(previous, t));
                previous = t;
            }
            longestTickGapMs = std::max(longestTickGapMs, millisBetween(previous, ended));
        }

        std::printf("Hung display beside %d registered + %d idle connections; one client broadcasts %d records\n",
                    RegisteredClients, IdleConnections, Broadcasts);
        if (stalled) {
            std::printf("  broadcast %zu never reached every other client (gave up after %.0f ms)\n", waits.size() + 1,
                        GiveUpMs);
        } else {
            std::printf("  longest wait of the other clients for a broadcast: %.1f ms (median %.2f ms, p99 %.2f ms)\n",
                        percentile(waits, 1.0), percentile(waits, 0.5), percentile(waits, 0.99));
        }
        if (newcomerMs >= 0)
            std::printf("  newcomer's REGISTER -> DISPLAY_TYPE, sent %.0f ms into a hold-up: %.1f ms\n",
                        NewcomerAfterMs, newcomerMs);
        else
            std::printf("  newcomer's REGISTER %s\n",
                        newcomer ? "was never answered" : "was not sent: nothing was held up long");
        std::printf("  longest pause of the window's 100 ms work timer: %.1f ms\n", longestTickGapMs);
        std::printf("  hung display %s\n", hungEnded ? "disconnected" : "still connected");
    });
}
