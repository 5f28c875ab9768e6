#pragma once
// What the server does on each of its connections, always in that connection's own thread:
// file an entry when it opens, read and answer one record at a time, drop the entry when it
// ends.
//
// The handlers hold the client list and the log by shared ownership: a connection thread
// that is still finishing when the main window has gone still finds both alive.
//
// A record written to a client must have gone out whole within RecordWriteTimeLimit of the
// start of its write, however the client takes the bytes (a client that reads a few bytes now
// and then does not lengthen it); a record that has not, or one written to a connection that
// has broken, fails, and the failure closes that connection. Answering a "REGISTER" or
// relaying a "MESSAGE" is one walk over the client list under its lock, and all the walk's
// writes share one deadline, RecordWriteTimeLimit from the walk's start: any number of hung
// displays hold the list for one limit at most, each of them is closed, and a client whose
// socket takes its record at once is served even after the deadline. A failure on another
// client's connection leaves that connection to its own thread, which ends it, and the walk
// goes on, so that no sender is ended for a receiver's fault; a failure on the handler's own
// connection ends it.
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
