/*
 * Checks VideoFile's header parsing on bytes built in memory. Small helpers nest RIFF chunks into
 * a minimal AVI: a main header, stream lists and an empty movi list. Each table case isolates one
 * rule, such as the stream format's size taking precedence over the main header's. A fuzz test
 * truncates the sample's head and flips bits in it, accepting no size, the sample's size or, after
 * flips, a positive one.
 */
#include "videofile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <random>

namespace {

QByteArray sampleHead()
{
    QFile f(QStringLiteral(PLAKATIX_SOURCE_DIR "/resources/media/1.avi"));
    // Reads at most HeadSize bytes and gives an empty array when the sample cannot be opened, so
    // the size assertion in the fuzz test fails instead of passing on nothing.
    return f.open(QIODevice::ReadOnly) ? f.read(VideoFile::HeadSize) : QByteArray();
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray chunk(const QByteArray& id, const QByteArray& data)
{
    QByteArray c = id + le32(quint32(data.size())) + data;
    // RIFF pads odd data to an even length without counting the pad in the size field: 3 data
    // bytes make a 12-byte chunk whose size field says 3.
    if (data.size() % 2)
        c.append('\0');
    return c;
}

QByteArray list(const QByteArray& type, const QByteArray& content) { return chunk("LIST", type + content); }

QByteArray avih(quint32 width, quint32 height)
{
    // A 56-byte main header, all zero except the width at offset 32 and the height at offset 36.
    QByteArray d(56, '\0');
    qToLittleEndian(width, d.data() + 32);
    qToLittleEndian(height, d.data() + 36);
    return chunk("avih", d);
}

QByteArray stream(const QByteArray& type, qint32 width, qint32 height)
{
    QByteArray strh(56, '\0');
    strh.replace(0, 4, type);
    // strf is a 40-byte bitmap header that starts with its own size, then signed width and height,
    // so a negative height can be written.
    QByteArray strf(40, '\0');
    qToLittleEndian(quint32(40), strf.data());
    qToLittleEndian(width, strf.data() + 4);
    qToLittleEndian(height, strf.data() + 8);
    return list("strl", chunk("strh", strh) + chunk("strf", strf));
}

QByteArray avi(const QByteArray& hdrlContent)
{
    const QByteArray body = "AVI " + list("hdrl", hdrlContent) + list("movi", QByteArray());
    // The RIFF size counts everything after the size field, including the "AVI " form type.
    return "RIFF" + le32(quint32(body.size())) + body;
}

TEST(AviFrameSize, ReadsTheVideoStreamsSize)
{
    struct Case {
        const char* what;
        QByteArray head;
        QSize size;
    };
    const Case cases[] = {
        {"the sample", sampleHead(), QSize(320, 240)},
        {"stream format wins", avi(avih(640, 480) + stream("vids", 352, 288)), QSize(352, 288)},
        {"bottom-up height", avi(avih(0, 0) + stream("vids", 200, -101)), QSize(200, 101)},
        {"audio stream first", avi(avih(0, 0) + stream("auds", 2, 44100) + stream("vids", 160, 120)), QSize(160, 120)},
        {"main header only", avi(avih(720, 576)), QSize(720, 576)},
        {"no size at all", avi(avih(0, 0)), QSize()},
        {"zero width stream, main header", avi(avih(64, 48) + stream("vids", 0, 10)), QSize(64, 48)},
        {"not an AVI", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), QSize()},
        {"empty", QByteArray(), QSize()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoFile::AviFrameSize(c.head), c.size) << c.what;
}

TEST(AviFrameSize, TruncatedAndBitFlippedHeadersNeverCrashOrInventASize)
{
    const QByteArray head = sampleHead();
    // More than 4096 bytes, so every prefix length the loop tries is a real truncation.
    ASSERT_GT(head.size(), 4096);
    for (qsizetype n = 0; n <= 4096; ++n) {
        const QSize size = VideoFile::AviFrameSize(head.left(n));
        EXPECT_TRUE(!size.isValid() || size == QSize(320, 240)) << n;
    }
    // A fixed seed makes the damage the same in every run; only bytes in the first 300 are
    // altered.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = head.left(2048);
        for (int flips = 0; flips < 4; ++flips)
            damaged[random() % 300] = char(damaged[random() % 300] ^ (1 << (random() % 8)));
        const QSize size = VideoFile::AviFrameSize(damaged);
        if (size.isValid()) {
            EXPECT_GT(size.width(), 0);
            EXPECT_GT(size.height(), 0);
        }
    }
}

TEST(IsKnownContainer, RecognisesVideoContainersOnly)
{
    QByteArray ts(188 * 3 + 1, '\0');
    // Sync bytes at 0, 188 and 376; the 300-byte prefix below keeps only the first two and is
    // expected to be rejected.
    ts[0] = ts[188] = ts[376] = 0x47;
    struct Case {
        const char* what;
        QByteArray head;
        bool known;
    };
    const Case cases[] = {
        {"AVI", sampleHead(), true},
        {"MP4",
         QByteArray("\0\0\0\x20"
                    "ftypisom",
                    12),
         true},
        {"QuickTime starting with a free box",
         QByteArray("\0\0\0\x08"
                    "wide",
                    8),
         true},
        {"Matroska", QByteArray("\x1a\x45\xdf\xa3\x01", 5), true},
        {"ASF", QByteArray("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6", 9), true},
        {"MPEG program stream", QByteArray("\0\0\1\xba\x44", 5), true},
        {"transport stream", ts, true},
        {"Ogg", QByteArray("OggS\0\2"), true},
        {"WAVE is RIFF but no video", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), false},
        {"text", QByteArray("hello, world\r\n"), false},
        {"a JPEG", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10), false},
        {"empty", QByteArray(), false},
        {"too short for a transport stream", ts.left(300), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoFile::IsKnownContainer(c.head), c.known) << c.what;
}

} // namespace
