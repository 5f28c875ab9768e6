#pragma once
// Waiting in a test the way a program waits: with its event loop running.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Runs the event loop until done() holds or timeoutMs passed; returns done().
inline bool processUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

inline void processFor(int ms)
{
    processUntil([] { return false; }, ms);
}
