/*
 * Implements the server tests' helpers: a program folder that points the executable path, the
 * configuration home and the error sink into a temporary folder and restores them afterwards, a
 * loopback client exchanging fixed-size TNetRecord frames over a raw socket, builders of common
 * records, and a counter of time-stamped log lines. The client keeps bytes that arrive beyond one
 * record in pending_, so each Receive yields one whole record. FillTheWayFromTheServer finds the
 * server's end of a connection among this process's own descriptors, so it works only while the
 * server runs inside the test.
 */
#include "support_server.h"
#include "event_loop_wait.h"

#include "application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

void ensureApplication()
{
    // Static because QApplication needs its argc and argv to stay valid for its whole life; the
    // application is created once and never deleted.
    static int argc = 1;
    static char name[] = "server_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

// Both the old value and whether it was set at all are kept, so the destructor can tell an empty
// value from an unset one.
ProgramFolder::ProgramFolder()
    : oldConfigHome_(qgetenv("XDG_CONFIG_HOME")), hadConfigHome_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    ensureApplication();
    Application::setExeName(dir_.filePath(QStringLiteral("Plakatix")));
    QDir(dir_.path()).mkdir(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
    // The sink captures this, so the destructor removes it before anything else is undone.
    Application::setErrorSink([this](const QString& message) { errors << message; });
}

ProgramFolder::~ProgramFolder()
{
    Application::setErrorSink({});
    Application::setExeName({});
    if (hadConfigHome_)
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

void ProgramFolder::writeIni(const QByteArray& bytes) const
{
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray ProgramFolder::readIni() const
{
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::unique_ptr<TestClient> TestClient::Connect(int port, const char* from) { return Connect(port, from, 0, 0); }

std::unique_ptr<TestClient> TestClient::ConnectNonReading(int port, const char* from)
{
    return Connect(port, from, 2048, 536);
}

std::unique_ptr<TestClient> TestClient::Connect(int port, const char* from, int receiveBuffer, int maxSegment)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    // Both take effect only when set before the connection is made.
    if (receiveBuffer > 0) {
        EXPECT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer), 0);
    }
    if (maxSegment > 0) {
        EXPECT_EQ(::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &maxSegment, sizeof maxSegment), 0);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    // Binding to a chosen loopback address gives each client a source address of its own; the zero
    // port leaves the port to the system.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << std::strerror(errno);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0) << std::strerror(errno);
    return std::unique_ptr<TestClient>(new TestClient(fd));
}

TestClient::~TestClient() { Close(); }

void TestClient::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

namespace {

// The descriptor in this process whose connection's far end is `address`, or -1.
int socketConnectedTo(const sockaddr_in& address)
{
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int found = -1;
    while (const dirent* d = ::readdir(fds)) {
        // Skips the "." and ".." entries; every other name is a descriptor number.
        if (d->d_name[0] < '0' || d->d_name[0] > '9')
            continue;
        const int fd = std::atoi(d->d_name);
        if (fd == ::dirfd(fds))
            continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // getpeername fails on descriptors that are not connected sockets, so only sockets remain;
        // address and port are compared in network order on both sides.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET
            && peer.sin_addr.s_addr == address.sin_addr.s_addr && peer.sin_port == address.sin_port) {
            found = fd;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

} // namespace

bool TestClient::FillTheWayFromTheServer() const
{
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&mine), &length) != 0)
        return false;
    const int server = socketConnectedTo(mine);
    if (server < 0)
        return false;
    // Its send buffer is kept at the size it has now (the system would otherwise grow it as
    // the bytes go out), and filled until it stays full: bytes still on their way free room.
    int sendBuffer = 0;
    length = sizeof sendBuffer;
    if (::getsockopt(server, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &length) != 0)
        return false;
    // For example, a reported 87040 is set back as 43520, which the system doubles to 87040 again,
    // fixing the size where it stands.
    sendBuffer /= 2; // the system doubles what it is given
    if (::setsockopt(server, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) != 0)
        return false;
    const char chunk[512] = {};
    // Ends after three rounds in a row, 100 ms apart, in which not a single byte was taken.
    for (int unchanged = 0; unchanged < 3;) {
        size_t took = 0;
        // Offers 512 bytes until refused, then single bytes until one is refused, which sets size
        // to 0 and ends the round.
        for (size_t size = sizeof chunk; size > 0;) {
            const ssize_t n = ::send(server, chunk, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                took += static_cast<size_t>(n);
            // A send that succeeded, or was interrupted, is tried again at the same size.
            if (n >= 0 || errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            size = size > 1 ? 1 : 0; // the last bit of room, byte by byte
        }
        unchanged = took == 0 ? unchanged + 1 : 0;
        ::usleep(100 * 1000);
    }
    return true;
}

void TestClient::SendBytes(const QByteArray& bytes)
{
    qsizetype sent = 0;
    // send may take only part of the bytes, so the rest is offered until all are gone; a failed
    // send ends the function through the assertion.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        ASSERT_GT(n, 0) << std::strerror(errno);
        sent += n;
    }
}

std::optional<TNetRecord> TestClient::Receive(std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    // Bytes left over from an earlier read count first, so one read that brought two records
    // serves two calls without waiting.
    while (pending_.size() < static_cast<qsizetype>(TNetRecord::Size)) {
        // The limit covers the whole call: with a 5000 ms limit and 4800 ms gone, poll waits at
        // most 200 ms more.
        const qint64 left = limit.count() - timer.elapsed();
        if (left <= 0)
            return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        // A poll timeout or interruption loops back, where the time left is checked again.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // End of stream or an error gives nothing; a partial record stays in pending_.
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, n);
    }
    const TNetRecord record = TNetRecord::decode(pending_.constData());
    pending_.remove(0, TNetRecord::Size);
    return record;
}

