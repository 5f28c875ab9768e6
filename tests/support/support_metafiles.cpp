/*
 * Builds Windows metafile and enhanced metafile byte streams for the tests, one record at a time.
 * Each builder's record method pads the parameters, prefixes the size and type, and appends the
 * result to a private buffer. The typed helpers only lay out their fields in the order the format
 * stores them. Calls that make an object return the number or handle that select takes, so an
 * object is made before it is selected. file() derives the header from what was accumulated
 * (sizes, counts, largest record), so it is called after all drawing, as SampleWmf and SampleEmf
 * do.
 */
#include "support_metafiles.h"

#include <QtEndian>

#include <cstring>

// Writes the low byte first: 0x0300 becomes the bytes 00 03.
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

namespace {

// The two's-complement bits are kept, so -1 becomes FF FF.
QByteArray s16(qint16 v) { return le16(quint16(v)); }

// A COLORREF: 0x00BBGGRR.
QByteArray colorRef(quint32 colour)
{
    // Alpha is dropped and red moves to the lowest byte: 0xFFFF0000 becomes the bytes FF 00 00 00.
    const quint32 red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    return le32(red | green << 8 | blue << 16);
}

} // namespace

WmfBuilder& WmfBuilder::record(quint16 function, const QByteArray& parameters)
{
    // Sizes are counted in 16-bit words, so an odd parameter block gets one zero byte.
    QByteArray padded = parameters;
    if (padded.size() % 2)
        padded.append('\0');
    // The 3 words are the 4-byte size and the 2-byte function. SetWindowOrg's 4 parameter bytes
    // give 5 words.
    const quint32 words = 3 + quint32(padded.size() / 2);
    // Feeds the header's largest-record field; the starting value of 3 covers the end record.
    largestRecord_ = std::max(largestRecord_, words);
    records_ += le32(words) + le16(function) + padded;
    return *this;
}

WmfBuilder& WmfBuilder::window(qint16 left, qint16 top, qint16 width, qint16 height)
{
    // The parameters go in the reverse of the argument order: top before left, height before
    // width.
    record(0x020B, s16(top) + s16(left));            // SetWindowOrg
    return record(0x020C, s16(height) + s16(width)); // SetWindowExt
}

