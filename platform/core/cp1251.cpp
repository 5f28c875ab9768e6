/*
 * Converts between Windows-1251 bytes and UTF-16 through lookup tables that a function-local
 * static builds once, on first use. The constructor fills the byte-to-code-point table first,
 * derives the reverse table from it, and derives the case-folding table from both, so that order
 * matters. Each public function only indexes these tables.
 */
#include "cp1251.h"

#include <array>

namespace cp1251 {
namespace {

// Code points of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

struct Tables {
    std::array<char16_t, 256> toUnicode{};
    std::array<unsigned char, 256> fold{};
    // Reverse lookup for everything above Latin-1's ASCII part, indexed by code point
    // below 0x2200 (the highest character of the page is U+2122).
    std::array<unsigned char, 0x2200> fromUnicode{};

    Tables()
    {
        for (int b = 0; b < 256; ++b) {
            // ASCII bytes map to themselves, 0x80..0xBF come from kHigh, and the rest run linearly
            // from U+0410: byte 0xC5 gives 0x0410 + 5 = U+0415.
            char16_t u = b < 0x80 ? char16_t(b) : b < 0xC0 ? kHigh[b - 0x80] : char16_t(0x0410 + (b - 0xC0));
            toUnicode[b] = u;
            // Only bytes from 0x80 up are entered, so a zero entry means the page has no byte for
            // that code point; each user tests ASCII on its own first.
            if (b >= 0x80)
                fromUnicode[u] = static_cast<unsigned char>(b);
        }
        // Lowers each byte's character with Qt and maps the result back into the page; if the
        // lower case has no byte here, the byte folds to itself. 'A' (0x41) folds to 0x61, and
        // 0xC5 (U+0415) folds to 0xE5 (U+0435).
        for (int b = 0; b < 256; ++b) {
            const QChar lower = QChar(toUnicode[b]).toLower();
            const char16_t l = lower.unicode();
            unsigned char folded = static_cast<unsigned char>(b);
            if (l < 0x80)
                folded = static_cast<unsigned char>(l);
            else if (l < fromUnicode.size() && fromUnicode[l] != 0)
                folded = fromUnicode[l];
            fold[b] = folded;
        }
    }
};

const Tables& tables()
{
    // The static local is built once, even when the first calls come from several threads at the
    // same time.
    static const Tables t;
    return t;
}

} // namespace

char16_t toUnicode(unsigned char byte) { return tables().toUnicode[byte]; }

unsigned char foldCase(unsigned char byte) { return tables().fold[byte]; }

QString toUnicode(const char* bytes, qsizetype length)
{
    const auto& t = tables();
    // Each byte becomes exactly one QChar, and the loop writes every slot of the uninitialised
    // buffer.
    QString out(length, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < length; ++i)
        dst[i] = QChar(t.toUnicode[static_cast<unsigned char>(bytes[i])]);
    return out;
}

QByteArray fromUnicode(const QString& text)
{
    const auto& t = tables();
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
        } else if (u < t.fromUnicode.size() && t.fromUnicode[u] != 0) {
            out.append(static_cast<char>(t.fromUnicode[u]));
        } else {
            // A surrogate pair is one character outside the page: one '?'.
            if (QChar::isHighSurrogate(u) && i + 1 < n && text.at(i + 1).isLowSurrogate())
                ++i;
            out.append('?');
        }
    }
    return out;
}

} // namespace cp1251
