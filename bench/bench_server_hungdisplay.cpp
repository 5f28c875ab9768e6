// Displays that hang (connected, never reading; 5 unless the first argument gives another
// number) beside 16 registered clients and 200 idle connections while one client broadcasts
// "MESSAGE" records one after the other: the longest time the other clients wait for a
// broadcast, the answer time of a newcomer that registers while a broadcast is held up, and
// the longest pause of the window's work timer.
#include "server_load.h"

#include <QTimer>

#include <cstdlib>
#include <mutex>
#include <string>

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
    const int hungDisplays = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    return run(argc, argv, [hungDisplays](int port, TfmMain& window) {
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

        // A small receive buffer and small segments: a few dozen records fill the way to each.
        std::vector<std::unique_ptr<Client>> hung;
        for (int i = 0; i < hungDisplays; ++i)
            hung.push_back(std::make_unique<Client>(port, "127.0.2." + std::to_string(1 + i), 2048, 536));
        Load::waitForEntries(RegisteredClients + IdleConnections + hungDisplays);

        constexpr int Broadcasts = 300;
        // Beyond a write time limit for each hung display, so that a server which waits for
        // them one after the other is measured too.
        const double giveUpMs = 5000.0 + 2500.0 * hungDisplays;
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
            // An answered newcomer goes on reading, so that it never becomes a hung display.
            if (newcomer && newcomerMs >= 0)
                newcomer->drain();
            const Clock::time_point sent = Clock::now();
            load.registered[0]->send(message);
            size_t complete = 0;
            for (size_t i = 0; i < recipients.size(); ++i)
                complete += received[i] >= expected ? 1 : 0;
            while (complete < recipients.size() || (newcomer && newcomerMs < 0)) {
                const double elapsed = millisBetween(sent, Clock::now());
                if (elapsed > giveUpMs) {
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
        const int stillListed =
            stalled ? -1 : ClientList->Count() - RegisteredClients - IdleConnections - (newcomer ? 1 : 0);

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

        std::printf("%d hung display(s) beside %d registered + %d idle connections; one client broadcasts %d records\n",
                    hungDisplays, RegisteredClients, IdleConnections, Broadcasts);
        if (stalled) {
            std::printf("  broadcast %zu never reached every other client (gave up after %.0f ms)\n", waits.size() + 1,
                        giveUpMs);
        } else {
            std::printf("  longest wait of the other clients for a broadcast: %.1f ms (median %.2f ms, p99 %.2f ms)\n",
                        percentile(waits, 1.0), percentile(waits, 0.5), percentile(waits, 0.99));
            int heldUp = 0;
            double heldUpMs = 0;
            for (const double w : waits)
                if (w > 1000) {
                    ++heldUp;
                    heldUpMs += w;
                }
            std::printf("  broadcasts held up for over 1 s: %d, %.1f ms in all\n", heldUp, heldUpMs);
        }
        if (newcomerMs >= 0)
            std::printf("  newcomer's REGISTER -> DISPLAY_TYPE, sent %.0f ms into a hold-up: %.1f ms\n",
                        NewcomerAfterMs, newcomerMs);
        else
            std::printf("  newcomer's REGISTER %s\n",
                        newcomer ? "was never answered" : "was not sent: nothing was held up long");
        std::printf("  longest pause of the window's 100 ms work timer: %.1f ms\n", longestTickGapMs);
        if (stillListed < 0)
            std::printf("  hung displays: not counted (the client list may still be held)\n");
        else
            std::printf("  hung displays still connected: %d of %d\n", stillListed, hungDisplays);
    });
}
