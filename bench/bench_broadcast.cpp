// "MESSAGE" broadcast: one display client sends broadcasts as fast as the server takes them;
// every record is delivered to every connection (16 registered + 200 idle, all drained).
#include "server_load.h"

#include <atomic>

using namespace serverload;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    // The lambda gets the server's port; the server window argument is not used here.
    return run(argc, argv, [](int port, TfmMain&) {
        Load load(port);
        // The sending client, registered[0], is in this list too, so the loop below ends only once
        // it has also received every one of its own broadcasts.
        std::vector<Client*> all;
        for (auto& c : load.registered)
            all.push_back(c.get());
        for (auto& c : load.idle)
            all.push_back(c.get());

        constexpr int Broadcasts = 2000;
        TNetRecord message;
        message.Command.setBytes(NetCommand::Message);
        message.Sender.setBytes("display-1");
        message.Text.setBytes("Doors close at nine");

        // Progress is counted in bytes because drain returns bytes and a record may arrive split
        // over several reads: each connection is done at 2000 × TNetRecord::Size bytes.
        const size_t expected = static_cast<size_t>(Broadcasts) * TNetRecord::Size;
        std::vector<size_t> received(all.size(), 0);
        const Clock::time_point started = Clock::now();
        // Sends from its own thread so the main thread can drain every connection while the
        // broadcasts are still being sent.
        std::thread sender([&] {
            for (int i = 0; i < Broadcasts; ++i)
                load.registered[0]->send(message);
        });
        std::vector<pollfd> fds(all.size());
        size_t complete = 0;
        while (complete < all.size()) {
            for (size_t i = 0; i < all.size(); ++i)
                fds[i] = pollfd{all[i]->fd(), static_cast<short>(received[i] < expected ? POLLIN : 0), 0};
            // A return of 0 means 10 s passed with no data on any unfinished connection, and -1
            // means poll failed; both end the run.
            if (::poll(fds.data(), fds.size(), 10000) <= 0)
                throw std::runtime_error("broadcast stalled");
            for (size_t i = 0; i < all.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                received[i] += all[i]->drain();
                if (received[i] >= expected)
                    ++complete;
            }
        }
        // The clock stops when the last connection is complete, so joining the sender thread is
        // not timed.
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        sender.join();
        // Each broadcast is delivered once to every connection in the list. With 16 + 200
        // connections this is 2000 × 216 = 432000 deliveries.
        const double deliveries = static_cast<double>(Broadcasts) * static_cast<double>(all.size());
        std::printf("MESSAGE broadcast: %d records to %zu connections (%d registered + %d idle) in %.3f s\n",
                    Broadcasts, all.size(), RegisteredClients, IdleConnections, seconds);
        std::printf("  %.0f broadcasts/s, %.0f records delivered/s (%.1f MB/s)\n", Broadcasts / seconds,
                    deliveries / seconds, deliveries * TNetRecord::Size / seconds / 1e6);
    });
}
