#pragma once
// The one message on the wire between the server and its display clients: a record of
// exactly 1505 bytes whose layout in memory is its layout on the wire.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// A length byte followed by 100 character bytes, no terminator.
struct TCountedString {
    static constexpr int Capacity = 100;

    uint8_t Length = 0;
    char Chars[Capacity] = {};

    // The value; a length byte above 100 (which no program writes) is read as 100.
    QByteArray bytes() const;
    QString text() const;
    // Places the value, cut at 100 bytes of its Windows-1251 text; the rest stays zero.
    void setBytes(const QByteArray& value);
    void setText(const QString& value);
    bool operator==(const char* word) const;
};

struct TNetRecord {
    static constexpr size_t Size = 1505;
    static constexpr int DataSize = 1000;

    TCountedString Command;
    TCountedString Sender;
    TCountedString Text;
    TCountedString Target;
    TCountedString ClientId;
    char Data[DataSize] = {};

    // Data up to its first zero byte (all 1000 bytes when it is full).
    QByteArray dataBytes() const;
    QString dataText() const;
    // Zero-fills Data, then copies the first 1000 bytes of the value.
    void setDataBytes(const QByteArray& value);
    void setDataText(const QString& value);

    void encode(char* buffer) const;
    static TNetRecord decode(const char* buffer);
    QByteArray toBytes() const;
};

static_assert(sizeof(TCountedString) == 101);
static_assert(sizeof(TNetRecord) == TNetRecord::Size);
static_assert(offsetof(TNetRecord, Sender) == 101);
static_assert(offsetof(TNetRecord, Text) == 202);
static_assert(offsetof(TNetRecord, Target) == 303);
static_assert(offsetof(TNetRecord, ClientId) == 404);
static_assert(offsetof(TNetRecord, Data) == 505);

// Command words, compared exactly (same length, same bytes, case included).
namespace NetCommand {
inline constexpr char Register[] = "REGISTER";
inline constexpr char DisplayType[] = "DISPLAY_TYPE";
inline constexpr char Kick[] = "KICK";
inline constexpr char Message[] = "MESSAGE";
inline constexpr char Dialog[] = "DIALOG";
} // namespace NetCommand

// The server signs every record it builds with this name.
inline constexpr char ServerSender[] = "SERVER";
