#pragma once
// The one way a test waits: with the event loop of its thread running, as a program waits,
// so that timers, queued hand-overs and widgets go on meanwhile. It serves just as well where
// the awaited thing is a socket or another thread (a thread without an event loop simply has
// nothing to process). Every wait has a limit; the time a test waits is never its verdict.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

// Runs the event loop until done() holds or the limit passed; returns done().
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// Runs the event loop for the whole time: for what must not happen meanwhile.
inline void runEventsFor(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}
