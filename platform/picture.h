#pragma once
// Loading a picture file as the programs' picture control expects it: the kind of
// picture is chosen by the file's extension, never by sniffing its contents.
#include <QByteArray>
#include <QImage>
#include <QString>

// Loads the picture file. The extension decides the reader, without regard to case:
//   .bmp          Windows bitmap
//   .ico          Windows icon (the largest image of the file)
//   .jpg, .jpeg   JPEG through libjpeg: colour, greyscale and progressive files
//   .wmf          Windows metafile, drawn by libwmf at its own size
//   .emf          enhanced metafile, its records read with libuemf and drawn with QPainter
// Throws Exception:
//   "Unknown picture file extension (.ext)" for any other extension (ext as written in
//   the name, without the dot; empty when the name has none);
//   a message naming the file when it cannot be opened or read;
//   a message naming the file when its data is damaged or truncated, or when it asks for
//   far more work than a picture of its size needs (a JPEG with hundreds of scans, a
//   metafile whose drawing would hold the program for seconds).
// Never returns a null image.
QImage LoadPictureFromFile(const QString& fileName);

// The whole content of a picture file. Throws Exception with a message naming the file
// when it is a folder, cannot be opened or read, or is too large for a picture.
QByteArray ReadPictureFile(const QString& fileName);
