/*
 * Keeps each settings key as a folder under the root folder and its values as one text file in it,
 * read whole and rewritten whole on every change. Reads load the file, find the value by
 * case-insensitive name and check its type; writes and deletes go through modify, which loads,
 * changes and saves the list under one process-wide mutex. Parsing is lenient: a line that does
 * not parse is dropped, so it is gone from the file after the next write. The key's folder is
 * resolved once, in the constructor, matching existing folder names without regard to case.
 */
#include "settingsstore.h"

#include "atomicfile.h"
#include "exception.h"

#include <QDir>
#include <QFile>

#include <map>
#include <mutex>
#include <vector>

namespace {

// The values of one key, one line each, in the order in which they were first written:
//   "name"=dword:0000002a
//   "name"="text with \" and \\ escaped"
// Text is UTF-8.
constexpr char ValuesFileName[] = "values.reg";

// One parsed line of the values file; number has meaning only for Number values and text only for
// Text values, and name keeps the spelling it was first written with.
struct Value {
    QString name;
    TSettingsKey::ValueType type;
    int32_t number = 0;
    QString text;
};

// One lock for every key in the process, held across each load or load-change-save, so two writes
// from this process cannot both load the old list and lose one change; being a std::mutex, it does
// not order access from other processes.
std::mutex g_fileMutex;

// Escapes a quote or backslash with a backslash and writes line breaks as \n and \r, so every
// value stays on its own line; for example a"b becomes "a\"b" once the outer quotes are added.
QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// Reads a quoted text starting at pos (on the opening quote); pos ends after the closing one.
bool unquote(const QString& line, qsizetype& pos, QString& out)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == QLatin1Char('"'))
            return true;
        // A backslash takes the next character literally except n and r, which become line breaks;
        // a backslash as the last character falls through to the else branch, and the missing
        // closing quote then makes the call fail.
        if (c == QLatin1Char('\\') && pos < line.size()) {
            const QChar e = line[pos++];
            out += e == QLatin1Char('n') ? QChar(u'\n') : e == QLatin1Char('r') ? QChar(u'\r') : e;
        } else {
            out += c;
        }
    }
    return false;
}

std::vector<Value> loadValues(const QString& folder)
{
    std::vector<Value> values;
    // A missing or unreadable file reads as a key with no values.
    QFile file(folder + QLatin1Char('/') + QLatin1String(ValuesFileName));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        qsizetype pos = 0;
        Value value;
        // The name must be quoted and followed at once by '='; any other line, including the empty
        // one after the final newline, is skipped.
        if (!unquote(line, pos, value.name) || pos >= line.size() || line[pos] != QLatin1Char('='))
            continue;
        ++pos;
        const QString rest = line.mid(pos).trimmed();
        if (rest.startsWith(QLatin1String("dword:"))) {
            bool ok = false;
            // Eight hex digits as written by saveValues: 0000002a gives 42, and ffffffff gives
            // 4294967295, which the cast turns into -1.
            const uint32_t bits = rest.mid(6).toUInt(&ok, 16);
            if (!ok)
                continue;
            value.type = TSettingsKey::ValueType::Number;
            value.number = static_cast<int32_t>(bits);
        } else {
            qsizetype textPos = 0;
            // Anything after the closing quote of the text is ignored.
            if (!unquote(rest, textPos, value.text))
                continue;
            value.type = TSettingsKey::ValueType::Text;
        }
        values.push_back(std::move(value));
    }
    return values;
}

void saveValues(const QString& folder, const std::vector<Value>& values)
{
    QString text;
    for (const Value& v : values) {
        text += quoted(v.name) + QLatin1Char('=');
        // Numbers are written as their 32-bit pattern in eight zero-padded hex digits, so -1
        // becomes dword:ffffffff and reads back as -1.
        if (v.type == TSettingsKey::ValueType::Number)
            text += QStringLiteral("dword:%1").arg(static_cast<uint32_t>(v.number), 8, 16, QLatin1Char('0'));
        else
            text += quoted(v.text);
        text += QLatin1Char('\n');
    }
    // The whole list, in list order, is handed over as the file's new content.
    ReplaceFileAtomically(folder + QLatin1Char('/') + QLatin1String(ValuesFileName), text.toUtf8());
}

