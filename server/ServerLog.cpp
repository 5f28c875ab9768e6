#include "ServerLog.h"

#include "memo.h"
#include "threadhandover.h"

#include <QMetaObject>
#include <QThread>

#include <ctime>

QString LogTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    const size_t n = std::strftime(text, sizeof text, "%X", &local);
    return QString::fromLocal8Bit(text, static_cast<qsizetype>(n));
}

namespace {
// What a line handed over to the memo's thread is ordered by (see threadhandover.h).
const char logHandOver = 0;
} // namespace

TServerLog::TServerLog(TMemo* memo) : memo_(memo) {}

void TServerLog::Add(const QString& line)
{
    std::unique_lock lock(mutex_);
    TMemo* memo = memo_.data();
    if (!memo)
        return;
    if (QThread::currentThread() == memo->thread()) {
        // Only this thread may detach the memo, so it stays valid without the lock.
        lock.unlock();
        memo->Add(line);
        return;
    }
    // Posted under the lock: Detach cannot slip in between the check and the post, and the
    // event loop drops the call should the memo be destroyed before it is delivered.
    HandOverRelease(&logHandOver);
    QMetaObject::invokeMethod(
        memo,
        [memo, line]() {
            HandOverAcquire(&logHandOver);
            memo->Add(line);
        },
        Qt::QueuedConnection);
}

void TServerLog::Detach()
{
    std::lock_guard lock(mutex_);
    memo_.clear();
}
