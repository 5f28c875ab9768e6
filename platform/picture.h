#pragma once
// Loading a picture file as the programs' picture control expects it: the kind of
// picture is chosen by the file's extension, never by sniffing its contents.
//
// A picture file is read and decoded in a process of its own, the program itself started again
// as a picture reader: no file, however damaged or hostile, can hold the program up, exhaust
// its memory or end it. Every program that loads pictures calls RunPictureReaderIfAsked()
// first thing in main().
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>

enum class PictureKind { Bitmap, Icon, Jpeg, WindowsMetafile, EnhancedMetafile };

// Loads the picture file. The extension decides the reader, without regard to case:
//   .bmp          Windows bitmap
//   .ico          Windows icon (the largest image of the file)
//   .jpg, .jpeg   JPEG through libjpeg: colour, greyscale and progressive files
//   .wmf          Windows metafile, drawn by libwmf at its own size
//   .emf          enhanced metafile, its records read with libuemf and drawn with QPainter
// Only a regular file is read (also behind a link); a named pipe, a device or a socket is
// refused at once. A picture wider or taller than the largest screen is handed back reduced
// to fit it, keeping its proportions (without a real screen: to fit NoScreenPictureLimit).
// Throws Exception:
//   "Unknown picture file extension (.ext)" for any other extension (ext as written in
//   the name, without the dot; empty when the name has none);
//   a message naming the file when it cannot be opened or read, is not a regular file or is
//   larger than the largest picture file;
//   a message naming the file when its data is damaged or truncated, or when it asks for
//   far more work than a picture of its size needs (a JPEG with hundreds of scans, a
//   metafile whose drawing would hold the program for seconds);
//   when the reader's process passes one of its limits or ends without a picture:
//     Cannot load "<file>": it takes too long to draw     (PictureReaderCpuLimit of its
//                                                          processor time, or
//                                                          PictureReaderWallLimit in all)
//     Cannot load "<file>": it needs too much memory      (PictureReaderMemoryLimit)
//     Cannot load "<file>": the reader ended              (it crashed or was killed)
// Never returns a null image.
QImage LoadPictureFromFile(const QString& fileName);

// The limits of the process that reads one picture file.
inline constexpr std::chrono::seconds PictureReaderCpuLimit{3};
inline constexpr std::chrono::seconds PictureReaderWallLimit{12};
inline constexpr qint64 PictureReaderMemoryLimit = 1024ll * 1024 * 1024;
// The box a picture is reduced to when the program has no real screen (no QGuiApplication,
// or the offscreen platform).
inline constexpr QSize NoScreenPictureLimit{8192, 8192};

// In the process that LoadPictureFromFile starts to read a picture: reads it, hands the
// picture back and ends the process. In any other: returns, and lets LoadPictureFromFile
// start such processes (it refuses every picture in a program that never called this).
void RunPictureReaderIfAsked();

// The kind of picture the file's extension names. Throws "Unknown picture file extension
// (.ext)" as LoadPictureFromFile does.
PictureKind PictureKindOf(const QString& fileName);

// Decodes a picture file's bytes in this process, at its full size: what the reader's
// process runs. what names the file in messages ("\"<file>\""). Throws Exception as
// LoadPictureFromFile does for damaged data; never returns a null image.
QImage DecodePicture(const QByteArray& data, PictureKind kind, const QString& what);

// The whole content of a picture file. Throws Exception with a message naming the file
// when it is a folder, is not a regular file, cannot be opened or read, or is too large for
// a picture (counted in the bytes read, whatever the file system says of its size).
QByteArray ReadPictureFile(const QString& fileName);
