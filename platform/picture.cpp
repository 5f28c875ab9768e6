/*
 * Reads, classifies and decodes picture files. ReadPictureFile fetches a file's whole content
 * after refusing folders, pipes, devices and oversized files. PictureKindOf picks the kind from
 * the extension alone. DecodePicture hands the bytes to the decoder of that kind, and icons are
 * decoded here through Qt's image plugins. LoadPictureFromFile only settles the kind and passes
 * the file to PictureReader::Load, whose separate process runs ReadPictureFile and DecodePicture.
 */
#include "picture.h"

#include "bmpreader.h"
#include "emfreader.h"
#include "exception.h"
#include "jpegreader.h"
#include "picturereader.h"
#include "wmfreader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A picture file larger than this is not read into memory.
constexpr qint64 MaxFileSize = 256ll * 1024 * 1024;

// The extension as written in the name, without the dot: what follows the last '.' of the
// name part (after the last '/', '\' or ':'); empty when the name part has no dot.
QString extensionOf(const QString& fileName)
{
    // The name part starts one past the last separator of any kind, or at 0 when there is none.
    // For "C:\pics\a.b\photo" it starts at 12, so the dot at 9 gives no extension; "photo.JPG"
    // gives "JPG".
    const qsizetype nameStart =
        std::max({fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':')}) + 1;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot >= nameStart ? fileName.mid(dot + 1) : QString();
}

// An icon file holds several pictures; the largest one is shown.
QImage decodeIcon(const QByteArray& data, const QString& what)
{
    auto invalid = [&](const QString& reason) {
        return Exception(QStringLiteral("%1 is not a valid icon: %2").arg(what, reason));
    };
    // There must be six header bytes plus at least one 16-byte directory entry. The reserved word
    // must be 0 and the type 1 (the icon type), so cursor files are refused.
    if (data.size() < 6 + 16 || qFromLittleEndian<quint16>(data.constData()) != 0
        || qFromLittleEndian<quint16>(data.constData() + 2) != 1)
        throw invalid(QStringLiteral("the file does not start with an icon header"));
    const int count = qFromLittleEndian<quint16>(data.constData() + 4);
    if (count == 0)
        throw invalid(QStringLiteral("the file holds no picture"));
    // The whole directory must lie in the data: three entries need 6 + 48 = 54 bytes.
    if (6 + 16 * qsizetype(count) > data.size())
        throw invalid(QStringLiteral("the file ends inside its directory"));
    for (int i = 0; i < count; ++i) {
        const char* entry = data.constData() + 6 + 16 * i;
        const quint32 size = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        // Each entry's byte count and offset must place its picture after the directory and inside
        // the data. The sum is taken in 64 bits so that a huge offset cannot wrap.
        if (size == 0 || offset < quint32(6 + 16 * count) || quint64(offset) + size > quint64(data.size()))
            throw invalid(QStringLiteral("picture %1 lies outside the file").arg(i + 1));
    }
    if (!QImageReader::supportedImageFormats().contains("ico"))
        throw Exception(QStringLiteral("Cannot load \"%1\": no icon reader is installed").arg(what));

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QImage best;
    // At least one read is tried even when the reader counts no images. Any damaged image refuses
    // the whole icon, and of two equal areas the earlier one stays.
    for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (image.isNull())
            throw invalid(QStringLiteral("picture %1 is damaged").arg(i + 1));
        if (best.isNull() || qint64(image.width()) * image.height() > qint64(best.width()) * best.height())
            best = image;
    }
    return best;
}

} // namespace

QByteArray ReadPictureFile(const QString& fileName)
{
    const QByteArray native = QFile::encodeName(fileName);
    auto notRegular = [&](const struct stat& info) -> std::optional<Exception> {
        if (S_ISDIR(info.st_mode))
            return Exception(QStringLiteral("Cannot open file \"%1\": it is a folder").arg(fileName));
        if (!S_ISREG(info.st_mode))
            return Exception(QStringLiteral("Cannot open file \"%1\": it is not a regular file").arg(fileName));
        return std::nullopt;
    };
    // A named pipe or a device is refused before it is opened, and opened without waiting in
    // case it takes the name's place in between.
    struct stat info {};
    // A failing stat is not reported here: open then gives the error.
    if (::stat(native.constData(), &info) == 0) {
        if (auto refusal = notRegular(info))
            throw *refusal;
    }
    // The open is non-blocking so that a pipe put in the file's place cannot hang it; the fstat
    // below then checks what was actually opened.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw Exception(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, qt_error_string(errno)));
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &info) != 0)
        throw Exception(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, qt_error_string(errno)));
    if (auto refusal = notRegular(info))
        throw *refusal;
    auto tooLarge = [&] {
        return Exception(QStringLiteral("Cannot load \"%1\": the file is too large").arg(fileName));
    };
    if (info.st_size > MaxFileSize)
        throw tooLarge();
    // What the file system says of the size is only a hint: what counts is what is read.
    QByteArray data;
    data.reserve(qsizetype(info.st_size) + 1);
    constexpr qsizetype Chunk = 1 << 20;
    for (;;) {
        // The size is checked before each read. A file of exactly MaxFileSize bytes is returned
        // once read gives 0, while one byte more is refused on the following pass.
        if (data.size() > MaxFileSize)
            throw tooLarge();
        const qsizetype at = data.size();
        data.resize(at + Chunk);
        const ssize_t got = ::read(fd, data.data() + at, size_t(Chunk));
        if (got < 0 && errno == EINTR) {
            data.resize(at);
            continue;
        }
        if (got < 0)
            throw Exception(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, qt_error_string(errno)));
        data.resize(at + got);
        if (got == 0)
            return data;
    }
}

PictureKind PictureKindOf(const QString& fileName)
{
    const QString ext = extensionOf(fileName);
    // The extension is compared in lower case, while the message keeps it as written: "a.JPEG" is
    // Jpeg, and "a.Gif" throws with "(.Gif)".
    const QString kind = ext.toLower();
    if (kind == u"bmp")
        return PictureKind::Bitmap;
    if (kind == u"ico")
        return PictureKind::Icon;
    if (kind == u"jpg" || kind == u"jpeg")
        return PictureKind::Jpeg;
    if (kind == u"wmf")
        return PictureKind::WindowsMetafile;
    if (kind == u"emf")
        return PictureKind::EnhancedMetafile;
    throw Exception(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
}

QImage DecodePicture(const QByteArray& data, PictureKind kind, const QString& what)
{
    QImage image;
    switch (kind) {
    case PictureKind::Bitmap:
        image = BmpReader::Decode(data, what);
        break;
    case PictureKind::Icon:
        image = decodeIcon(data, what);
        break;
    case PictureKind::Jpeg:
        image = JpegReader::Decode(data, what);
        break;
    case PictureKind::WindowsMetafile:
        image = WmfReader::Decode(data, what);
        break;
    case PictureKind::EnhancedMetafile:
        image = EmfReader::Decode(data, what);
        break;
    }
    // A decoder that returns a null image without throwing is refused here, so callers never get a
    // null image.
    if (image.isNull())
        throw Exception(QStringLiteral("%1 holds no picture").arg(what));
    return image;
}

QImage LoadPictureFromFile(const QString& fileName)
{
    // The kind is settled here, so an unknown extension throws before any reader process is
    // started.
    const PictureKind kind = PictureKindOf(fileName);
    return PictureReader::Load(fileName, kind);
}
