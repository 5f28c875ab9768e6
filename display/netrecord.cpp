/*
 * Converts the record's counted strings and its data field between raw bytes and Windows-1251
 * text. It also copies whole records to and from raw buffers byte for byte, which the
 * static_asserts on sizes and offsets make match the wire.
 */
#include "netrecord.h"

#include "cp1251.h"

#include <algorithm>
#include <cstring>

QByteArray TCountedString::bytes() const { return QByteArray(Chars, std::min<int>(Length, Capacity)); }

QString TCountedString::text() const { return cp1251::toUnicode(bytes()); }

void TCountedString::setBytes(const QByteArray& value)
{
    const int n = std::min<int>(static_cast<int>(value.size()), Capacity);
    // Clearing first stops the bytes of a longer earlier value from staying in the record.
    std::memset(Chars, 0, sizeof Chars);
    std::memcpy(Chars, value.constData(), static_cast<size_t>(n));
    Length = static_cast<uint8_t>(n);
}

void TCountedString::setText(const QString& value) { setBytes(cp1251::fromUnicode(value)); }

bool TCountedString::operator==(const char* word) const
{
    const size_t n = std::strlen(word);
    // The length is compared first, so "KICK" does not match a stored "KICKED".
    return std::min<int>(Length, Capacity) == static_cast<int>(n) && std::memcmp(Chars, word, n) == 0;
}

QByteArray TNetRecord::dataBytes() const
{
    const void* zero = std::memchr(Data, 0, sizeof Data);
    const auto n = zero ? static_cast<const char*>(zero) - Data : qsizetype(DataSize);
    return QByteArray(Data, n);
}

QString TNetRecord::dataText() const { return cp1251::toUnicode(dataBytes()); }

void TNetRecord::setDataBytes(const QByteArray& value)
{
    std::memset(Data, 0, sizeof Data);
    // A value of 1000 bytes leaves no zero byte, so dataBytes then reads all 1000.
    std::memcpy(Data, value.constData(), static_cast<size_t>(std::min<qsizetype>(value.size(), DataSize)));
}

void TNetRecord::setDataText(const QString& value) { setDataBytes(cp1251::fromUnicode(value)); }

// The buffer must hold at least 1505 bytes.
void TNetRecord::encode(char* buffer) const { std::memcpy(buffer, this, Size); }

TNetRecord TNetRecord::decode(const char* buffer)
{
    TNetRecord record;
    std::memcpy(&record, buffer, Size);
    return record;
}

QByteArray TNetRecord::toBytes() const { return QByteArray(reinterpret_cast<const char*>(this), Size); }
