/*
 * Recognises video containers by signature bytes at fixed offsets in a file's head, and reads the
 * frame size an AVI head declares by walking its RIFF chunks. findChunk is the one walker, and
 * AviFrameSize uses it three levels deep: top-level chunks for the hdrl list, hdrl's children for
 * avih and strl, and each strl's children for strh and strf. Each level is bounded by the end of
 * its parent, and a parent's size is already limited to what the head holds, so a chunk that
 * claims more bytes than are present is never read past the head.
 */
#include "videofile.h"

#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace VideoFile {
namespace {

// True only when the whole magic fits in data from at onwards; a head too short for it is a
// mismatch, not a read past its end.
bool startsWith(const QByteArray& data, qsizetype at, const char* magic, qsizetype length)
{
    return data.size() >= at + length && std::memcmp(data.constData() + at, magic, size_t(length)) == 0;
}

// Does no bounds check of its own: every caller first makes sure four bytes lie at at.
quint32 readU32(const QByteArray& data, qsizetype at) { return qFromLittleEndian<quint32>(data.constData() + at); }

struct Chunk {
    QByteArray id;
    qsizetype data = 0; // offset of the chunk's data
    qsizetype size = 0; // size of the data, limited to what head holds
};

// Walks the RIFF chunks in [from, end), calling visit on each until it returns true.
template <class Visit>
std::optional<Chunk> findChunk(const QByteArray& head, qsizetype from, qsizetype end, Visit visit)
{
    qsizetype at = from;
    // Each chunk needs its 8-byte id and size inside [at, end); a shorter fragment at the end
    // stops the walk.
    while (at + 8 <= end) {
        Chunk chunk;
        chunk.id = head.mid(at, 4);
        const quint32 declared = readU32(head, at + 4);
        chunk.data = at + 8;
        // Example: a chunk at 12 that declares 1000 bytes in a 512-byte head gets data 20 and size
        // 492, so visit sees only the bytes that are there.
        chunk.size = qsizetype(std::min<quint64>(declared, quint64(end - chunk.data)));
        if (visit(chunk))
            return chunk;
        // Chunks are padded to an even length; a declared size beyond the head ends the walk.
        if (quint64(declared) > quint64(end - chunk.data))
            break;
        // Example: an odd declared size of 5 at offset 12 puts the next chunk at 12 + 8 + 5 + 1 =
        // 26; the break above keeps declared within end, so this cannot overflow.
        at = chunk.data + qsizetype(declared) + (declared & 1u);
    }
    return std::nullopt;
}

bool isList(const QByteArray& head, const Chunk& chunk, const char* type)
{
    // A LIST chunk's type is the first four bytes of its data and its children follow, which is
    // why callers walk from data + 4.
    return chunk.id == "LIST" && chunk.size >= 4 && startsWith(head, chunk.data, type, 4);
}

QSize positive(qint64 width, qint64 height)
{
    height = std::llabs(height); // bottom-up frames declare a negative height
    // Example: 640 by -480 gives 640x480; zero, or more than 65535 on either side, gives an
    // invalid size.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return {};
    return QSize(int(width), int(height));
}

} // namespace

bool IsKnownContainer(const QByteArray& head)
{
    static const unsigned char asf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    static const unsigned char ebml[] = {0x1A, 0x45, 0xDF, 0xA3};
    static const unsigned char mpegPs[] = {0x00, 0x00, 0x01, 0xBA};
    static const unsigned char mpegVideo[] = {0x00, 0x00, 0x01, 0xB3};
    auto has = [&](qsizetype at, const unsigned char* magic, qsizetype length) {
        return startsWith(head, at, reinterpret_cast<const char*>(magic), length);
    };
    // An AVI file is a RIFF file whose form type at offset 8 names it.
    if (startsWith(head, 0, "RIFF", 4) && startsWith(head, 8, "AVI ", 4))
        return true;
    if (has(0, asf, sizeof asf) || has(0, ebml, sizeof ebml) || has(0, mpegPs, sizeof mpegPs)
        || has(0, mpegVideo, sizeof mpegVideo))
        return true;
    // ISO media (MP4, MOV, 3GP): the first box is one of these.
    for (const char* box : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot", "uuid"})
        if (startsWith(head, 4, box, 4))
            return true;
    if (startsWith(head, 0, "OggS", 4) || startsWith(head, 0, "FLV", 3))
        return true;
    // MPEG transport stream: sync bytes every 188 bytes.
    if (head.size() >= 188 * 3 + 1 && head[0] == 0x47 && head[188] == 0x47 && head[376] == 0x47)
        return true;
    return false;
}

QSize AviFrameSize(const QByteArray& head)
{
    if (!startsWith(head, 0, "RIFF", 4) || !startsWith(head, 8, "AVI ", 4))
        return {};
    // Only the first hdrl list among the top-level chunks is read.
    const auto hdrl = findChunk(head, 12, head.size(), [&](const Chunk& c) { return isList(head, c, "hdrl"); });
    if (!hdrl)
        return {};
    const qsizetype listEnd = hdrl->data + hdrl->size;

    QSize mainSize;
    QSize streamSize;
    // Returning true stops the walk at the first strl whose video format gave a positive size, so
    // later streams are never looked at.
    findChunk(head, hdrl->data + 4, listEnd, [&](const Chunk& c) {
        if (c.id == "avih" && c.size >= 40) {
            // Width and height sit at offsets 32 and 36 and are read unsigned, so a value with the
            // top bit set exceeds 65535 and is refused.
            mainSize = positive(readU32(head, c.data + 32), readU32(head, c.data + 36));
        } else if (isList(head, c, "strl")) {
            // Set by the stream header; only a strf that follows a video strh in the same strl is
            // read as a frame size.
            bool video = false;
            findChunk(head, c.data + 4, c.data + c.size, [&](const Chunk& s) {
                if (s.id == "strh" && s.size >= 4)
                    video = startsWith(head, s.data, "vids", 4);
                else if (s.id == "strf" && video && s.size >= 12)
                    streamSize = positive(qint32(readU32(head, s.data + 4)), qint32(readU32(head, s.data + 8)));
                return streamSize.isValid();
            });
        }
        return streamSize.isValid();
    });
    // The stream format wins; the main header's size is the fallback, and it is itself invalid
    // when there was no usable avih.
    return streamSize.isValid() ? streamSize : mainSize;
}

} // namespace VideoFile
