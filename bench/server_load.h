#pragma once
// The load that the server benchmarks run against: the real server window in this process,
// its main thread running the event loop (log lines, work timer), a server ini of 16
// clients x 8 layouts, 16 registered display clients each at an address of its own and
// 200 idle connections at other addresses, all on loopback. The measurement runs on a
// thread of its own while the main thread serves the window.
#include "SvrMainForm.h"
#include "application.h"
#include "netrecord.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace serverload {

constexpr int RegisteredClients = 16;
constexpr int IdleConnections = 200;
constexpr int LayoutsPerClient = 8;

inline QString slotName(int i) { return QStringLiteral("Client %1").arg(i + 1); }
inline std::string registeredAddress(int i) { return "127.0.0." + std::to_string(2 + i); }
inline std::string idleAddress(int i) { return "127.0.1." + std::to_string(1 + i); }

// A blocking client socket bound to a loopback address of its own. A receive buffer and a
// segment size, when given, are asked for before connecting (a display that hangs takes a
// small receive buffer, so that a few records fill the way to it).
class Client {
public:
    Client(int port, const std::string& from, int receiveBuffer = 0, int maxSegment = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (maxSegment > 0)
            ::setsockopt(fd_, IPPROTO_TCP, TCP_MAXSEG, &maxSegment, sizeof maxSegment);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
            throw std::runtime_error("cannot connect from " + from + ": " + std::strerror(errno));
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    int fd() const { return fd_; }

    void send(const TNetRecord& record) const
    {
        const char* bytes = reinterpret_cast<const char*>(&record);
        size_t sent = 0;
        while (sent < TNetRecord::Size) {
            const ssize_t n = ::send(fd_, bytes + sent, TNetRecord::Size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            sent += static_cast<size_t>(n);
        }
    }
    TNetRecord receive() const
    {
        TNetRecord record;
        char* bytes = reinterpret_cast<char*>(&record);
        size_t got = 0;
        while (got < TNetRecord::Size) {
            const ssize_t n = ::recv(fd_, bytes + got, TNetRecord::Size - got, 0);
            if (n <= 0)
                throw std::runtime_error("connection lost");
            got += static_cast<size_t>(n);
        }
        return record;
    }
    // Reads whatever has arrived without blocking; returns the number of bytes.
    size_t drain() const
    {
        char buffer[65536];
        size_t total = 0;
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                return total;
            total += static_cast<size_t>(n);
        }
    }

private:
    int fd_ = -1;
};

inline TNetRecord registerRecord(int i)
{
    TNetRecord record;
    record.Command.setBytes(NetCommand::Register);
    record.Sender.setBytes(("display-" + std::to_string(i + 1)).c_str());
    record.Text.setText(slotName(i));
    record.Target.setBytes(ServerSender);
    record.ClientId.setText(slotName(i));
    return record;
}

inline QByteArray serverIni()
{
    QByteArray ini = "[ServerParams]\r\nServerPort=0\r\nServerAutoStart=0\r\n";
    for (int c = 0; c < RegisteredClients; ++c) {
        const QByteArray name = "Client" + QByteArray::number(c + 1);
        ini += "[ClientDisplay_" + name + "]\r\nDisplayType=" + QByteArray::number(c % LayoutsPerClient + 1) + "\r\n";
        for (int t = 1; t <= LayoutsPerClient; ++t) {
            ini += "[DisplayParams_" + name + "_" + QByteArray::number(t) + "]\r\n";
            ini += "Images_0_FileName=C:\\Plakatix\\data\\picture" + QByteArray::number(t) + ".jpg\r\n";
            ini += "MediaPlayers_0_FileName=C:\\Plakatix\\data\\loop" + QByteArray::number(t) + ".avi\r\n";
            for (int e = 0; e < 6; ++e)
                ini += "Edits_" + QByteArray::number(e) + "_Text=Special offer number " + QByteArray::number(e)
                       + " for this week only\r\n";
        }
    }
    return ini;
}

inline long statusField(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    const size_t n = std::strlen(field);
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0)
            value = std::strtol(line + n + 1, nullptr, 10);
    if (f)
        std::fclose(f);
    return value;
}
inline long residentKiB() { return statusField("VmRSS"); }
inline long virtualKiB() { return statusField("VmSize"); }
inline long threads() { return statusField("Threads"); }

// Runs body(port, window) on a thread of its own while the main thread runs the window;
// returns the program's exit code.
inline int run(int argc, char** argv, const std::function<void(int port, TfmMain& window)>& body)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Application::setExeName(dir.filePath(QStringLiteral("Plakatix")));
    QDir(dir.path()).mkdir(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    {
        QFile ini(dir.filePath(QStringLiteral("Plakatix.ini")));
        if (!ini.open(QIODevice::WriteOnly) || ini.write(serverIni()) < 0)
            return 1;
    }
    auto* window = new TfmMain;
    window->edPort->setText(QStringLiteral("0"));
    window->StartServer();
    const int port = window->Server.BoundPort();
    int result = 0;
    std::thread driver([&] {
        try {
            body(port, *window);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "benchmark failed: %s\n", e.what());
            result = 1;
        }
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    driver.join();
    delete window;
    return result;
}

// Opens the 16 registered clients (each answered with its layout) and the idle connections.
struct Load {
    std::vector<std::unique_ptr<Client>> registered;
    std::vector<std::unique_ptr<Client>> idle;

    Load(int port, int idleCount = IdleConnections)
    {
        for (int i = 0; i < RegisteredClients; ++i) {
            registered.push_back(std::make_unique<Client>(port, registeredAddress(i)));
            registered.back()->send(registerRecord(i));
            if (!(registered.back()->receive().Command == NetCommand::DisplayType))
                throw std::runtime_error("no DISPLAY_TYPE answer");
        }
        for (int i = 0; i < idleCount; ++i)
            idle.push_back(std::make_unique<Client>(port, idleAddress(i)));
        waitForEntries(RegisteredClients + idleCount);
        // Let the work timer rebuild the slots once (it kicks the idle connections, which
        // stay open) so that the measurements see the steady state.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (auto& c : idle)
            c->drain();
    }
    static void waitForEntries(int count)
    {
        for (int i = 0; i < 10000 && ClientList->Count() != count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ClientList->Count() != count)
            throw std::runtime_error("connections not listed");
    }
};

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[at];
}

} // namespace serverload
