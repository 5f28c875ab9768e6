// What an idle connection costs the server: resident memory, address space and threads,
// measured in the server process before and after opening the idle connections.
#include "server_load.h"

using namespace serverload;

int main(int argc, char** argv)
{
    return run(argc, argv, [](int port, TfmMain&) {
        // The registered clients connect first, so the baseline below already holds their cost and
        // the differences count only the idle connections.
        Load registeredOnly(port, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long rss0 = residentKiB(), vm0 = virtualKiB(), threads0 = threads();

        std::vector<std::unique_ptr<Client>> idle;
        for (int i = 0; i < IdleConnections; ++i)
            idle.push_back(std::make_unique<Client>(port, idleAddress(i)));
        // Measuring before the server has an entry for every client would miss part of the idle
        // connections' cost.
        Load::waitForEntries(RegisteredClients + IdleConnections);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Each idle client reads what the server has sent it before the second measurement.
        for (auto& c : idle)
            c->drain();
        const long rss1 = residentKiB(), vm1 = virtualKiB(), threads1 = threads();

        std::printf("%d idle connections beside %d registered clients (client sockets in the same process)\n",
                    IdleConnections, RegisteredClients);
        // With 200 connections, resident growing from 50000 to 60000 KiB reports 50.0 KiB per
        // connection; the client sockets live in this process too, so they are counted as well.
        std::printf("  resident  %ld -> %ld KiB: %.1f KiB per connection\n", rss0, rss1,
                    double(rss1 - rss0) / IdleConnections);
        std::printf("  address space %ld -> %ld KiB: %.1f KiB per connection (thread stacks reserved, not used)\n", vm0,
                    vm1, double(vm1 - vm0) / IdleConnections);
        std::printf("  threads %ld -> %ld: %.2f per connection\n", threads0, threads1,
                    double(threads1 - threads0) / IdleConnections);
    });
}
