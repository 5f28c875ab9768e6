/*
 * Keeps the client's settings as globals whose starting values match the defaults ReadSettings
 * gives the ini reader, so an unread setting and a missing key agree. Timings hands out one shared
 * object, and both file names are the program's own path with its extension replaced.
 */
#include "ClientSettings.h"

#include "application.h"
#include "inifile.h"

namespace CliMainForm {

QString ServerName;
int ServerPort = 0;
QString ClientName = QStringLiteral("???");
bool ShowClientError = true;
int ReconnectAttempts = 3;

void ReadSettings(const QString& iniFileName)
{
    const QString section = QStringLiteral("ServerParams");
    const TIniFile ini(iniFileName);
    ServerName = ini.ReadString(section, QStringLiteral("ServerName"), QString());
    ServerPort = ini.ReadInteger(section, QStringLiteral("ServerPort"), 0);
    ClientName = ini.ReadString(section, QStringLiteral("ClientName"), QStringLiteral("???"));
    ShowClientError = ini.ReadBool(section, QStringLiteral("ShowClientError"), true);
    ReconnectAttempts = ini.ReadInteger(section, QStringLiteral("ReconnectAttempts"), 3);
}

TClientTimings& Timings()
{
    // A function-local static: every caller gets the same object, created on first use.
    static TClientTimings timings;
    return timings;
}

QString SettingsFileName() { return ChangeFileExt(Application::ExeName(), QStringLiteral(".ini")); }

QString LayoutFileName() { return ChangeFileExt(Application::ExeName(), QStringLiteral("_dat.ini")); }

} // namespace CliMainForm
