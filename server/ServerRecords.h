#pragma once
// The records the server builds for one client connection.
#include "netrecord.h"

#include <QString>

// "DISPLAY_TYPE": the display type stored for the client name and the first 1000 characters
// of that client's layout text (all zero when the text cannot be built).
TNetRecord DisplayTypeRecord(const QString& peerIP, const QString& clientName);
// "KICK": the client program ends.
TNetRecord KickRecord(const QString& peerIP);
// An empty "MESSAGE".
TNetRecord EmptyMessageRecord(const QString& peerIP);