int WmfBuilder::brush(quint32 colour)
{
    record(0x02FC, le16(0) + colorRef(colour) + le16(0)); // CreateBrushIndirect, solid
    // Returns the number before incrementing, so objects are numbered 0, 1, 2 in creation order
    // and objects_ ends as their count.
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

WmfBuilder& WmfBuilder::ellipse(qint16 left, qint16 top, qint16 right, qint16 bottom)
{
    return record(0x0418, s16(bottom) + s16(right) + s16(top) + s16(left));
}

WmfBuilder& WmfBuilder::pie(qint16 left, qint16 top, qint16 right, qint16 bottom, qint16 startX, qint16 startY,
                            qint16 endX, qint16 endY)
{
    return record(0x081A,
                  s16(endY) + s16(endX) + s16(startY) + s16(startX) + s16(bottom) + s16(right) + s16(top) + s16(left));
}

WmfBuilder& WmfBuilder::text(qint16 x, qint16 y, const QByteArray& text)
{
    QByteArray string = text;
    if (string.size() % 2)
        string.append('\0');
    // The length field holds the unpadded byte count, while the string itself is padded to an even
    // size.
    return record(0x0521, le16(quint16(text.size())) + string + s16(y) + s16(x)); // TextOut
}

QByteArray WmfBuilder::file(const std::optional<Placeable>& placeable) const
{
    // The end record: a size of 3 words and function 0.
    const QByteArray end = le32(3) + le16(0);
    const QByteArray body = records_ + end;
    // The header is 9 words (18 bytes). The total size in words is (18 + body bytes) / 2, which is
    // exact because every record is padded to whole words.
    const QByteArray header = le16(1) + le16(9) + le16(0x0300) + le32(quint32((18 + body.size()) / 2))
                              + le16(quint16(objects_)) + le32(largestRecord_) + le16(0);
    if (!placeable)
        return header + body;
    // This part is 20 bytes, ten 16-bit words; the checksum follows it.
    QByteArray head = le32(0x9AC6CDD7) + le16(0) + s16(placeable->left) + s16(placeable->top) + s16(placeable->right)
                      + s16(placeable->bottom) + le16(placeable->unitsPerInch) + le32(0);
    quint16 checksum = 0;
    // The checksum is the XOR of those ten words.
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(head.constData() + 2 * i);
    return head + le16(checksum) + header + body;
}

QByteArray SampleWmf()
{
    WmfBuilder wmf;
    // At 1440 units per inch, 2880 x 1440 units is 2 x 1 inch, which gives the 192 x 96 pixels the
    // header promises.
    wmf.window(0, 0, 2880, 1440);
    wmf.select(wmf.nullPen());
    wmf.select(wmf.brush(0xFFFF0000u));
    wmf.rectangle(0, 0, 1440, 1440);
    wmf.select(wmf.brush(0xFF0000FFu));
    wmf.rectangle(1440, 0, 2880, 1440);
    wmf.text(200, 200, "Plakatix");
    return wmf.file(WmfBuilder::Placeable{0, 0, 2880, 1440, 1440});
}

namespace {
QByteArray i32(qint32 v) { return le32(quint32(v)); }
QByteArray f32(float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return le32(bits);
}
} // namespace

EmfBuilder::EmfBuilder(int width, int height) : width_(width), height_(height) {}

EmfBuilder& EmfBuilder::record(quint32 type, const QByteArray& parameters)
{
    QByteArray padded = parameters;
    // EMF records are aligned to 4 bytes.
    while (padded.size() % 4)
        padded.append('\0');
    // The size counts the 8 bytes of type and size as well: 4 parameter bytes give a size of 12.
    records_ += le32(type) + le32(quint32(8 + padded.size())) + padded;
    ++count_;
    return *this;
}

EmfBuilder& EmfBuilder::records(const QByteArray& made, quint32 count)
{
    records_ += made;
    // The count is taken as given and must match the records in made, because the header reports
    // count_.
    count_ += count;
    return *this;
}

EmfBuilder& EmfBuilder::mapMode(quint32 mode) { return record(17, le32(mode)); }
EmfBuilder& EmfBuilder::windowExtent(qint32 cx, qint32 cy) { return record(9, i32(cx) + i32(cy)); }
EmfBuilder& EmfBuilder::viewportExtent(qint32 cx, qint32 cy) { return record(11, i32(cx) + i32(cy)); }

EmfBuilder& EmfBuilder::worldTransform(float m11, float m12, float m21, float m22, float dx, float dy)
{
    return record(35, f32(m11) + f32(m12) + f32(m21) + f32(m22) + f32(dx) + f32(dy));
}

int EmfBuilder::brush(quint32 colour)
{
    // Handles start at 1, and each new object (fonts too) takes the next one. file() writes
    // handles_ as the header's handle count.
    const quint32 handle = handles_++;
    record(39, le32(handle) + le32(0) + colorRef(colour) + le32(0)); // CreateBrushIndirect, solid
    return int(handle);
}

int EmfBuilder::pen(qint32 width, quint32 colour)
{
    const quint32 handle = handles_++;
    record(38, le32(handle) + le32(0) + i32(width) + i32(0) + colorRef(colour)); // CreatePen, solid
    return int(handle);
}

EmfBuilder& EmfBuilder::select(quint32 handle) { return record(37, le32(handle)); }

EmfBuilder& EmfBuilder::rectangle(qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    return record(43, i32(left) + i32(top) + i32(right) + i32(bottom));
}

EmfBuilder& EmfBuilder::ellipse(qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    return record(42, i32(left) + i32(top) + i32(right) + i32(bottom));
}

namespace {
// The bounds, then the points of a 16-bit polygon or polyline.
template <typename Points>
QByteArray points16(int width, int height, const Points& points)
{
    // The bounds are the whole frame, not computed from the points.
    QByteArray parameters = i32(0) + i32(0) + i32(width) + i32(height) + le32(quint32(points.size()));
    for (const auto& [x, y] : points)
        parameters += s16(x) + s16(y);
    return parameters;
}
} // namespace

EmfBuilder& EmfBuilder::polygon16(const std::initializer_list<std::pair<qint16, qint16>>& points)
{
    return record(86, points16(width_, height_, points));
}

EmfBuilder& EmfBuilder::polyline16(const std::vector<std::pair<qint16, qint16>>& points)
{
    return record(87, points16(width_, height_, points));
}

EmfBuilder& EmfBuilder::stretchBitmap(qint32 x, qint32 y, qint32 width, qint32 height, const quint32 (&top)[2],
                                      const quint32 (&bottom)[2])
{
    auto bgr = [](quint32 rgb) {
        // Bitmap pixels are stored blue, green, red.
        return QByteArray(1, char(rgb & 0xFF)) + char((rgb >> 8) & 0xFF) + char((rgb >> 16) & 0xFF);
    };
    // The info header is 40 bytes for 2 x 2 pixels at 24 bits, with an image size of 16 bytes: two
    // rows of 8.
    const QByteArray info =
        le32(40) + i32(2) + i32(2) + le16(1) + le16(24) + le32(0) + le32(16) + i32(0) + i32(0) + le32(0) + le32(0);
    // Rows of 6 bytes padded to 8, the bottom row first.
    const QByteArray bits =
        bgr(bottom[0]) + bgr(bottom[1]) + QByteArray(2, '\0') + bgr(top[0]) + bgr(top[1]) + QByteArray(2, '\0');
    // The 8 bytes of type and size plus the 72 parameter bytes before info make 80. The offsets
    // count from the record's start, so the bits sit at 80 + 40 = 120.
    const quint32 fixed = 80; // the record's fixed part, the bitmap follows it
    const QByteArray parameters = i32(0) + i32(0) + i32(0) + i32(0) + i32(x) + i32(y) + i32(0) + i32(0) + i32(2)
                                  + i32(2) + le32(fixed) + le32(quint32(info.size()))
                                  + le32(fixed + quint32(info.size())) + le32(quint32(bits.size())) + le32(0)
                                  + le32(0x00CC0020) + i32(width) + i32(height) + info + bits;
    return record(81, parameters); // StretchDIBits, SRCCOPY
}

EmfBuilder& EmfBuilder::text(qint32 x, qint32 y, qint32 height, quint32 colour, const QString& text,
                             const QString& face)
{
    const quint32 font = handles_++;
    // fontconfig finds a face for any name; the name has 31 characters at most.
    QByteArray faceUtf16;
    // Keeps 31 UTF-16 units (62 bytes) and pads to 64, so at least one zero unit ends the name.
    for (QChar c : face.left(31))
        faceUtf16 += le16(c.unicode());
    faceUtf16.append(QByteArray(64 - faceUtf16.size(), '\0'));
    // A negative height asks for that character height, and 700 is the weight. The block so far is
    // 92 bytes, which the next line pads to 332.
    const QByteArray logFont = i32(-height) + i32(0) + i32(0) + i32(0) + i32(700) + QByteArray(8, '\0') + faceUtf16;
    record(82, le32(font) + logFont + QByteArray(332 - logFont.size(), '\0')); // ExtCreateFontIndirectW
    // Selection must come before the text record so the string is drawn in this font.
    select(font);
    record(22, le32(0)); // SetTextAlign: top, left
    record(18, le32(1)); // SetBkMode: transparent
    record(24, colorRef(colour));
    QByteArray string;
    for (QChar c : text)
        string += le16(c.unicode());
    // The 8 bytes of type and size plus 68 fixed parameter bytes come before the string.
    const quint32 stringAt = 76; // after the record's fixed part
    return record(84, i32(0) + i32(0) + i32(0) + i32(0) + le32(1) + f32(1) + f32(1) + i32(x) + i32(y)
                          + le32(quint32(text.size())) + le32(stringAt) + le32(0) + i32(0) + i32(0) + i32(0) + i32(0)
                          + le32(0) + string); // ExtTextOutW
}

QByteArray EmfBuilder::file() const
{
    const QByteArray end = le32(14) + le32(20) + le32(0) + le32(16) + le32(20); // EOF: no palette
    const quint32 headerSize = 108;
    // The header, the records and the 20-byte end record.
    const quint32 bytes = headerSize + quint32(records_.size() + end.size());
    // The frame in hundredths of a millimetre: at 96 pixels per inch a pixel is 2540 / 96 of them.
    const qint32 frameRight = qint32(width_ * 2540 / 96), frameBottom = qint32(height_ * 2540 / 96);
    // With width_ 192, frameRight is 192 * 2540 / 96 = 5080 (integer division). The bounds are
    // inclusive, hence width_ - 1. The record count adds 2 for the header and the end record.
    const QByteArray header = le32(1) + le32(headerSize) + i32(0) + i32(0) + i32(width_ - 1) + i32(height_ - 1) + i32(0)
                              + i32(0) + i32(frameRight) + i32(frameBottom) + le32(0x464D4520) + le32(0x10000)
                              + le32(bytes) + le32(count_ + 2) + le16(quint16(handles_)) + le16(0) + le32(0) + le32(0)
                              + le32(0) + i32(960) + i32(960) + i32(254)
                              + i32(254) // the reference device: 960 pixels on 254 mm
                              + le32(0) + le32(0) + le32(0) + i32(254000) + i32(254000);
    return header + records_ + end;
}

QByteArray SampleEmf()
{
    EmfBuilder emf(192, 96);
    // selectStock sets the high bit, which marks a stock object rather than a made handle.
    emf.selectStock(8); // NULL_PEN
    emf.select(quint32(emf.brush(0xFFFF0000u)));
    emf.rectangle(0, 0, 96, 96);
    emf.select(quint32(emf.brush(0xFF0000FFu)));
    emf.polygon16({{96, 0}, {192, 0}, {192, 96}, {96, 96}});
    return emf.file();
}
