#pragma once
// Ini files as the Windows profile-string functions read and write them: single-byte
// Windows-1251 text, CR LF lines, section and key names matched without regard to case,
// values read back up to 2047 characters.
//
// Every call opens, reads (or rewrites) and closes the file. Calls on one file exclude each
// other through one lock per path, across threads, and a write replaces the file atomically,
// so that a crash never leaves half an ini file behind.
#include <QString>
#include <QStringList>

class TIniFile {
public:
    // Longest value that a read returns, in characters.
    static constexpr int MaxValueLength = 2047;

    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    // The keys of the section in the order in which they stand in the file.
    QStringList ReadSection(const QString& section) const;

    // Writes raise Exception("Unable to write to " + FileName()) when the file cannot be
    // replaced; the file then stays as it was.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value);

private:
    QString fileName_;
};

// Integer text as the ini files hold it: decimal, or hexadecimal after "0x" or "$".
// Returns false for anything else (the caller then uses its default).
bool parseIniInteger(const QString& text, int& value);