TNetRecord TestClient::NextRecord(std::chrono::milliseconds limit)
{
    if (std::optional<TNetRecord> record = Receive(limit))
        return *record;
    ADD_FAILURE() << "no record arrived within " << limit.count() << " ms";
    return TNetRecord();
}

bool TestClient::WaitForClose(std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limit.count()) {
        pollfd p{fd_, POLLIN, 0};
        // Polls in 20 ms steps; data that arrives is read and dropped, and a read of zero or an
        // error counts as the close.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

TNetRecord RegisterRecord(const QString& host, const QString& clientName)
{
    TNetRecord record;
    // The client name fills both Text and ClientId; command and target are set as raw bytes.
    record.Command.setBytes(NetCommand::Register);
    record.Sender.setText(host);
    record.Text.setText(clientName);
    record.Target.setBytes(ServerSender);
    record.ClientId.setText(clientName);
    return record;
}

TNetRecord MessageRecord(const QString& sender, const QString& text, const QString& target)
{
    TNetRecord record;
    record.Command.setBytes(NetCommand::Message);
    record.Sender.setText(sender);
    record.Text.setText(text);
    record.Target.setText(target);
    return record;
}

// Only command and sender are set; every other field keeps its default.
TNetRecord RecordWithCommand(const QByteArray& command)
{
    TNetRecord record;
    record.Command.setBytes(command);
    record.Sender.setBytes("host");
    return record;
}

namespace {

// Seconds since midnight of a time stamp in the locale's long time format; -1 when the text
// is no such stamp.
int secondsOfDay(const QString& stamp)
{
    const QByteArray bytes = stamp.toLocal8Bit();
    std::tm time{};
    // %X reads the locale's time format; any text after the stamp makes it invalid, so only the
    // stamp itself may remain.
    const char* end = ::strptime(bytes.constData(), "%X", &time);
    if (end == nullptr || *end != '\0')
        return -1;
    return time.tm_hour * 3600 + time.tm_min * 60 + time.tm_sec;
}

} // namespace

int countStampedLines(const QStringList& lines, const QString& suffix, const QString& before, const QString& after)
{
    constexpr int day = 24 * 3600;
    const int from = secondsOfDay(before);
    const int to = secondsOfDay(after);
    EXPECT_GE(from, 0) << before.toStdString();
    EXPECT_GE(to, 0) << after.toStdString();
    // On the clock face: a test that runs across midnight has its later stamps below its earlier.
    const int span = (to - from + day) % day;
    int count = 0;
    for (const QString& line : lines) {
        if (!line.endsWith(suffix))
            continue;
        // Cutting the suffix leaves only the stamp to parse; a line whose remaining text is no
        // stamp is not counted.
        const int stamp = secondsOfDay(line.left(line.size() - suffix.size()));
        if (stamp >= 0 && (stamp - from + day) % day <= span)
            ++count;
    }
    return count;
}

// GoogleTest uses these overloads to print strings in failed assertions.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << '"' << bytes.toStdString() << '"'; }
