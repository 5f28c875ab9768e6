#pragma once
// Small things both programs contain: the client slot names and muting a video player.
#include <QString>

#include <array>

class TMediaPlayer;

// The names of the server's sixteen client slots, in list order.
extern const std::array<QString, 16> ClientSlotNames;

// Sets the audio volume of the player's open device. Returns 0 on success and a
// non-zero error code otherwise (for instance when the player is not open); raises
// nothing and leaves the player's own error code alone.
int SetMediaPlayerVolume(TMediaPlayer* Player, int Volume);
