/*
 * Tests of the single-byte code-page converter between bytes and Qt text. Every byte must
 * round-trip through text, agree with iconv's CP1251 table wherever iconv assigns a character, and
 * map its one unassigned byte to the C1 control of the same number. Characters outside the page
 * each become one '?', counting a surrogate pair as one character. foldCase lowercases both Latin
 * and Cyrillic bytes.
 */
#include "cp1251.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace {

// What the C library's own converter makes of one byte; empty when it knows no character for it.
QString iconvDecode(unsigned char byte)
{
    // When the C library has no such converter, iconv_open returns (iconv_t)-1, and the empty
    // result makes the caller skip the byte.
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    char in[1] = {static_cast<char>(byte)};
    char16_t out[4] = {};
    char* inPtr = in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    // One input byte yields at most one UTF-16 unit here; the length is the bytes written divided
    // by 2.
    size_t outLeft = sizeof out;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A failed conversion, as for a byte with no character, also gives the empty result.
    if (rc == static_cast<size_t>(-1))
        return {};
    return QString::fromUtf16(out, static_cast<qsizetype>((sizeof out - outLeft) / 2));
}

TEST(Cp1251, EveryByteSurvivesBytesToTextToBytes)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = cp1251::toUnicode(all);
    // 256 characters for 256 bytes: each byte maps to exactly one character, none dropped or
    // merged.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(cp1251::fromUnicode(text), all);
}

TEST(Cp1251, AgreesWithTheCLibraryOnEveryAssignedByte)
{
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        const QString expected = iconvDecode(static_cast<unsigned char>(b));
        if (expected.isEmpty())
            continue;
        ++compared;
        EXPECT_EQ(QString(QChar(cp1251::toUnicode(static_cast<unsigned char>(b)))), expected) << "byte " << b;
    }
    // With no converter at all, nothing was compared and the test is skipped rather than passed.
    if (compared == 0)
        GTEST_SKIP() << "the C library has no CP1251 converter here";
    // All but at most one byte must have been compared, leaving room for the unassigned byte
    // checked in the next test.
    EXPECT_GE(compared, 255);
}

TEST(Cp1251, TheUnassignedByteMapsToItsC1Control)
{
    // The unassigned byte keeps its own number in both directions, which makes the full round trip
    // possible.
    EXPECT_EQ(cp1251::toUnicode(0x98), u'\u0098');
    EXPECT_EQ(cp1251::fromUnicode(QString(QChar(0x0098))), QByteArray("\x98"));
}

TEST(Cp1251, KnownCharacters)
{
    const struct {
        const char16_t* text;
        const char* bytes;
    } cases[] = {
        {u"Дисплей № ", "\xC4\xE8\xF1\xEF\xEB\xE5\xE9 \xB9 "},
        {u"АЯаяЁё", "\xC0\xDF\xE0\xFF\xA8\xB8"},
        {u"€‚„…–—™", "\x88\x82\x84\x85\x96\x97\x99"},
        {u"ҐґЇїІіЄє", "\xA5\xB4\xAF\xBF\xB2\xB3\xAA\xBA"},
        {u"Client 1", "Client 1"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(cp1251::fromUnicode(text), QByteArray(c.bytes)) << text.toStdString();
        EXPECT_EQ(cp1251::toUnicode(QByteArray(c.bytes)), text);
    }
}

TEST(Cp1251, CharactersOutsideThePageBecomeOneQuestionMarkEach)
{
    // Each unmappable character, whether one or two UTF-16 units, becomes exactly one '?'.
    EXPECT_EQ(cp1251::fromUnicode(QString::fromUtf16(u"aä中b")), QByteArray("a??b"));
    // A character beyond the BMP is one character although it takes two UTF-16 units.
    EXPECT_EQ(cp1251::fromUnicode(QString::fromUtf16(u"x\U0001F600y")), QByteArray("x?y"));
    // A lone surrogate is no character of the page either.
    EXPECT_EQ(cp1251::fromUnicode(QString(QChar(0xD800))), QByteArray("?"));
}

TEST(Cp1251, FoldCaseCoversLatinAndCyrillic)
{
    EXPECT_EQ(cp1251::foldCase('A'), 'a');
    EXPECT_EQ(cp1251::foldCase('z'), 'z');
    // Cyrillic capitals fold to their small letters, as Latin ones do; digits and small letters
    // are unchanged.
    EXPECT_EQ(cp1251::foldCase(0xC6), 0xE6); // Ж -> ж
    EXPECT_EQ(cp1251::foldCase(0xA8), 0xB8); // Ё -> ё
    EXPECT_EQ(cp1251::foldCase(0xA5), 0xB4); // Ґ -> ґ
    EXPECT_EQ(cp1251::foldCase('1'), '1');
}

} // namespace
