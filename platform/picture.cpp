#include "picture.h"

#include "bmpreader.h"
#include "emfreader.h"
#include "exception.h"
#include "jpegreader.h"
#include "wmfreader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>

namespace {

// A picture file larger than this is not read into memory.
constexpr qint64 MaxFileSize = 256ll * 1024 * 1024;

// The extension as written in the name, without the dot: what follows the last '.' of the
// name part (after the last '/', '\' or ':'); empty when the name part has no dot.
QString extensionOf(const QString& fileName)
{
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
    if (data.size() < 6 + 16 || qFromLittleEndian<quint16>(data.constData()) != 0
        || qFromLittleEndian<quint16>(data.constData() + 2) != 1)
        throw invalid(QStringLiteral("the file does not start with an icon header"));
    const int count = qFromLittleEndian<quint16>(data.constData() + 4);
    if (count == 0)
        throw invalid(QStringLiteral("the file holds no picture"));
    if (6 + 16 * qsizetype(count) > data.size())
        throw invalid(QStringLiteral("the file ends inside its directory"));
    for (int i = 0; i < count; ++i) {
        const char* entry = data.constData() + 6 + 16 * i;
        const quint32 size = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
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
    QFile file(fileName);
    if (QFileInfo(fileName).isDir())
        throw Exception(QStringLiteral("Cannot open file \"%1\": it is a folder").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    if (file.size() > MaxFileSize)
        throw Exception(QStringLiteral("Cannot load \"%1\": the file is too large").arg(fileName));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
    return data;
}

QImage LoadPictureFromFile(const QString& fileName)
{
    const QString ext = extensionOf(fileName);
    const QString kind = ext.toLower();
    enum class Kind { Bitmap, Icon, Jpeg, WindowsMetafile, EnhancedMetafile } reader;
    if (kind == u"bmp")
        reader = Kind::Bitmap;
    else if (kind == u"ico")
        reader = Kind::Icon;
    else if (kind == u"jpg" || kind == u"jpeg")
        reader = Kind::Jpeg;
    else if (kind == u"wmf")
        reader = Kind::WindowsMetafile;
    else if (kind == u"emf")
        reader = Kind::EnhancedMetafile;
    else
        throw Exception(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));

    const QByteArray data = ReadPictureFile(fileName);
    const QString what = QStringLiteral("\"%1\"").arg(fileName);
    QImage image;
    switch (reader) {
    case Kind::Bitmap:
        image = BmpReader::Decode(data, what);
        break;
    case Kind::Icon:
        image = decodeIcon(data, what);
        break;
    case Kind::Jpeg:
        image = JpegReader::Decode(data, what);
        break;
    case Kind::WindowsMetafile:
        image = WmfReader::Decode(data, what);
        break;
    case Kind::EnhancedMetafile:
        image = EmfReader::Decode(data, what);
        break;
    }
    if (image.isNull())
        throw Exception(QStringLiteral("%1 holds no picture").arg(what));
    return image;
}
