// Time from a "REGISTER" leaving a display client's socket to its "DISPLAY_TYPE" arriving,
// with 16 registered clients and 200 idle connections on the server.
#include "server_load.h"

using namespace serverload;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    return run(argc, argv, [](int port, TfmMain&) {
        Load load(port);
        constexpr int Rounds = 5000;
        std::vector<double> micros;
        micros.reserve(Rounds);
        for (int round = 0; round < Rounds + 200; ++round) {
            const int i = round % RegisteredClients;
            const Clock::time_point sent = Clock::now();
            load.registered[i]->send(registerRecord(i));
            const TNetRecord answer = load.registered[i]->receive();
            const Clock::time_point arrived = Clock::now();
            if (!(answer.Command == NetCommand::DisplayType))
                throw std::runtime_error("unexpected answer");
            if (round >= 200) // the first rounds warm the caches up
                micros.push_back(std::chrono::duration<double, std::micro>(arrived - sent).count());
        }
        std::printf("REGISTER -> DISPLAY_TYPE, %d rounds, %d registered + %d idle connections, ini %lld bytes\n",
                    Rounds, RegisteredClients, IdleConnections, static_cast<long long>(serverIni().size()));
        std::printf("  median %.1f us   p90 %.1f us   p99 %.1f us   max %.1f us\n", percentile(micros, 0.5),
                    percentile(micros, 0.9), percentile(micros, 0.99), percentile(micros, 1.0));
    });
}
