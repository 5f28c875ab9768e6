#pragma once
// Numbers of the button list's pictures that the option switches show.
#include "ServerArtwork.h"

inline constexpr int CheckImageOff = 21;
inline constexpr int CheckImageOn = 22;
