#pragma once
// The pictures of the main window's image buttons and check images, by number.
#include "ServerControls.h"

inline constexpr int ButtonBitmapCount = 77;
inline constexpr int CheckImageOff = 21;
inline constexpr int CheckImageOn = 22;

// Fills a list of ButtonBitmapCount pictures.
void FillButtonBitmaps(TBitmapList& list);
