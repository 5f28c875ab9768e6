/*
 * Tests of the fixed 1505-byte network record. It holds five counted strings, each a length byte
 * plus 100 character bytes, at offsets 0, 101, 202, 303 and 404. A 1000-byte Data area follows at
 * 505. The tests build records through the fields' setters, serialize them with toBytes and read
 * them back with decode, checking offsets, zero padding, cutting of long values, byte-for-byte
 * Cyrillic and exact comparison of command words.
 */
#include "netrecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// QByteArray::mid returns fewer than size bytes when the range runs past the end, so a wrong
// offset shows up as a size mismatch rather than a crash.
QByteArray fieldBytes(const QByteArray& record, int offset, int size) { return record.mid(offset, size); }

TEST(NetRecord, ANewRecordIs1505ZeroBytes)
{
    const TNetRecord record;
    // Every unset field must serialize as zeros: 5 × 101 bytes of counted strings plus 1000 of
    // Data gives the 1505 bytes checked.
    const QByteArray bytes = record.toBytes();
    ASSERT_EQ(bytes.size(), 1505);
    EXPECT_EQ(bytes, QByteArray(1505, '\0'));
}

TEST(NetRecord, FieldsStandAtTheirOffsets)
{
    TNetRecord record;
    record.Command.setText(QString::fromLatin1(NetCommand::DisplayType));
    record.Sender.setText(QString::fromLatin1(ServerSender));
    record.Text.setText(QStringLiteral("3"));
    record.Target.setText(QStringLiteral("127.0.0.2"));
    record.ClientId.setText(QStringLiteral("127.0.0.2"));
    record.setDataText(QStringLiteral("[DisplayParams_Client1_3]\r\n"));
    const QByteArray b = record.toBytes();

    const struct {
        int offset;
        QByteArray value;
    } fields[] = {{0, "DISPLAY_TYPE"}, {101, "SERVER"}, {202, "3"}, {303, "127.0.0.2"}, {404, "127.0.0.2"}};
    for (const auto& f : fields) {
        // The first byte of each field is its length, so "DISPLAY_TYPE" at 0 must carry 12 there
        // and "SERVER" at 101 must carry 6.
        EXPECT_EQ(static_cast<unsigned char>(b[f.offset]), f.value.size()) << "length byte at " << f.offset;
        EXPECT_EQ(fieldBytes(b, f.offset + 1, static_cast<int>(f.value.size())), f.value);
        // The character bytes after the value stay zero.
        EXPECT_EQ(
            fieldBytes(b, f.offset + 1 + static_cast<int>(f.value.size()), 100 - static_cast<int>(f.value.size())),
            QByteArray(100 - f.value.size(), '\0'));
    }
    // Data starts right after the fifth field, at 404 + 101 = 505, and the 27 bytes are exactly
    // the section line with its CRLF.
    EXPECT_EQ(fieldBytes(b, 505, 27), QByteArray("[DisplayParams_Client1_3]\r\n"));
    // Everything after the data text, from 505 + 27 = 532 to the end, stays zero.
    EXPECT_EQ(fieldBytes(b, 532, 1505 - 532), QByteArray(1505 - 532, '\0'));
}

TEST(NetRecord, CountedStringsAreCutAt100BytesOfEncodedText)
{
    TNetRecord record;
    // "Client " is 7 characters, so with 113 more the name is 120, 20 beyond what the field holds.
    const QString name = QStringLiteral("Client ") + QString(113, QLatin1Char('x')); // 120 characters
    record.ClientId.setText(name);
    EXPECT_EQ(record.ClientId.Length, 100);
    EXPECT_EQ(record.ClientId.text(), name.left(100));
    // ClientId's 100 character bytes run from 405 to 504, so a zero at 505 shows the cut value did
    // not spill into Data.
    EXPECT_EQ(static_cast<unsigned char>(record.toBytes()[505]), 0u) << "the cut value runs into Data";

    // Cyrillic is one byte a character, so 100 Cyrillic letters fit exactly.
    record.Text.setText(QString(150, QChar(0x0416)));
    EXPECT_EQ(record.Text.Length, 100);
    // Each of these letters encodes to one byte, so 150 letters are cut to the first 100 encoded
    // bytes, not to a smaller count of characters.
    EXPECT_EQ(record.Text.bytes(), QByteArray(100, '\xC6'));
}

TEST(NetRecord, CyrillicPassesByteForByte)
{
    TNetRecord record;
    record.Text.setText(QStringLiteral("Привет, экран №1"));
    const QByteArray expected = "\xCF\xF0\xE8\xE2\xE5\xF2, \xFD\xEA\xF0\xE0\xED \xB9"
                                "1";
    EXPECT_EQ(record.Text.bytes(), expected);
    // decode reads from a raw pointer, so the round trip goes through the same 1505-byte layout
    // the wire uses.
    const TNetRecord back = TNetRecord::decode(record.toBytes().constData());
    EXPECT_EQ(back.Text.text(), QStringLiteral("Привет, экран №1"));
}

