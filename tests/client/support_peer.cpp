/*
 * Plays the server side for client tests over loopback TCP. Listen binds a port and starts a
 * thread that polls the listener and accepts connections. Each accepted connection gets a reader
 * thread that decodes whole records into that connection's own list. Tests refer to connections by
 * accept order to read what each received, send records or raw bytes, and close them. mutex_
 * guards the connection list, and each Connection's mutex guards its received records.
 */
#include "support_peer.h"

#include "free_port.h"
#include "tcpconnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

// Shared between the list and its reader thread, so it lasts until both let go. The two flags tell
// a close made here from one made by the client.
struct TScriptedPeer::Connection {
    std::shared_ptr<TcpConnection> socket;
    std::thread reader;
    mutable std::mutex mutex;
    std::vector<TNetRecord> received;
    std::atomic<bool> closedByClient{false};
    std::atomic<bool> closedHere{false};

    void close()
    {
        // The flag is set before the socket closes, so a reader whose read then fails does not
        // record a client close.
        closedHere = true;
        socket->Close();
    }
};

TScriptedPeer::TScriptedPeer(int port) : port_(port) { Listen(); }

TScriptedPeer::~TScriptedPeer()
{
    Shutdown();
    std::lock_guard lock(mutex_);
    for (auto& c : connections_) {
        if (c->reader.joinable())
            c->reader.join();
    }
}

bool TScriptedPeer::bindListener(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // On failure, listener_ and port_ keep their old values.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    listener_ = fd;
    port_ = port;
    return true;
}

void TScriptedPeer::Listen()
{
    // A first listen takes a port of the test range; a return takes the same port again.
    const bool bound = port_ == 0 ? BindInListenRange([this](int port) { return bindListener(port); }) != 0
                                  : BindAgain([this] { return bindListener(port_); });
    if (!bound)
        throw std::runtime_error("scripted peer cannot listen");
    accepting_ = true;
    // The thread keeps the descriptor it was started with, because stopAccepting later sets
    // listener_ to -1.
    const int fd = listener_;
    acceptThread_ = std::thread([this, fd] { acceptLoop(fd); });
}

void TScriptedPeer::acceptLoop(int listener)
{
    while (accepting_) {
        pollfd p{listener, POLLIN, 0};
        // The 20 ms timeout bounds how long the loop takes to notice accepting_ turning false.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        auto connection = std::make_shared<Connection>();
        connection->socket = std::make_shared<TcpConnection>(fd);
        connection->reader = std::thread([connection] {
            char buffer[TNetRecord::Size];
            while (connection->socket->ReadExactly(buffer, sizeof buffer)) {
                std::lock_guard lock(connection->mutex);
                connection->received.push_back(TNetRecord::decode(buffer));
            }
            if (!connection->closedHere)
                connection->closedByClient = true;
            connection->socket->Close();
        });
        std::lock_guard lock(mutex_);
        // A test's connection index is this connection's place in the list. While closeOnAccept_
        // is above zero, each new connection is closed at once but stays listed.
        connections_.push_back(connection);
        if (closeOnAccept_ > 0) {
            --closeOnAccept_;
            connection->close();
        }
    }
}

void TScriptedPeer::stopAccepting()
{
    accepting_ = false;
    // The accept thread is joined before the listener closes, so it never polls a closed
    // descriptor.
    if (acceptThread_.joinable())
        acceptThread_.join();
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = -1;
}

void TScriptedPeer::Shutdown()
{
    stopAccepting();
    std::lock_guard lock(mutex_);
    // Closed connections stay in the list, so their indexes and received records remain readable.
    for (auto& c : connections_)
        c->close();
}

int TScriptedPeer::ConnectionCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(connections_.size());
}

std::vector<TNetRecord> TScriptedPeer::Received(int connection) const
{
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(mutex_);
        if (connection < 0 || connection >= static_cast<int>(connections_.size()))
            return {};
        // The copied pointer keeps the connection alive after mutex_ is released, so the two locks
        // are never held together.
        c = connections_[connection];
    }
    std::lock_guard lock(c->mutex);
    return c->received;
}

bool TScriptedPeer::ClosedByClient(int connection) const
{
    std::lock_guard lock(mutex_);
    return connection < static_cast<int>(connections_.size()) && connections_[connection]->closedByClient;
}

void TScriptedPeer::Send(int connection, const TNetRecord& record) { SendBytes(connection, record.toBytes()); }

void TScriptedPeer::SendBytes(int connection, const QByteArray& bytes)
{
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(mutex_);
        // at() throws std::out_of_range for an unknown index. The write runs outside mutex_.
        c = connections_.at(connection);
    }
    c->socket->WriteAll(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TScriptedPeer::Close(int connection)
{
    std::lock_guard lock(mutex_);
    connections_.at(connection)->close();
}

TNetRecord TScriptedPeer::Record(const QString& command, const QString& text, const QByteArray& data)
{
    TNetRecord record;
    record.Command.setText(command);
    record.Sender.setText(QString::fromLatin1(ServerSender));
    record.Text.setText(text);
    record.Target.setText(QStringLiteral("127.0.0.1"));
    record.ClientId.setText(QStringLiteral("127.0.0.1"));
    record.setDataBytes(data);
    return record;
}
