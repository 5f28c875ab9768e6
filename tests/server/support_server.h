#pragma once
// Helpers of the server tests: a program folder of its own, display clients on loopback
// that connect from an address of their choice, and waiting while the event loop runs.
#include "event_loop_wait.h"
#include "netrecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

class TMemo;

// Creates the application object once for the whole test program.
void ensureApplication();

// A temporary program folder: the executable path points into it, the per-user settings
// live under it, and the default error handler's messages are collected instead of shown.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString iniPath() const { return path(QStringLiteral("Plakatix.ini")); }
    void writeIni(const QByteArray& bytes) const;
    QByteArray readIni() const;
    QStringList errors;

private:
    QTemporaryDir dir_;
    QByteArray oldConfigHome_;
    bool hadConfigHome_;
};

// A display client's end of a connection on loopback, bound to a local address of its own.
class TestClient {
public:
    // Connects from `from` (e.g. "127.0.0.2") to 127.0.0.1:port; fails the test on error.
    static std::unique_ptr<TestClient> Connect(int port, const char* from = "127.0.0.2");
    // As Connect, for a display that hangs and never reads: its receive buffer is small and
    // it asks for small segments, so that a few dozen records fill the way to it.
    static std::unique_ptr<TestClient> ConnectNonReading(int port, const char* from);
    // As Connect, with the receive buffer and the segment size asked for (0: the system's).
    static std::unique_ptr<TestClient> Connect(int port, const char* from, int receiveBuffer, int maxSegment);
    ~TestClient();

    void Send(const TNetRecord& record) { SendBytes(record.toBytes()); }
    void SendBytes(const QByteArray& bytes);
    // The next whole record, or nothing when none arrives within the limit.
    std::optional<TNetRecord> Receive(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // The next whole record, which must arrive within the limit: otherwise the test fails
    // here and an empty record (no command, no text) stands in, so the caller's own checks
    // fail as well instead of the program crashing.
    TNetRecord NextRecord(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // True when the server closes the connection within the limit (received data is dropped).
    bool WaitForClose(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // For a display that does not read: fills the way to it from the server's end of the
    // connection, which must be in this process, as records that went unread would have,
    // until that end takes no more bytes. The next record the server writes to it then waits
    // for room that never comes. False when the server's end was not found.
    bool FillTheWayFromTheServer() const;
    void Close();
    int fd() const { return fd_; }

private:
    explicit TestClient(int fd) : fd_(fd) {}
    int fd_;
    QByteArray pending_;
};

TNetRecord RegisterRecord(const QString& host, const QString& clientName);
TNetRecord MessageRecord(const QString& sender, const QString& text, const QString& target);
TNetRecord RecordWithCommand(const QByteArray& command);

// The memo's lines that end with `suffix` and carry a time stamp taken between `before`
// and `after` (inclusive, also across midnight) in front of it.
int countStampedLines(const QStringList& lines, const QString& suffix, const QString& before, const QString& after);

// Readable failure messages for Qt strings.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QByteArray& bytes, std::ostream* out);
