#pragma once
// What the test process holds of the system right now: open descriptors, threads and
// resident memory, read from /proc/self. For tests that repeat something many times and show
// that nothing of it is left behind.
#include "event_loop_wait.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace ProcessUsage {

// Entries of a folder of /proc/self: "fd" lists the open descriptors, "task" the threads.
inline int Entries(const char* folder)
{
    return int(QDir(QStringLiteral("/proc/self/") + QLatin1String(folder))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

inline int Descriptors() { return Entries("fd"); }
inline int Threads() { return Entries("task"); }

// A field in kB of a process's /proc/<pid>/status ("VmRSS", "VmHWM"); -1 when it cannot be
// read.
inline qint64 StatusKb(const char* field, const QString& process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toLongLong();
    return -1;
}

// Resident memory in kB (VmRSS of /proc/self/status); -1 when it cannot be read.
inline qint64 ResidentKb() { return StatusKb("VmRSS"); }

// The most the process has held resident in its life so far, in kB (VmHWM).
inline qint64 PeakResidentKb(const QString& process = QStringLiteral("self")) { return StatusKb("VmHWM", process); }

// Whether resident memory tells anything: a sanitizer keeps freed memory in quarantine.
constexpr bool ResidentMemoryIsMeaningful =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#else
    true;
#endif

// What the process holds at one moment.
struct Snapshot {
    int descriptors = Descriptors();
    int threads = Threads();
    qint64 residentKb = ResidentKb();
};

// Expects the process to hold about what it held at `before`: a few descriptors and threads
// more at most (thread pools wind their idle workers down in their own time, so they are
// given a while), and resident memory grown by less than `slackKb`.
inline void ExpectNoMoreThan(const Snapshot& before, qint64 slackKb = 32 * 1024)
{
    constexpr int slack = 4;
    waitUntil([&] { return Descriptors() <= before.descriptors + slack && Threads() <= before.threads + slack; }, 10s);
    EXPECT_LE(Descriptors(), before.descriptors + slack) << "open descriptors";
    EXPECT_LE(Threads(), before.threads + slack) << "threads";
    if (ResidentMemoryIsMeaningful) {
        EXPECT_LE(ResidentKb(), before.residentKb + slackKb) << "resident memory in kB";
    }
}

} // namespace ProcessUsage
