#include "shell.h"

#include <QDesktopServices>
#include <QDir>

#include <mutex>

namespace Shell {
namespace {
std::mutex g_mutex;
Opener g_opener;

void open(const QUrl& url)
{
    Opener opener;
    {
        std::lock_guard lock(g_mutex);
        opener = g_opener;
    }
    if (opener)
        opener(url);
    else
        QDesktopServices::openUrl(url);
}
} // namespace

void OpenUrl(const QString& address) { open(QUrl(address)); }

void OpenDocument(const QString& fileName) { open(QUrl::fromLocalFile(QDir::current().absoluteFilePath(fileName))); }

void setOpener(Opener opener)
{
    std::lock_guard lock(g_mutex);
    g_opener = std::move(opener);
}

} // namespace Shell
