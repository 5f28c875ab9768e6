#pragma once
// What the server hands to the desktop: the maker's web pages and the help files, each in an
// English and a Russian variant. The only place that names them.
#include <QString>

namespace ShellTargets {

inline const QString HomePageEnglish = QStringLiteral("https://www.plakatix.example/en/");
inline const QString HomePageRussian = QStringLiteral("https://www.plakatix.example/ru/");
inline const QString ProgramPageEnglish = QStringLiteral("https://www.plakatix.example/en/plakatix/");
inline const QString ProgramPageRussian = QStringLiteral("https://www.plakatix.example/ru/plakatix/");

// Named without a folder: they are looked up in the process's current folder.
inline const QString HelpFileEnglish = QStringLiteral("Help_e.txt");
inline const QString HelpFileRussian = QStringLiteral("Help_r.txt");

} // namespace ShellTargets
