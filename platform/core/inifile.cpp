/*
 * Implements TIniFile by working on the whole file as bytes on every call. Reads take the per-path
 * lock only while loading the file. They then parse the copy outside the lock: LineReader turns it
 * into Line records that point into the buffer, and forEachLineOfSection hands over the lines of
 * one section. A write holds the lock from reading the file until it is replaced. withValue builds
 * the new content in between, so two writers on one path in this process cannot lose each other's
 * update. Text crosses into and out of bytes only through cp1251, and names are compared with its
 * byte fold.
 */
#include "inifile.h"

#include "atomicfile.h"
#include "cp1251.h"
#include "exception.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- one lock per file path ---------------------------------------------------------------

std::mutex& lockFor(const QString& fileName)
{
    // Entries are never removed, so a returned mutex reference stays valid for the rest of the
    // program; registryMutex guards only the map.
    static std::mutex registryMutex;
    static std::map<QString, std::unique_ptr<std::mutex>> locks;
    // The key is normalised so that "a.ini" and "./a.ini" share one lock. A relative name resolves
    // against the current directory at the time of the call.
    const QString key =
        QDir::cleanPath(QDir::isAbsolutePath(fileName) ? fileName : QDir::current().absoluteFilePath(fileName));
    std::lock_guard guard(registryMutex);
    auto& slot = locks[key];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

// ---- reading the file -----------------------------------------------------------------------

// The whole file; a missing or unreadable file reads as empty.
std::string readFile(const QString& fileName)
{
    std::string bytes;
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat st {};
    // Expected size is 0 when fstat fails or reports no size; the loop below then still reads
    // whatever the file yields.
    size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    // Read what fstat announced in one go, then whatever the file grew by meanwhile.
    bytes.resize(expected + 1);
    size_t got = 0;
    for (;;) {
        // The one spare byte beyond the announced size means an unchanged file ends with a read of
        // 0 and needs no growth; only a file that grew triggers this doubling.
        if (got == bytes.size())
            bytes.resize(bytes.size() * 2 + 4096);
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A read interrupted by a signal is retried rather than taken as the end of the file.
        if (n < 0 && errno == EINTR)
            continue;
        // Both end of file and a read error stop the loop. Whatever was read so far is kept.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

// The text that the profile functions see ends at the first NUL byte.
size_t readableLength(const std::string& bytes)
{
    // Bytes after a NUL are invisible to reads, but withValue copies them back unchanged because
    // it appends the tail up to npos.
    const size_t nul = bytes.find('\0');
    return nul == std::string::npos ? bytes.size() : nul;
}

// ---- the line model ---------------------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The fold maps one byte to one byte, so names of different byte length can never match.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (cp1251::foldCase(static_cast<unsigned char>(a[i])) != cp1251::foldCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

enum class LineKind { Blank, Section, Key, Other };

// All offsets and views point into the caller's byte buffer, so a Line is only meaningful while
// that buffer lives and is unchanged.
struct Line {
    size_t begin = 0;      // first byte of the line
    size_t contentEnd = 0; // end of the line without its CR LF / LF
    size_t end = 0;        // first byte of the next line
    LineKind kind = LineKind::Blank;
    std::string_view name;  // section or key name, trimmed
    size_t nameEnd = 0;     // end of the key name in the buffer
    bool hasValue = false;  // the key line has an '='
    std::string_view value; // trimmed value
};

// Walks the lines of text[0, length).
class LineReader {
public:
    LineReader(const char* text, size_t length) : text_(text), length_(length) {}

    // Reads the next line; unless `full` is set, only a section header is recognised (the
    // cheap scan over sections that are of no interest).
    bool next(Line& line, bool full = true)
    {
        if (pos_ >= length_)
            return false;
        line = Line{};
        line.begin = pos_;
        // Without an LF the line runs to the end of the text, and end equals contentEnd; withValue
        // relies on this to know that the last line needs a line break added.
        const void* lf = std::memchr(text_ + pos_, '\n', length_ - pos_);
        size_t contentEnd = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text_) : length_;
        line.end = lf ? contentEnd + 1 : length_;
        // Only a CR directly before the LF is removed, so both CR LF and LF endings work; a CR
        // elsewhere stays part of the line.
        if (contentEnd > pos_ && text_[contentEnd - 1] == '\r')
            --contentEnd;
        line.contentEnd = contentEnd;
        pos_ = line.end;
        classify(line, full);
        return true;
    }

private:
    // Sets kind, name and value, with blanks trimmed from both ends of the line first. A line that
    // is empty after trimming stays Blank.
    void classify(Line& line, bool full) const
    {
        size_t b = line.begin;
        size_t e = line.contentEnd;
        while (b < e && isBlank(text_[b]))
            ++b;
        // In the cheap mode, any line that does not start with '[' is left Blank, which the
        // callers ignore outside the wanted section.
        if (!full && (b == e || text_[b] != '['))
            return;
        while (e > b && isBlank(text_[e - 1]))
            --e;
        if (b == e)
            return;
        const std::string_view trimmed(text_ + b, e - b);
        // A comment is Other. It never matches a key, but withValue still treats it as a non-blank
        // line when choosing where to insert.
        if (trimmed.front() == ';') {
            line.kind = LineKind::Other;
            return;
        }
        // The name ends at the last ']', so "[a]b]" names "a]b" and text after the last ']' is
        // ignored. A '[' line without any ']' falls through and becomes a key.
        if (trimmed.front() == '[') {
            const size_t close = trimmed.rfind(']');
            if (close != std::string_view::npos) {
                std::string_view name = trimmed.substr(1, close - 1);
                while (!name.empty() && isBlank(name.front()))
                    name.remove_prefix(1);
                while (!name.empty() && isBlank(name.back()))
                    name.remove_suffix(1);
                line.kind = LineKind::Section;
                line.name = name;
                return;
            }
        }
        // Every other non-blank line is a key, with or without '='. For " Key = v ", the name is
        // "Key" and the value is "v".
        line.kind = LineKind::Key;
        const size_t eq = trimmed.find('=');
        std::string_view name = eq == std::string_view::npos ? trimmed : trimmed.substr(0, eq);
        while (!name.empty() && isBlank(name.back()))
            name.remove_suffix(1);
        line.name = name;
        // nameEnd is where the trimmed name stops in the buffer; a rewrite keeps the line up to
        // here and replaces the rest.
        line.nameEnd = b + name.size();
        if (eq != std::string_view::npos) {
            std::string_view value = trimmed.substr(eq + 1);
            while (!value.empty() && isBlank(value.front()))
                value.remove_prefix(1);
            line.hasValue = true;
            line.value = value;
        }
    }

    const char* text_;
    size_t length_;
    size_t pos_ = 0;
};

// Visits the lines of the first section named `section`; the visitor returns false to stop.
template <class Visitor>
void forEachLineOfSection(const std::string& bytes, std::string_view section, Visitor&& visit)
{
    LineReader reader(bytes.data(), readableLength(bytes));
    Line line;
    // An empty section name selects the keys before the first header. Once inside, the next header
    // of any name ends the visit, so only the first matching section counts.
    bool inside = section.empty(); // keys before any section form a section without a name
    // Lines are classified in full only inside the wanted section.
    while (reader.next(line, inside)) {
        if (line.kind == LineKind::Section) {
            if (inside)
                return;
            inside = sameName(line.name, section);
            continue;
        }
        if (inside && !visit(line))
            return;
    }
}

// Removes one pair of matching quotes: 'x' and "x" give x, while "x' and a lone quote stay as
// written.
std::string_view unquoted(std::string_view value)
{
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// ---- writing the file -------------------------------------------------------------------------

// Replaces the file by `bytes` atomically (see atomicfile.h).
void replaceFile(const QString& fileName, const std::string& bytes)
{
    ReplaceFileAtomically(fileName, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string toBytes(const QString& text)
{
    const QByteArray b = cp1251::fromUnicode(text);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// A value is one line: a line break in it would end the key and start a line of its own.
std::string valueBytes(const QString& value)
{
    // A NUL is replaced too, because it would hide everything after it from later reads.
    std::string bytes = toBytes(value);
    for (char& c : bytes)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return bytes;
}

// Returns the whole new content. An existing key keeps its indentation and the spelling of its
// name up to nameEnd, gets '=' and the new value, and keeps its own line ending: writing foo=2
// over "  Foo = 1\r\n" gives "  Foo=2\r\n". Otherwise the key is inserted into the section, or the
// section is appended.
std::string withValue(const std::string& bytes, const std::string& section, const std::string& ident,
                      const std::string& value)
{
    const size_t readable = readableLength(bytes);
    LineReader reader(bytes.data(), readable);
    Line line;
    bool inside = section.empty();
    bool sectionFound = section.empty();
    // Inserting after the last non-blank line, rather than before the next header, keeps the blank
    // lines that separate sections after the new key.
    size_t insertAt = 0;           // after the last non-blank line of the section
    bool insertNeedsBreak = false; // that line has no line break of its own
    while (reader.next(line)) {
        if (line.kind == LineKind::Section) {
            if (inside)
                break; // the section ends where the next one starts
            inside = sameName(line.name, section);
            if (inside) {
                sectionFound = true;
                insertAt = line.end;
                // A header with no line break of its own is the last line of the file.
                insertNeedsBreak = line.end == line.contentEnd;
            }
            continue;
        }
        if (!inside)
            continue;
        // Only the first key of that name in the section is rewritten.
        if (line.kind == LineKind::Key && sameName(line.name, ident)) {
            std::string out;
            out.reserve(bytes.size() + value.size());
            out.append(bytes, 0, line.nameEnd);
            out += '=';
            out += value;
            out.append(bytes, line.contentEnd, std::string::npos);
            return out;
        }
        if (line.kind != LineKind::Blank) {
            insertAt = line.end;
            insertNeedsBreak = line.end == line.contentEnd;
        }
    }
    const std::string keyLine = ident + "=" + value + "\r\n";
    std::string out;
    out.reserve(bytes.size() + keyLine.size() + section.size() + 8);
    if (sectionFound) {
        out.append(bytes, 0, insertAt);
        if (insertNeedsBreak)
            out += "\r\n";
        out += keyLine;
        out.append(bytes, insertAt, std::string::npos);
        return out;
    }
    // A missing section is appended after the readable part. If the file is not empty, a line
    // break ends its last line when needed, then a blank line separates the new section; bytes
    // after a NUL follow the new lines.
    out.append(bytes, 0, readable);
    if (readable > 0) {
        if (bytes[readable - 1] != '\n')
            out += "\r\n";
        out += "\r\n";
    }
    out += "[" + section + "]\r\n" + keyLine;
    out.append(bytes, readable, std::string::npos);
    return out;
}

} // namespace

// Accepts an optional sign, then "0x" or "$" for hexadecimal, then at least one digit, after
// trimming. Only ASCII digits and a..f (either case) count, and the running value may not pass
// 0xFFFFFFFF. "12a" and "$" alone return false.
bool parseIniInteger(const QString& text, int& value)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    int base = 10;
    if (t.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    } else if (i < t.size() && t[i] == QLatin1Char('$')) {
        base = 16;
        i += 1;
    }
    if (i >= t.size())
        return false;
    unsigned long long magnitude = 0;
    for (; i < t.size(); ++i) {
        // Decimal digits are accepted in either base; a hex letter is accepted only after a
        // hexadecimal prefix.
        const int digit = t[i].isDigit() && t[i].unicode() < 0x80 ? t[i].unicode() - '0'
                          : base == 16 && QStringLiteral("abcdef").contains(t[i].toLower())
                              ? 10 + (t[i].toLower().unicode() - 'a')
                              : -1;
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (base == 10) {
        if (magnitude > (negative ? 2147483648ull : 2147483647ull))
            return false;
        // Negating through long long lets "-2147483648" reach INT_MIN without overflowing int.
        value = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
        return true;
    }
    // Hexadecimal text covers the full 32 bits: $FFFFFFFF is -1.
    const auto bits = static_cast<uint32_t>(magnitude);
    // The sign negates the 32-bit pattern: "-$1" gives 0u - 1 = 0xFFFFFFFF, that is, -1.
    value = static_cast<int>(negative ? (0u - bits) : bits);
    return true;
}

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {}

// The first key of that name in the first matching section decides. A missing file, section or key
// gives the default.
QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const std::string sectionBytes = toBytes(section);
    const std::string identBytes = toBytes(ident);
    std::string bytes;
    {
        // The lock covers only loading the file; parsing works on the private copy.
        std::lock_guard guard(lockFor(fileName_));
        bytes = readFile(fileName_);
    }
    QString result = defaultValue;
    forEachLineOfSection(bytes, sectionBytes, [&](const Line& line) {
        if (line.kind != LineKind::Key || !sameName(line.name, identBytes))
            return true;
        // A key line without '=' stops the search and leaves the default in place.
        if (line.hasValue) {
            std::string_view value = unquoted(line.value);
            // The cut is in bytes, which here is the same as characters, because each byte becomes
            // one QChar.
            if (value.size() > static_cast<size_t>(MaxValueLength))
                value = value.substr(0, MaxValueLength);
            result = cp1251::toUnicode(value.data(), static_cast<qsizetype>(value.size()));
        }
        return false;
    });
    return result;
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    int value = 0;
    // An empty or unparsable value gives the default, since parsing the empty string fails.
    return parseIniInteger(ReadString(section, ident, QString()), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    // Any non-zero integer is true; text that is not an integer gives the default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

// Lists every key line, including lines without '=' and repeated names, once for each time it
// appears.
QStringList TIniFile::ReadSection(const QString& section) const
{
    const std::string sectionBytes = toBytes(section);
    std::string bytes;
    {
        std::lock_guard guard(lockFor(fileName_));
        bytes = readFile(fileName_);
    }
    QStringList keys;
    forEachLineOfSection(bytes, sectionBytes, [&](const Line& line) {
        // Names keep the case and spelling written in the file.
        if (line.kind == LineKind::Key)
            keys.append(cp1251::toUnicode(line.name.data(), static_cast<qsizetype>(line.name.size())));
        return true;
    });
    return keys;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    const std::string sectionBytes = toBytes(section);
    const std::string identBytes = toBytes(ident);
    const std::string valueText = valueBytes(value);
    // Conversion happens before locking; the lock then spans the read, the rewrite and the
    // replacement.
    std::lock_guard guard(lockFor(fileName_));
    replaceFile(fileName_, withValue(readFile(fileName_), sectionBytes, identBytes, valueText));
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}
