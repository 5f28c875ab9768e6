#include "wmfreader.h"

#include "exception.h"

#include <QtEndian>

#include <functional>

#include <cmath>
#include <cstring>

#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace WmfReader {
namespace {

constexpr quint32 PlaceableKey = 0x9AC6CDD7;
constexpr int PlaceableSize = 22;
constexpr int HeaderSize = 18;
// A metafile is drawn into memory at its own size: larger ones are refused.
constexpr int MaxSide = 16384;
constexpr qint64 MaxPixels = 32ll * 1024 * 1024;
constexpr double PixelsPerInch = 96;

quint16 word(const QByteArray& data, qsizetype at) { return qFromLittleEndian<quint16>(data.constData() + at); }
qint16 signedWord(const QByteArray& data, qsizetype at) { return qFromLittleEndian<qint16>(data.constData() + at); }
quint32 dword(const QByteArray& data, qsizetype at) { return qFromLittleEndian<quint32>(data.constData() + at); }

struct Frame {
    bool placeable = false;
    double widthInches = 0, heightInches = 0;
};

// Checks the headers and walks the records up to the end record, so that libwmf only ever
// plays a file whose records all lie inside it.
Frame checkStructure(const QByteArray& data, const std::function<Exception(const QString&)>& invalid)
{
    Frame frame;
    qsizetype at = 0;
    if (data.size() >= 4 && dword(data, 0) == PlaceableKey) {
        if (data.size() < PlaceableSize)
            throw invalid(QStringLiteral("the file ends inside its placeable header"));
        quint16 checksum = 0;
        for (int i = 0; i < 10; ++i)
            checksum ^= word(data, 2 * i);
        if (checksum != word(data, 20))
            throw invalid(QStringLiteral("the checksum of its placeable header is wrong"));
        const int left = signedWord(data, 6), top = signedWord(data, 8);
        const int right = signedWord(data, 10), bottom = signedWord(data, 12);
        const int unitsPerInch = word(data, 14);
        if (unitsPerInch == 0 || right <= left || bottom <= top)
            throw invalid(QStringLiteral("its placeable header holds no frame"));
        frame.placeable = true;
        frame.widthInches = double(right - left) / unitsPerInch;
        frame.heightInches = double(bottom - top) / unitsPerInch;
        at = PlaceableSize;
    }
    if (data.size() < at + HeaderSize)
        throw invalid(QStringLiteral("the file ends inside its header"));
    const quint16 type = word(data, at), headerWords = word(data, at + 2), version = word(data, at + 4);
    if ((type != 1 && type != 2) || headerWords != HeaderSize / 2 || (version != 0x0100 && version != 0x0300))
        throw invalid(QStringLiteral("the file does not start with a metafile header"));
    for (at += HeaderSize;;) {
        if (data.size() - at < 6)
            throw invalid(QStringLiteral("the file ends before its end record"));
        const quint32 words = dword(data, at);
        if (words < 3)
            throw invalid(QStringLiteral("a record at byte %1 is too short").arg(at));
        if (quint64(words) * 2 > quint64(data.size() - at))
            throw invalid(QStringLiteral("the file ends inside the record at byte %1").arg(at));
        if (word(data, at + 4) == 0)
            return frame;
        at += qsizetype(words) * 2;
    }
}

QString playerError(wmf_error_t error)
{
    switch (error) {
    case wmf_E_InsMem: return QStringLiteral("there is not enough memory to draw it");
    case wmf_E_EOF: return QStringLiteral("the file ends too soon");
    case wmf_E_DeviceError: return QStringLiteral("it cannot be drawn");
    default: return QStringLiteral("its records are damaged");
    }
}

// One libwmf player with its drawing device, destroyed on every path.
class Player {
public:
    explicit Player(const std::function<Exception(const QString&)>& invalid) : invalid_(invalid)
    {
        wmfAPI_Options options;
        std::memset(&options, 0, sizeof options);
        options.function = wmf_gd_function;
        const unsigned long flags =
            WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) {
            if (api_)
                wmf_api_destroy(api_);
            api_ = nullptr;
            throw Exception(QStringLiteral("The metafile player cannot be started"));
        }
    }
    ~Player()
    {
        if (opened_)
            wmf_mem_close(api_);
        wmf_api_destroy(api_);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void check(wmf_error_t error) const
    {
        if (error != wmf_E_None || api_->err != wmf_E_None)
            throw invalid_(playerError(error != wmf_E_None ? error : api_->err));
    }

    void open(QByteArray& data)
    {
        check(wmf_mem_open(api_, reinterpret_cast<unsigned char*>(data.data()), long(data.size())));
        opened_ = true;
    }

    wmfAPI* api() const { return api_; }

private:
    wmfAPI* api_ = nullptr;
    bool opened_ = false;
    std::function<Exception(const QString&)> invalid_;
};

} // namespace

QImage Decode(const QByteArray& data, const QString& what)
{
    const auto invalid = [&](const QString& reason) {
        return Exception(QStringLiteral("%1 is not a valid metafile: %2").arg(what, reason));
    };
    const Frame frame = checkStructure(data, invalid);

    QByteArray playable = data; // libwmf reads through a pointer to modifiable bytes
    playable.detach();
    Player player(invalid);
    player.open(playable);
    wmfD_Rect bounds;
    player.check(wmf_scan(player.api(), 0, &bounds));

    // libwmf draws in points. A placeable metafile is shown by its frame; any other one by
    // what it draws, one of its units to the pixel.
    double width, height;
    if (frame.placeable) {
        bounds.TL.x = 0;
        bounds.TL.y = 0;
        bounds.BR.x = float(frame.widthInches * 72);
        bounds.BR.y = float(frame.heightInches * 72);
        width = std::round(frame.widthInches * PixelsPerInch);
        height = std::round(frame.heightInches * PixelsPerInch);
    } else {
        width = std::round(double(bounds.BR.x) - double(bounds.TL.x));
        height = std::round(double(bounds.BR.y) - double(bounds.TL.y));
    }
    if (!(width >= 1 && height >= 1))
        throw invalid(QStringLiteral("it draws nothing"));
    if (width > MaxSide || height > MaxSide || width * height > double(MaxPixels))
        throw invalid(QStringLiteral("it is too large to draw (%1 x %2 pixels)").arg(width).arg(height));

    // libwmf's own drawing device writes the picture as PNG to a sink of ours; it frees
    // its drawing itself then, which it does not for a drawing handed out as it is.
    QByteArray png;
    wmf_gd_t* device = WMF_GD_GetData(player.api());
    if (!(device->flags & WMF_GD_SUPPORTS_PNG))
        throw Exception(QStringLiteral("Cannot load %1: the metafile player cannot hand out its drawing").arg(what));
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &png;
    device->sink.function = [](void* context, char* buffer, int length) {
        static_cast<QByteArray*>(context)->append(buffer, length);
        return length;
    };
    device->bbox = bounds;
    device->width = unsigned(width);
    device->height = unsigned(height);
    player.check(wmf_play(player.api(), 0, &bounds));
    QImage image = QImage::fromData(png, "PNG");
    if (image.isNull())
        throw invalid(QStringLiteral("it cannot be drawn"));
    return image;
}

} // namespace WmfReader
