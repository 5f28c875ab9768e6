#pragma once
// Names of the layout store: the section of one client's layout for one display type,
// the keys of its elements, the program's files and the media folder with its default
// names.
#include <QString>

// Prefix of a layout section: "DisplayParams".
extern const QString DisplayParams;

// "DisplayParams_" + the client name without spaces + "_" + the display type.
QString LayoutSectionName(const QString& clientName, int displayType);

QString ImageKey(int n); // Images_<n>_FileName
QString TextKey(int n);  // Edits_<n>_Text
QString VideoKey(int n); // MediaPlayers_<n>_FileName

// The program's own ini file (the program's path with ".ini" in place of its extension) and
// the client's layout file, beside the program.
QString ProgramIniFileName();
QString LayoutFileName();

// The program folder followed by "data/".
QString MediaFolder();
// The default picture and video of element n: the media folder + (n + 1) + ".bmp"/".avi".
QString DefaultPictureName(int n);
QString DefaultVideoName(int n);

// What follows the last "\", "/" or ":" of a stored path (the whole path without any).
QString MediaNamePart(const QString& storedPath);
// The file of the media folder that a stored path names in the full-screen player, or
// an empty text when its name part names no file (empty, "." or ".."): the player never
// takes a file from outside the media folder. A name part that matches no file of the
// media folder exactly but exactly one without regard to letter case names that file.
QString MediaFolderFile(const QString& storedPath);
