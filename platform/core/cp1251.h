#pragma once
// Windows-1251, the single-byte code page of every byte on the wire and in every ini file.
// Text in memory is QString; these two functions are the only place that converts.
#include <QByteArray>
#include <QString>

namespace cp1251 {

// Characters outside the code page become '?', one per code point.
QByteArray fromUnicode(const QString& text);
QString toUnicode(const char* bytes, qsizetype length);
inline QString toUnicode(const QByteArray& bytes) { return toUnicode(bytes.constData(), bytes.size()); }

// The code point a byte stands for. 0x98, which the code page leaves unassigned, maps to the
// C1 control U+0098 so that every byte survives bytes -> text -> bytes.
char16_t toUnicode(unsigned char byte);

// Byte-level lower case for names matched without regard to case (Cyrillic included).
unsigned char foldCase(unsigned char byte);

} // namespace cp1251
