#pragma once
// The application object's services that both programs rely on: the path of the running
// program and the default error handler that shows an exception escaping an event handler.
#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace Application {

// Full path of the running executable (tests may point it elsewhere).
QString ExeName();
void setExeName(const QString& path);

// The application's title: the program file's name without its folder and without
// everything from its first "." on, all but its first character in lower case.
QString Title();

// The default error handler: shows the exception's message in a message box, or, once the
// program is being ended from outside, writes it to the standard error (nobody is left to
// close a box).
void HandleException(const std::exception& e);
void setTerminating();

// Tests replace the message box by a sink that receives the message; pass {} to restore.
using ErrorSink = std::function<void(const QString& message)>;
void setErrorSink(ErrorSink sink);

// Runs an event handler; an exception that escapes it reaches the default error handler,
// as in an event-driven application (Qt itself must never see it).
template <class F>
void Guarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

} // namespace Application

// File name helpers on the program's own paths.
// The path with its extension (from the last '.' after the last '/') replaced by ext,
// or ext appended when the name has none.
QString ChangeFileExt(const QString& path, const QString& ext);
// The folder part of a path, up to and including its last '/'.
QString ExtractFilePath(const QString& path);
