#pragma once
// What a video player can tell from the first bytes of a video file without decoding it:
// whether it is a container the player knows, and the frame size an AVI file declares.
#include <QByteArray>
#include <QSize>

namespace VideoFile {

// How many leading bytes of a file the functions below want to see.
constexpr int HeadSize = 64 * 1024;

// True when head starts like a known video container (AVI, ASF/WMV, MP4/MOV, Matroska/
// WebM, MPEG program or transport stream, Ogg, FLV).
bool IsKnownContainer(const QByteArray& head);

// The frame size of the first video stream of an AVI file, from its stream format (or,
// without one, from the main header); an invalid QSize when head is no readable AVI
// header or declares no positive size.
QSize AviFrameSize(const QByteArray& head);

} // namespace VideoFile
