#pragma once
// The process that reads one picture file for LoadPictureFromFile: the program itself, started
// again by exec with a marker in its environment. It reads the file, decodes it with the readers
// of picture.cpp under limits of processor time and memory, and hands the pixels back through a
// memory file that both processes map; its status and any message come back over a socket.
#include "picture.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace PictureReader {

// Reads and decodes the file in a reader process of its own. Throws Exception as
// LoadPictureFromFile does.
QImage Load(const QString& fileName, PictureKind kind);

// The box a picture is reduced to, keeping its proportions: the largest screen in its own
// pixels, or NoScreenPictureLimit without a real screen.
QSize LargestPicture();

// The limits as they hold in this build: a build with a sanitizer runs the reader more slowly.
std::chrono::seconds CpuLimit();
std::chrono::seconds WallLimit();

} // namespace PictureReader
