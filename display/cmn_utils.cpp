/*
 * Builds the sixteen slot names, numbered from one, and wraps the player's volume call so that a
 * missing player or any exception gives DeviceNotOpen.
 */
#include "cmn_utils.h"

#include "mediaplayer.h"

namespace {
std::array<QString, 16> makeSlotNames()
{
    std::array<QString, 16> names;
    for (int i = 0; i < 16; ++i)
        names[i] = QStringLiteral("Client %1").arg(i + 1);
    return names;
}
} // namespace

const std::array<QString, 16> ClientSlotNames = makeSlotNames();

int SetMediaPlayerVolume(TMediaPlayer* Player, int Volume)
{
    if (!Player)
        return MediaError::DeviceNotOpen;
    try {
        return Player->SetAudioVolume(Volume);
    } catch (...) {
        return MediaError::DeviceNotOpen;
    }
}
