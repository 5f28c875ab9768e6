#pragma once
// The rule of a volume call's result, one table for the player's own volume command and for
// the layout unit's routine that mutes a player: 0 on success and non-zero on failure, never
// an exception, and the player's own error code left alone. Silence is the one level a
// player without sound has, and only an open device takes it.
#include "mediaplayer.h"

#include <QString>

#include <memory>

enum class VolumePlayer { None, NeverOpened, FailedToOpen, Open, Playing };

struct VolumeCase {
    const char* name;
    VolumePlayer player;
    int volume;
    bool succeeds;
};

inline const VolumeCase VolumeCases[] = {
    {"no player", VolumePlayer::None, 0, false},
    {"never opened, silence", VolumePlayer::NeverOpened, 0, false},
    {"never opened, loud", VolumePlayer::NeverOpened, 1000, false},
    {"failed to open", VolumePlayer::FailedToOpen, 0, false},
    {"open, silence", VolumePlayer::Open, 0, true},
    {"open, half", VolumePlayer::Open, 500, false},
    {"open, below silence", VolumePlayer::Open, -1, false},
    {"playing, silence", VolumePlayer::Playing, 0, true},
    {"playing, loud", VolumePlayer::Playing, 1000, false},
};

// A fresh player in the case's state (none for VolumePlayer::None); `video` is a playable file.
inline std::unique_ptr<TMediaPlayer> VolumeCasePlayer(VolumePlayer state, const QString& video)
{
    if (state == VolumePlayer::None)
        return nullptr;
    auto player = std::make_unique<TMediaPlayer>();
    if (state == VolumePlayer::FailedToOpen) {
        player->setFileName(video + QStringLiteral(".missing"));
        try {
            player->Open();
        } catch (const std::exception&) {
            // The failed open is the state wanted.
        }
    } else if (state != VolumePlayer::NeverOpened) {
        player->setFileName(video);
        player->Open();
        if (state == VolumePlayer::Playing)
            player->Play();
    }
    return player;
}
