#pragma once
// The display client's settings: read once at start from the program's ini file, section
// "ServerParams"; a reconnection uses the same values.
#include <QString>

namespace CliMainForm {

extern QString ServerName;
extern int ServerPort;
extern QString ClientName;
extern bool ShowClientError;
extern int ReconnectAttempts;
// Seconds of pause after every failed connection attempt.
inline constexpr int ReconnectDelay = 10;

// Reads the five settings from the ini file; missing keys and text that is no integer give the
// defaults (empty server, port 0, "???", errors shown, 3 further attempts).
void ReadSettings(const QString& iniFileName);

// The intervals of the client's waits. The program keeps these values; tests shorten them
// before they create the main window.
struct TClientTimings {
    int ReconnectPauseMs = ReconnectDelay * 1000;
    int DisplayTimerMs = 1000;
    int TerminateDelayMs = 5000;
};
TClientTimings& Timings();

// The client's settings file and layout file beside the running program.
QString SettingsFileName();
QString LayoutFileName();

} // namespace CliMainForm
