#pragma once
// What the server keeps per client name in its own ini file (the layout store's
// ProgramIniFileName, which the layout editor writes too): the chosen display type, and the
// text of a client's layout section as it is sent in a "DISPLAY_TYPE" record.
// Every call opens the ini file for itself, so all of them are safe on any thread.
#include <QString>

// Prefix of the section that holds a client's display type.
extern const QString ClientDisplaySectionPrefix;

// Section "ClientDisplay_" + the name without blanks, key "DisplayType". A missing file,
// section or key, or a value that is no integer, reads as 1. Never throws.
int LoadClientDisplayType(const QString& clientName) noexcept;
// Throws Exception("Unable to write to <path>") when the ini file cannot be written.
void SaveClientDisplayType(const QString& clientName, int displayType);

// "[section]" and one "key=value" line per key of the client's layout section (the layout
// store's LayoutSectionName, the section the editor writes), in file order, every line ended
// by CR LF.
QString BuildLayoutText(int displayType, const QString& clientName);
