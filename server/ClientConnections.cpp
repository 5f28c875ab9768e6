/*
 * Runs the per-connection handlers that the listener calls. SvrConnect files a TClientEntry in the
 * shared list and attaches it to the peer. SvrExecute reads one fixed-size record and dispatches
 * it, and SvrDisconnect logs, unlists and frees the entry. Register and Relay each make one walk
 * over the locked list, and WalkWrites decides for each recipient whether a failed write ends this
 * handler's connection or only the recipient's.
 */
#include "ClientConnections.h"

#include "ClientList.h"
#include "ServerLog.h"
#include "ServerRecords.h"
#include "exception.h"
#include "netrecord.h"

namespace {

const QString Quote = QStringLiteral("\"");

QString quoted(const QString& text) { return Quote + text + Quote; }

// The writes of one walk of a connection's handler: a failure on the handler's own
// connection ends it; on another client's connection it has closed that connection, which
// its own thread now ends and logs, and the walk carries on.
class WalkWrites {
public:
    // The deadline is fixed here, so every write made through this object shares one
    // RecordWriteTimeLimit counted from its construction.
    explicit WalkWrites(const TClientEntry& self) : self_(self), walk_(TClientConnections::RecordWriteTimeLimit) {}

    template <class... Record>
    void To(const TClientEntry& to, const Record&... record)
    {
        // Identity is by address: only the handler's own entry gets the throwing write, so its
        // failure leaves SvrExecute; a failure on any other entry is absorbed by Serve.
        if (&to == &self_)
            walk_.Write(to, record...);
        else
            walk_.Serve(to, record...);
    }

private:
    const TClientEntry& self_;
    TClientWalk walk_;
};

} // namespace

TClientConnections::TClientConnections(std::shared_ptr<TClientList> clients, std::shared_ptr<TServerLog> log)
    : clients_(std::move(clients)), log_(std::move(log))
{}

TcpServer::Events TClientConnections::EventsOf(const std::shared_ptr<TClientConnections>& handlers)
{
    return {
        [handlers](TcpPeer& peer) { handlers->SvrConnect(peer); },
        [handlers](TcpPeer& peer) { handlers->SvrExecute(peer); },
        [handlers](TcpPeer& peer) { handlers->SvrDisconnect(peer); },
    };
}

void TClientConnections::SvrConnect(TcpPeer& peer)
{
    auto* entry = new TClientEntry;
    entry->PeerIP = peer.Connection().PeerIP().left(TClientEntry::PeerIPLength);
    entry->ConnectTime = QDateTime::currentDateTime();
    entry->LastActivity = entry->ConnectTime;
    entry->Thread = &peer;
    entry->Serial = peer.Serial();
    // Set before the entry is listed, so any write another thread makes to this connection already
    // runs under the limit.
    peer.Connection().setWriteTimeLimit(RecordWriteTimeLimit);
    peer.setData(entry);
    clients_->Add(entry);
    log_->Add(LogTime() + QStringLiteral(" Connection from ") + quoted(entry->PeerIP));
}

void TClientConnections::SvrDisconnect(TcpPeer& peer)
{
    auto* entry = static_cast<TClientEntry*>(peer.Data());
    if (!entry)
        return;
    log_->Add(LogTime() + QStringLiteral(" Disconnect from ") + quoted(entry->PeerIP));
    clients_->Remove(entry);
    delete entry;
    // With Data cleared, a repeated disconnect finds null and returns at once.
    peer.setData(nullptr);
}

void TClientConnections::SvrExecute(TcpPeer& peer)
{
    auto* entry = static_cast<TClientEntry*>(peer.Data());
    if (!entry || peer.Stopped() || !peer.Connection().Connected())
        return;
    char bytes[TNetRecord::Size];
    // A short read means the peer closed or the read failed; the throw is what ends the
    // connection.
    if (!peer.Connection().ReadExactly(bytes, sizeof bytes))
        throw Exception(QStringLiteral("Connection closed gracefully."));
    const TNetRecord in = TNetRecord::decode(bytes);
    entry->LastActivity = QDateTime::currentDateTime();
    log_->Add(QStringLiteral("Command=") + in.Command.text());

    if (in.Command == NetCommand::Register)
        Register(*entry, in);
    else if (in.Command == NetCommand::Message)
        Relay(*entry, bytes, in);
    else
        log_->Add(LogTime() + QStringLiteral(" Unknown command from ") + quoted(in.Sender.text()) + QStringLiteral(": ")
                  + in.Command.text());
}

void TClientConnections::Register(const TClientEntry& self, const TNetRecord& in)
{
    const QString name = in.ClientId.text();
    // Every entry from the sender's address takes the new name, not only the sender's own, and
    // each of them is sent its display-type record.
    auto locked = clients_->LockList();
    WalkWrites write(self);
    for (TClientEntry* e : locked.Entries()) {
        if (e->PeerIP != self.PeerIP)
            continue;
        e->Name = name;
        log_->Add(LogTime() + QStringLiteral(" Register ") + quoted(in.Sender.text()) + QStringLiteral(" as ") + name);
        write.To(*e, DisplayTypeRecord(e->PeerIP, e->Name));
    }
}

void TClientConnections::Relay(const TClientEntry& self, const char* bytes, const TNetRecord& in)
{
    const QString target = in.Target.text();
    if (target.isEmpty())
        log_->Add(LogTime() + QStringLiteral(" Broadcasting ") + in.Command.text() + QStringLiteral(": ")
                  + quoted(in.Text.text()));
    else
        log_->Add(LogTime() + QStringLiteral(" Sending ") + in.Command.text() + QStringLiteral(" to ") + quoted(target)
                  + QStringLiteral(": ") + quoted(in.Text.text()));
    auto locked = clients_->LockList();
    WalkWrites write(self);
    // An empty target broadcasts to every client, the sender included; otherwise the target is
    // matched against addresses, not registered names. The received bytes are forwarded unchanged.
    for (TClientEntry* e : locked.Entries())
        if (target.isEmpty() || e->PeerIP == target)
            write.To(*e, bytes, TNetRecord::Size);
}