TEST(NetRecord, DataOf1000FillsTheFieldAndLongerIsCut)
{
    const struct {
        int length;
        int stored;
    } cases[] = {{0, 0}, {1, 1}, {999, 999}, {1000, 1000}, {1001, 1000}, {5000, 1000}};
    for (const auto& c : cases) {
        TNetRecord record;
        QString text;
        for (int i = 0; i < c.length; ++i)
            text.append(QChar('a' + i % 26));
        record.setDataText(text);
        const QByteArray bytes = record.toBytes();
        ASSERT_EQ(bytes.size(), 1505);
        EXPECT_EQ(record.dataText(), text.left(c.stored)) << c.length;
        // The unused tail of Data stays zero; for 999 that is the single byte at 1504, for 1000
        // and longer it is empty.
        EXPECT_EQ(fieldBytes(bytes, 505 + c.stored, 1000 - c.stored), QByteArray(1000 - c.stored, '\0')) << c.length;
    }
    // Setting a shorter text clears what a longer one left behind.
    TNetRecord record;
    record.setDataText(QString(1000, QLatin1Char('z')));
    record.setDataText(QStringLiteral("ab"));
    // After "ab" at 505 and 506, every byte from 507 to the end (1505 − 507 = 998) must be zero
    // again.
    EXPECT_EQ(record.toBytes().mid(507), QByteArray(998, '\0'));
}

TEST(NetRecord, ALengthByteAbove100NeverRunsIntoTheNextField)
{
    QByteArray raw(1505, '\0');
    // A length byte of 255 claims more than the 100 character bytes the field has; the test
    // expects decode to take only those 100.
    raw[0] = static_cast<char>(255);
    std::memset(raw.data() + 1, 'C', 100);
    // Sender's length byte sits at 101, right after Command's 100 characters, so an overrun would
    // swallow it.
    raw[101] = 6;
    std::memcpy(raw.data() + 102, "SERVER", 6);
    const TNetRecord record = TNetRecord::decode(raw.constData());
    EXPECT_EQ(record.Command.bytes(), QByteArray(100, 'C'));
    EXPECT_EQ(record.Sender.text(), QStringLiteral("SERVER"));
    // Relaying forwards the bytes as they arrived, the odd length byte included.
    EXPECT_EQ(record.toBytes(), raw);
}

TEST(NetRecord, TwoRecordsInOneBuffer)
{
    TNetRecord first, second;
    first.Command.setText(QString::fromLatin1(NetCommand::Register));
    first.ClientId.setText(QStringLiteral("Client 1"));
    second.Command.setText(QString::fromLatin1(NetCommand::Kick));
    second.Text.setText(QString::fromLatin1(NetCommand::Kick));
    QByteArray stream = first.toBytes() + second.toBytes();
    // Two records back to back are exactly 2 × 1505 bytes, with no separator between them.
    ASSERT_EQ(stream.size(), 3010);
    const TNetRecord a = TNetRecord::decode(stream.constData());
    // The second record is decoded at TNetRecord::Size bytes into the buffer, the same 1505 as
    // above.
    const TNetRecord b = TNetRecord::decode(stream.constData() + TNetRecord::Size);
    EXPECT_TRUE(a.Command == NetCommand::Register);
    EXPECT_EQ(a.ClientId.text(), QStringLiteral("Client 1"));
    EXPECT_TRUE(b.Command == NetCommand::Kick);
    // Text was set from NetCommand::Kick, so this also pins that constant to the word "KICK".
    EXPECT_EQ(b.Text.text(), QStringLiteral("KICK"));
}

TEST(NetRecord, CommandWordsCompareExactly)
{
    const struct {
        const char* word;
        bool isKick;
    } cases[] = {{"KICK", true}, {"kick", false}, {"Kick", false}, {"KICK ", false}, {"KIC", false}, {"", false}};
    for (const auto& c : cases) {
        TNetRecord record;
        record.Command.setText(QString::fromLatin1(c.word));
        EXPECT_EQ(record.Command == NetCommand::Kick, c.isKick) << "\"" << c.word << "\"";
    }
    // These words travel on the wire, so their exact spelling is fixed here.
    EXPECT_STREQ(NetCommand::Register, "REGISTER");
    EXPECT_STREQ(NetCommand::DisplayType, "DISPLAY_TYPE");
    EXPECT_STREQ(NetCommand::Message, "MESSAGE");
    EXPECT_STREQ(NetCommand::Dialog, "DIALOG");
    EXPECT_STREQ(ServerSender, "SERVER");
}

} // namespace
