#pragma once
// A TCP listener that gives every accepted connection a thread of its own.
//
// The connection's thread raises three events: connect once, execute again and again while
// the connection is open and the thread has not been told to stop, and disconnect once when
// it ends. An exception that escapes connect or execute ends that connection (disconnect
// still runs); the other connections carry on.
//
// The listener's own thread and the connection threads run with the termination signals
// (BlockedSignals) blocked, so that those signals are handled on the program's other threads.
//
// Deactivate stops accepting, closes every open connection and waits, up to the terminate
// wait time, for the connection threads to end. A thread that outlives the wait keeps only
// shared state alive (the peer and whatever the event handlers captured), never the server
// object itself, so the server may be destroyed while such a thread finishes.
#include "tcpconnection.h"

#include <QString>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>

// One accepted connection and its thread.
class TcpPeer {
public:
    TcpPeer(std::unique_ptr<TcpConnection> connection, uint64_t serial);
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    TcpConnection& Connection() { return *connection_; }
    // A number that no other connection of this process ever gets.
    uint64_t Serial() const { return serial_; }

    // The event handlers' own slot for this connection; only the connection's thread uses it.
    void* Data() const { return data_; }
    void setData(void* data) { data_ = data; }

    // Asks the thread to end after the current execute event; closes the connection.
    void Stop();
    bool Stopped() const { return stopped_.load(); }

private:
    std::unique_ptr<TcpConnection> connection_;
    uint64_t serial_;
    void* data_ = nullptr;
    std::atomic<bool> stopped_{false};
};

class TcpServer {
public:
    using PeerEvent = std::function<void(TcpPeer&)>;
    struct Events {
        PeerEvent onConnect;
        PeerEvent onExecute;
        PeerEvent onDisconnect;
    };

    // Blocked in every thread the listener starts.
    static constexpr std::array<int, 3> BlockedSignals{SIGTERM, SIGINT, SIGHUP};

    TcpServer();
    ~TcpServer(); // deactivates an active listener
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Set while the listener is inactive; takes effect at the next activation.
    void setEvents(Events events);
    void setPort(int port) { port_ = port; }
    int Port() const { return port_; }
    void setTerminateWaitTime(int milliseconds) { terminateWaitTime_ = milliseconds; }
    int TerminateWaitTime() const { return terminateWaitTime_; }

    // Listens on every local IPv4 address at Port(). Throws Exception when the port cannot
    // be bound (in use, out of range); the listener then stays inactive. Does nothing when
    // already active.
    void Activate();
    // Stops accepting, closes every connection and waits for their threads up to the
    // terminate wait time. Returns false when a thread was still running at the limit.
    bool Deactivate();
    bool Active() const { return accepting_ != nullptr; }

    // The port actually bound (differs from Port() when Port() is 0).
    int BoundPort() const { return boundPort_; }
    // Connection threads that have not ended yet, including any left from an earlier
    // activation.
    int ThreadCount() const;

private:
    struct Shared;
    struct Accepting;

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Accepting> accepting_;
    Events events_;
    int port_ = 0;
    int boundPort_ = 0;
    int terminateWaitTime_ = 5000;
};
