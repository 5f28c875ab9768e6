/*
 * Keeps process-wide state behind one mutex: the executable path override, the error sink and the
 * terminating flag. HandleException passes each message to the sink when one is set, else to
 * standard error once terminating, else to a message box.
 */
#include "application.h"

#include "exception.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <mutex>

namespace Application {
namespace {
std::mutex g_mutex;
QString g_exeName;
ErrorSink g_sink;
bool g_terminating = false;
} // namespace

void setTerminating()
{
    std::lock_guard lock(g_mutex);
    g_terminating = true;
}

QString ExeName()
{
    std::lock_guard lock(g_mutex);
    // An empty override, including one set by setExeName(""), falls back to Qt's own path.
    if (!g_exeName.isEmpty())
        return g_exeName;
    return QCoreApplication::applicationFilePath();
}

void setExeName(const QString& path)
{
    std::lock_guard lock(g_mutex);
    g_exeName = path;
}

QString Title()
{
    QString name = ExeName();
    // "/opt/bin/SERVER.app.bin" becomes "SERVER", then "Server".
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

void setErrorSink(ErrorSink sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void HandleException(const std::exception& e)
{
    const QString message = exceptionMessage(e);
    ErrorSink sink;
    bool terminating = false;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
        terminating = g_terminating;
    }
    if (sink) {
        sink(message);
        return;
    }
    if (terminating) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}

} // namespace Application

QString ChangeFileExt(const QString& path, const QString& ext)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the last slash counts, so "/a.b/c" gives "/a.b/c.ini"; with neither
    // character both are -1 and ext is appended.
    if (dot > slash)
        return path.left(dot) + ext;
    return path + ext;
}

QString ExtractFilePath(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }
