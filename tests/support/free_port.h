#pragma once
// TCP ports for a test's servers. They are taken below the range from which the system hands
// out the local ports of outgoing connections, so that the many client sockets of tests
// running in parallel never land on a port that a test server has let go of for a moment
// (between a choice and a bind, or between a server's stop and its return on the same port).
#include <arpa/inet.h>
#include <chrono>
#include <ctime>
#include <functional>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// A port of the test range, drawn at random; nothing says it is free.
inline int ListenRangePort()
{
    static std::mt19937 rng(static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(time(nullptr)));
    return 20000 + static_cast<int>(rng() % 12000);
}

// Calls bind with ports of the range until it reports success; returns that port, or 0 when
// every try found its port taken.
inline int BindInListenRange(const std::function<bool(int port)>& bind)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = ListenRangePort();
        if (bind(port))
            return port;
    }
    return 0;
}

// Binds the same port again, as a server that returns: another test may hold it for a while,
// so the bind is tried again until the limit. True when it succeeded.
inline bool BindAgain(const std::function<bool()>& bind, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!bind()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A port of the range that nothing on this machine listens on or uses right now, for a test
// that hands the port to a program which binds it later.
inline int FreeListenPort()
{
    return BindInListenRange([](int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return free;
    });
}

// Something on this machine accepts connections on the port at 127.0.0.1 right now.
inline bool LoopbackAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    ::close(fd);
    return ok;
}
