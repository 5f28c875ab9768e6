#pragma once
// Handing a web page or a document to the desktop, which shows it with the user's browser or
// the program it associates with the file. Nothing comes back: a target that cannot be shown
// simply shows nothing.
#include <QString>
#include <QUrl>

#include <functional>

namespace Shell {

// Opens a web address.
void OpenUrl(const QString& address);
// Opens a document named relative to the process's current folder (or by a full path).
void OpenDocument(const QString& fileName);

// Tests record what would be opened instead of opening it; pass {} to restore.
using Opener = std::function<void(const QUrl& url)>;
void setOpener(Opener opener);

} // namespace Shell
