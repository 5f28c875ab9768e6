/*
 * Reads, writes and removes autostart desktop entries in the user or machine XDG configuration
 * folder. Folder resolves the base folder from environment variables with fixed fallbacks.
 * EntryPath checks the name and adds ".desktop". WriteEntry builds the entry text with each value
 * escaped and replaces the file atomically, and ReadEntry parses the Exec line back. ExecValueFor
 * and ProgramOfExecValue quote a program path and recover it.
 */
#include "autostart.h"

#include "atomicfile.h"
#include "exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Autostart {
namespace {

QString environmentFolder(const char* variable) { return QString::fromLocal8Bit(qgetenv(variable)); }

QString userConfigFolder()
{
    const QString configured = environmentFolder("XDG_CONFIG_HOME");
    // An empty or relative value falls back to the home folder's .config.
    if (QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString machineConfigFolder()
{
    // Relative entries are to be ignored; the first absolute one counts.
    const QStringList folders = environmentFolder("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // For "etc:/opt/xdg:/etc/xdg" the relative "etc" is skipped and "/opt/xdg" is returned.
    for (const QString& folder : folders) {
        if (QDir::isAbsolutePath(folder))
            return folder;
    }
    return QStringLiteral("/etc/xdg");
}

// The value part of a desktop entry line: "\\", "\s", "\n", "\t", "\r" are escapes.
QString unescapeValue(const QString& value)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end is kept as is. "a\sb" becomes "a b", and an unknown escape
        // such as "\x" yields just "x".
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            result += QLatin1Char(' ');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        default:
            result += next;
            break;
        }
    }
    return result;
}

// Spaces stay unescaped here, although unescapeValue also reads "\s".
QString escapeValue(const QString& value)
{
    QString result;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            result += QStringLiteral("\\\\");
            break;
        case '\n':
            result += QStringLiteral("\\n");
            break;
        case '\t':
            result += QStringLiteral("\\t");
            break;
        case '\r':
            result += QStringLiteral("\\r");
            break;
        default:
            result += c;
            break;
        }
    }
    return result;
}

// The Exec value of the entry's [Desktop Entry] group, unescaped; empty when there is none.
QString execValueOfEntry(const QByteArray& content)
{
    bool inMainGroup = false;
    const QList<QByteArray> lines = content.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Each group header resets the flag, so only keys inside [Desktop Entry] count, and
            // the first matching Exec wins.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || !line.startsWith("Exec"))
            continue;
        const qsizetype equals = line.indexOf('=');
        // The prefix test also lets through keys like "ExecX"; the key before '=' must be exactly
        // Exec after trimming, so "Exec = x" is accepted.
        if (equals < 0 || line.left(equals).trimmed() != "Exec")
            continue;
        return unescapeValue(QString::fromUtf8(line.mid(equals + 1).trimmed()));
    }
    return {};
}

} // namespace

QString Folder(AutostartScope scope)
{
    const QString config = scope == AutostartScope::User ? userConfigFolder() : machineConfigFolder();
    // cleanPath removes a doubled slash, so a configured "/home/u/.config/" still gives
    // "/home/u/.config/autostart".
    return QDir::cleanPath(config + QStringLiteral("/autostart"));
}

bool FolderExists(AutostartScope scope) { return QFileInfo(Folder(scope)).isDir(); }

void CreateFolder(AutostartScope scope)
{
    const QString folder = Folder(scope);
    // mkpath also succeeds for a folder that already exists, and the isDir check confirms the
    // result is a folder.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw Exception(QStringLiteral("Unable to write to %1").arg(folder));
}

QString EntryPath(AutostartScope scope, const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")
        || name.contains(QLatin1Char('/')))
        throw Exception(QStringLiteral("Invalid autostart entry name \"%1\"").arg(name));
    return Folder(scope) + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

QString ReadEntry(AutostartScope scope, const QString& name)
{
    QFile file(EntryPath(scope, name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ProgramOfExecValue(execValueOfEntry(file.readAll()));
}

void WriteEntry(AutostartScope scope, const QString& name, const QString& programPath)
{
    const QString path = EntryPath(scope, name);
    // Only CreateFolder makes the folder, so writing into a missing folder fails here.
    if (!FolderExists(scope))
        throw Exception(QStringLiteral("Unable to write to %1").arg(path));
    // A path goes through two escaping layers: ExecValueFor quotes it and escapeValue escapes the
    // result. A backslash therefore becomes two and then four, and ReadEntry undoes the layers in
    // reverse.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Path=%3\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapeValue(name), escapeValue(ExecValueFor(programPath)),
                                  escapeValue(QFileInfo(programPath).path()));
    ReplaceFileAtomically(path, text.toUtf8());
}

void RemoveEntry(AutostartScope scope, const QString& name)
{
    const QString path = EntryPath(scope, name);
    const QFileInfo info(path);
    // A dangling symbolic link reports exists() false, but it is still removed.
    if (!info.exists() && !info.isSymLink())
        return;
    if (!QFile::remove(path))
        throw Exception(QStringLiteral("Unable to remove %1").arg(path));
}

QString ExecValueFor(const QString& programPath)
{
    // Inside double quotes '"', '`', '$' and '\' take a backslash; '%' is doubled because
    // Exec gives it a meaning of its own.
    QString quoted = QStringLiteral("\"");
    // "/opt/my app/run%1" becomes "\"/opt/my app/run%%1\"", keeping the blank inside the quotes.
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return quoted + QLatin1Char('"');
}

QString ProgramOfExecValue(const QString& execValue)
{
    const QString value = execValue.trimmed();
    QString program;
    qsizetype i = 0;
    if (value.startsWith(QLatin1Char('"'))) {
        // A quoted value ends at the first unescaped quote, and a backslash makes the next
        // character literal. An unquoted value ends at the first blank.
        for (i = 1; i < value.size() && value.at(i) != QLatin1Char('"'); ++i) {
            if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
                ++i;
            program += value.at(i);
        }
    } else {
        for (; i < value.size() && !value.at(i).isSpace(); ++i)
            program += value.at(i);
    }
    // This undoes the doubling that ExecValueFor applies to '%'.
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return program;
}

} // namespace Autostart
