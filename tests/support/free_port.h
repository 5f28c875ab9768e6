#pragma once
// A TCP port that nothing on this machine listens on or uses right now, for a test's server.
// It is taken below the range from which the system hands out the local ports of outgoing
// connections, so that the many client sockets of tests running in parallel never land on it
// between the choice and the server's bind.
#include <arpa/inet.h>
#include <ctime>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

inline int FreeListenPort()
{
    static std::mt19937 rng(static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(time(nullptr)));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 20000 + static_cast<int>(rng() % 12000);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free)
            return port;
    }
    return 0;
}

// Something on this machine accepts connections on the port at 127.0.0.1 right now.
inline bool LoopbackAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    ::close(fd);
    return ok;
}
