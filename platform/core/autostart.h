#pragma once
// Run-at-log-on entries as desktop sessions know them: one "NAME.desktop" file in an autostart
// folder, per user ($XDG_CONFIG_HOME/autostart, default ~/.config/autostart) or for the whole
// machine (the first folder of $XDG_CONFIG_DIRS, default /etc/xdg, then /autostart).
//
// As with a key that is opened but never created, nothing here creates an autostart folder:
// when it does not exist, reads find nothing, removals do nothing and writes fail.
#include <QString>

enum class AutostartScope { User, Machine };

namespace Autostart {

// The autostart folder of the scope, whether it exists or not.
QString Folder(AutostartScope scope);
bool FolderExists(AutostartScope scope);
// Creates the autostart folder (with its parents) for a caller whose entry must always be
// writable, as a per-user switch is. Throws Exception("Unable to write to " + folder).
void CreateFolder(AutostartScope scope);
// The file of the named entry. Throws Exception for a name that cannot be a file name
// (empty, ".", "..", or holding "/").
QString EntryPath(AutostartScope scope, const QString& name);

// The program path that the named entry starts; empty when there is no such entry.
QString ReadEntry(AutostartScope scope, const QString& name);
// Makes the named entry start the program at the path, in the program's own folder (as when
// it is started by hand there, so that what lies beside it is found). Throws
// Exception("Unable to write to " + entry path) when the folder is missing or not writable.
void WriteEntry(AutostartScope scope, const QString& name, const QString& programPath);
// Removes the named entry; a missing entry is no error. Throws
// Exception("Unable to remove " + entry path) when the entry exists and cannot be removed.
void RemoveEntry(AutostartScope scope, const QString& name);

// The Exec value of a desktop entry that starts exactly this program, and back. The value is
// quoted and escaped so that blanks, quotes, backslashes, '$' and '%' in the path survive.
QString ExecValueFor(const QString& programPath);
QString ProgramOfExecValue(const QString& execValue);

} // namespace Autostart
