#pragma once
// The server's log: lines appended to the main window's memo, from any thread.
#include <QPointer>
#include <QString>

#include <mutex>

class TMemo;

// The current time of day in the locale's long time format, the stamp of network log lines.
QString LogTime();

class TServerLog {
public:
    explicit TServerLog(TMemo* memo);

    // On the memo's thread the line is appended at once. Any other thread hands it over and
    // returns without waiting; lines handed over are appended in the order they were handed.
    void Add(const QString& line);

    // Called on the memo's thread before the memo goes away; later lines are dropped, so a
    // connection thread that is still finishing never reaches a freed memo.
    void Detach();

private:
    std::mutex mutex_;
    QPointer<TMemo> memo_;
};