// Case-insensitive, and the first match wins, so Width finds a value stored as WIDTH.
const Value* find(const std::vector<Value>& values, const QString& name)
{
    for (const Value& v : values)
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

template <class Change>
void modify(const QString& folder, Change change)
{
    std::lock_guard lock(g_fileMutex);
    // The list is loaded afresh for every change rather than cached, so each write starts from
    // what the file holds now.
    std::vector<Value> values = loadValues(folder);
    change(values);
    saveValues(folder, values);
}

void setValue(std::vector<Value>& values, Value value)
{
    // An existing value keeps its stored spelling and its place: writing WIDTH over Width leaves
    // the line named Width; a new name goes to the end, which is how the file keeps first-write
    // order.
    for (Value& v : values) {
        if (v.name.compare(value.name, Qt::CaseInsensitive) == 0) {
            value.name = v.name;
            v = std::move(value);
            return;
        }
    }
    values.push_back(std::move(value));
}

} // namespace

QString TSettingsKey::RootFolder()
{
    // An empty XDG_CONFIG_HOME counts as unset.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.isEmpty())
        return config;
    return QDir::homePath() + QStringLiteral("/.config");
}

TSettingsKey::TSettingsKey(const QString& keyPath, bool canCreate)
{
    QString folder = RootFolder();
    // Empty parts are dropped, so doubled, leading or trailing backslashes are ignored, and a path
    // with no names at all opens the root folder itself.
    const QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // Rejecting these keeps each part a single folder name directly below the previous folder.
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('/')))
            throw Exception(QStringLiteral("Invalid key name '%1'").arg(keyPath));
        // Key names are matched without regard to case: reuse a folder spelt otherwise.
        QString name = part;
        // Only an existing folder can supply the spelling; hidden folders count too, and if
        // several differ only in case the first one listed is taken.
        const QStringList existing = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& candidate : existing) {
            if (candidate.compare(part, Qt::CaseInsensitive) == 0) {
                name = candidate;
                break;
            }
        }
        folder += QLatin1Char('/') + name;
    }
    if (!QDir(folder).exists()) {
        if (!canCreate)
            throw Exception(QStringLiteral("Key '%1' does not exist").arg(keyPath));
        // mkpath also creates any missing folders above the key's own.
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("Failed to create key '%1'").arg(keyPath));
    }
    folder_ = folder;
}

QString TSettingsKey::ValuesFilePath() const { return folder_ + QLatin1Char('/') + QLatin1String(ValuesFileName); }

bool TSettingsKey::ValueExists(const QString& name) const { return TypeOf(name).has_value(); }

std::optional<TSettingsKey::ValueType> TSettingsKey::TypeOf(const QString& name) const
{
    std::lock_guard lock(g_fileMutex);
    const std::vector<Value> values = loadValues(folder_);
    if (const Value* v = find(values, name))
        return v->type;
    return std::nullopt;
}

int32_t TSettingsKey::ReadInteger(const QString& name) const
{
    std::lock_guard lock(g_fileMutex);
    const std::vector<Value> values = loadValues(folder_);
    const Value* v = find(values, name);
    // A missing value and a value of the other type throw the same exception.
    if (!v || v->type != ValueType::Number)
        throw Exception(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v->number;
}

QString TSettingsKey::ReadString(const QString& name) const
{
    std::lock_guard lock(g_fileMutex);
    const std::vector<Value> values = loadValues(folder_);
    const Value* v = find(values, name);
    if (!v || v->type != ValueType::Text)
        throw Exception(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v->text;
}

void TSettingsKey::WriteInteger(const QString& name, int32_t value)
{
    modify(folder_, [&](std::vector<Value>& values) { setValue(values, Value{name, ValueType::Number, value, {}}); });
}

void TSettingsKey::WriteString(const QString& name, const QString& value)
{
    modify(folder_, [&](std::vector<Value>& values) { setValue(values, Value{name, ValueType::Text, 0, value}); });
}

void TSettingsKey::DeleteValue(const QString& name)
{
    // Removes every value whose name matches in any case; the file is rewritten even when nothing
    // matched.
    modify(folder_, [&](std::vector<Value>& values) {
        std::erase_if(values, [&](const Value& v) { return v.name.compare(name, Qt::CaseInsensitive) == 0; });
    });
}
