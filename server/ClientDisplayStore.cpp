/*
 * Reads and writes per-client settings in the program's ini file, opening a fresh TIniFile on
 * every call.
 */
#include "ClientDisplayStore.h"

#include "inifile.h"
#include "layoutstore.h"

#include <QStringList>

const QString ClientDisplaySectionPrefix = QStringLiteral("ClientDisplay_");

namespace {

const QString DisplayTypeKey = QStringLiteral("DisplayType");

// Only spaces are dropped, so "Front Desk" and "FrontDesk" share the section
// "ClientDisplay_FrontDesk".
QString withoutBlanks(QString name) { return name.remove(QLatin1Char(' ')); }

QString displayTypeSection(const QString& clientName) { return ClientDisplaySectionPrefix + withoutBlanks(clientName); }

} // namespace

int LoadClientDisplayType(const QString& clientName) noexcept
{
    try {
        const TIniFile ini(ProgramIniFileName());
        return ini.ReadInteger(displayTypeSection(clientName), DisplayTypeKey, 1);
    } catch (...) {
        // Any failure to open or read the file falls back to the same default of 1 that a missing
        // key gives.
        return 1;
    }
}

void SaveClientDisplayType(const QString& clientName, int displayType)
{
    TIniFile ini(ProgramIniFileName());
    ini.WriteInteger(displayTypeSection(clientName), DisplayTypeKey, displayType);
}

QString BuildLayoutText(int displayType, const QString& clientName)
{
    const QString section = LayoutSectionName(clientName, displayType);
    const TIniFile ini(ProgramIniFileName());
    const QString lineEnd = QStringLiteral("\r\n");
    QString text = QLatin1Char('[') + section + QLatin1Char(']') + lineEnd;
    for (const QString& key : ini.ReadSection(section))
        text += key + QLatin1Char('=') + ini.ReadString(section, key, key) + lineEnd;
    return text;
}
