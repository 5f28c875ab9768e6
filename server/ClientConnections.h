#pragma once
// What the server does on each of its connections, always in that connection's own thread:
// file an entry when it opens, read and answer one record at a time, drop the entry when it
// ends.
//
// The handlers hold the client list and the log by shared ownership: a connection thread
// that is still finishing when the main window has gone still finds both alive.
//
// A record written to a client that takes no bytes for RecordWriteTimeLimit fails, as does
// one written to a connection that has broken; the failure closes that connection. While
// answering a "REGISTER" or relaying a "MESSAGE" under the client list's lock, a failure on
// another client's connection leaves that connection to its own thread, which ends it, and
// the walk goes on: one hung display never holds the list, and no sender is ended for a
// receiver's fault. A failure on the handler's own connection ends it.
#include "tcpserver.h"

#include <chrono>
#include <memory>

class TClientList;
class TServerLog;
struct TClientEntry;
struct TNetRecord;

class TClientConnections {
public:
    static constexpr std::chrono::milliseconds RecordWriteTimeLimit{2000};

    TClientConnections(std::shared_ptr<TClientList> clients, std::shared_ptr<TServerLog> log);

    void SvrConnect(TcpPeer& peer);
    // Handles one record; throws when the connection fails, which ends it.
    void SvrExecute(TcpPeer& peer);
    void SvrDisconnect(TcpPeer& peer);

    // The listener's events, bound to a shared handler object.
    static TcpServer::Events EventsOf(const std::shared_ptr<TClientConnections>& handlers);

private:
    void Register(const TClientEntry& self, const TNetRecord& in);
    void Relay(const TClientEntry& self, const char* bytes, const TNetRecord& in);

    std::shared_ptr<TClientList> clients_;
    std::shared_ptr<TServerLog> log_;
};
