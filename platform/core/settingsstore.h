#pragma once
// The per-user typed settings store: keys named by a backslash-separated path, each holding
// named values that keep their type, a 32-bit number or a text. Reading a value as the
// other type fails, as reading the wrong type from a registry key does.
//
// A key lives under $XDG_CONFIG_HOME (default ~/.config) as the folder of its path, matched
// without regard to case as key names are; its values are one file in that folder, replaced
// atomically on every write.
#include <QString>

#include <cstdint>
#include <optional>

class TSettingsKey {
public:
    enum class ValueType { Number, Text };

    // Opens the key; with canCreate it is created when missing. Throws Exception when the
    // key does not exist (and may not be created) or cannot be created.
    TSettingsKey(const QString& keyPath, bool canCreate);

    const QString& FolderPath() const { return folder_; }
    // The file that holds the key's values.
    QString ValuesFilePath() const;

    bool ValueExists(const QString& name) const;
    std::optional<ValueType> TypeOf(const QString& name) const;

    // Throw Exception when the value is missing or has the other type.
    int32_t ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const { return ReadInteger(name) != 0; }
    QString ReadString(const QString& name) const;

    // Throw Exception when the key's file cannot be written; it then stays as it was.
    void WriteInteger(const QString& name, int32_t value);
    void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    void WriteString(const QString& name, const QString& value);
    void DeleteValue(const QString& name);

    // The folder under which every key lives.
    static QString RootFolder();

private:
    QString folder_;
};
