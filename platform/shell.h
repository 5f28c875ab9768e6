#pragma once
// Handing a web page or a document to the desktop, which shows it with the user's browser or
// the program it associates with the file. What comes back is only whether the desktop took
// it: a desktop without an opener refuses, while one that takes it may still show nothing.
#include <QString>
#include <QUrl>

#include <functional>

namespace Shell {

// Opens a web address; false when the desktop could not be asked to show it.
[[nodiscard]] bool OpenUrl(const QString& address);
// Opens a document named relative to the process's current folder (or by a full path); false
// when the desktop could not be asked to show it.
[[nodiscard]] bool OpenDocument(const QString& fileName);
// The full path that OpenDocument hands on for a file name.
QString DocumentPath(const QString& fileName);

// Tests record what would be opened instead of opening it, and say whether that worked; pass
// {} to restore.
using Opener = std::function<bool(const QUrl& url)>;
void setOpener(Opener opener);

} // namespace Shell
