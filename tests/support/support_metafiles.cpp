#include "support_metafiles.h"

#include <QtEndian>

namespace {

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray s16(qint16 v) { return le16(quint16(v)); }

// A COLORREF: 0x00BBGGRR.
QByteArray colorRef(quint32 colour)
{
    const quint32 red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    return le32(red | green << 8 | blue << 16);
}

} // namespace

WmfBuilder& WmfBuilder::record(quint16 function, const QByteArray& parameters)
{
    QByteArray padded = parameters;
    if (padded.size() % 2)
        padded.append('\0');
    const quint32 words = 3 + quint32(padded.size() / 2);
    largestRecord_ = std::max(largestRecord_, words);
    records_ += le32(words) + le16(function) + padded;
    return *this;
}

WmfBuilder& WmfBuilder::window(qint16 left, qint16 top, qint16 width, qint16 height)
{
    record(0x020B, s16(top) + s16(left));     // SetWindowOrg
    return record(0x020C, s16(height) + s16(width)); // SetWindowExt
}

int WmfBuilder::brush(quint32 colour)
{
    record(0x02FC, le16(0) + colorRef(colour) + le16(0)); // CreateBrushIndirect, solid
    return objects_++;
}

int WmfBuilder::nullPen()
{
    record(0x02FA, le16(5) + s16(0) + s16(0) + colorRef(0xFF000000u)); // CreatePenIndirect, PS_NULL
    return objects_++;
}

WmfBuilder& WmfBuilder::select(int object) { return record(0x012D, le16(quint16(object))); }

WmfBuilder& WmfBuilder::rectangle(qint16 left, qint16 top, qint16 right, qint16 bottom)
{
    return record(0x041B, s16(bottom) + s16(right) + s16(top) + s16(left));
}

WmfBuilder& WmfBuilder::text(qint16 x, qint16 y, const QByteArray& text)
{
    QByteArray string = text;
    if (string.size() % 2)
        string.append('\0');
    return record(0x0521, le16(quint16(text.size())) + string + s16(y) + s16(x)); // TextOut
}

QByteArray WmfBuilder::file(const std::optional<Placeable>& placeable) const
{
    const QByteArray end = le32(3) + le16(0);
    const QByteArray body = records_ + end;
    const QByteArray header = le16(1) + le16(9) + le16(0x0300) + le32(quint32((18 + body.size()) / 2))
        + le16(quint16(objects_)) + le32(largestRecord_) + le16(0);
    if (!placeable)
        return header + body;
    QByteArray head = le32(0x9AC6CDD7) + le16(0) + s16(placeable->left) + s16(placeable->top) + s16(placeable->right)
        + s16(placeable->bottom) + le16(placeable->unitsPerInch) + le32(0);
    quint16 checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(head.constData() + 2 * i);
    return head + le16(checksum) + header + body;
}

QByteArray SampleWmf()
{
    WmfBuilder wmf;
    wmf.window(0, 0, 2880, 1440);
    wmf.select(wmf.nullPen());
    wmf.select(wmf.brush(0xFFFF0000u));
    wmf.rectangle(0, 0, 1440, 1440);
    wmf.select(wmf.brush(0xFF0000FFu));
    wmf.rectangle(1440, 0, 2880, 1440);
    wmf.text(200, 200, "Plakatix");
    return wmf.file(WmfBuilder::Placeable{0, 0, 2880, 1440, 1440});
}
