#pragma once
// A scripted server on loopback for the client's tests: it accepts connections, reads every
// record a client sends, and sends or closes when the test says so. All waits that the main
// thread needs are done by the test (see support_scenario.h); the peer works on threads of its own.
#include "netrecord.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TcpConnection;

class TScriptedPeer {
public:
    // Listens on 127.0.0.1, on the given port or on a free one of the test range.
    explicit TScriptedPeer(int port = 0);
    ~TScriptedPeer();
    TScriptedPeer(const TScriptedPeer&) = delete;
    TScriptedPeer& operator=(const TScriptedPeer&) = delete;

    int Port() const { return port_; }
    // Stops accepting (new connects are refused) and closes every connection, as a server
    // program that ends.
    void Shutdown();
    // Accepts again on the same port, as a server that returns (waiting while another test
    // holds the port).
    void Listen();

    // Connections accepted so far, counted from 0 in the order of arrival.
    int ConnectionCount() const;
    std::vector<TNetRecord> Received(int connection) const;
    bool ClosedByClient(int connection) const;
    void Send(int connection, const TNetRecord& record);
    // Writes the bytes as they are: a piece of a record, or several records in one write.
    void SendBytes(int connection, const QByteArray& bytes);
    void Close(int connection);
    // The next `count` connections are closed as soon as they are accepted, as by a server
    // that hangs up at once.
    void CloseOnAccept(int count) { closeOnAccept_ = count; }

    // A record as the server builds it.
    static TNetRecord Record(const QString& command, const QString& text, const QByteArray& data = {});

private:
    struct Connection;
    bool bindListener(int port);
    void acceptLoop(int listener);
    void stopAccepting();

    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> accepting_{false};
    std::atomic<int> closeOnAccept_{0};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Connection>> connections_;
};
