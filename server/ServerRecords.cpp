/*
 * Builds the records the server sends to one client connection. Each starts from a shared helper
 * that sets the command, the server as sender and the peer address as target. The display-type
 * record adds the stored type and the layout text, the kick record repeats its command as text,
 * and the message record stays empty.
 */
#include "ServerRecords.h"

#include "ClientDisplayStore.h"

namespace {

TNetRecord serverRecord(const char* command, const QString& peerIP)
{
    TNetRecord record;
    record.Command.setBytes(command);
    record.Sender.setBytes(ServerSender);
    record.Target.setText(peerIP);
    return record;
}

} // namespace

TNetRecord DisplayTypeRecord(const QString& peerIP, const QString& clientName)
{
    const int displayType = LoadClientDisplayType(clientName);
    TNetRecord record = serverRecord(NetCommand::DisplayType, peerIP);
    // The type goes out as decimal text, so type 3 is sent as "3".
    record.Text.setText(QString::number(displayType));
    record.ClientId.setText(peerIP);
    try {
        record.setDataText(BuildLayoutText(displayType, clientName));
    } catch (...) {
        // A layout that cannot be read goes out empty; the client still learns its type.
        record.setDataBytes({});
    }
    return record;
}

TNetRecord KickRecord(const QString& peerIP)
{
    TNetRecord record = serverRecord(NetCommand::Kick, peerIP);
    record.Text.setBytes(NetCommand::Kick);
    return record;
}

TNetRecord EmptyMessageRecord(const QString& peerIP) { return serverRecord(NetCommand::Message, peerIP); }
