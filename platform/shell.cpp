/*
 * Web addresses and documents, the latter resolved against the current folder, go through open,
 * which uses the opener set for tests or else the desktop.
 */
#include "shell.h"

#include <QDesktopServices>
#include <QDir>

#include <mutex>

namespace Shell {
namespace {
std::mutex g_mutex;
Opener g_opener;

bool open(const QUrl& url)
{
    // Copied under the lock and called outside it, so an opener may itself call setOpener.
    Opener opener;
    {
        std::lock_guard lock(g_mutex);
        opener = g_opener;
    }
    if (opener)
        return opener(url);
    return QDesktopServices::openUrl(url);
}
} // namespace

bool OpenUrl(const QString& address) { return open(QUrl(address)); }

QString DocumentPath(const QString& fileName) { return QDir::current().absoluteFilePath(fileName); }

bool OpenDocument(const QString& fileName) { return open(QUrl::fromLocalFile(DocumentPath(fileName))); }

void setOpener(Opener opener)
{
    std::lock_guard lock(g_mutex);
    g_opener = std::move(opener);
}

} // namespace Shell
