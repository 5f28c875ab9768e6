/*
 * Wraps one connected socket descriptor with blocking reads, deadline-bounded writes and a close
 * that any thread may call. Reads, writes and Close share the closed_ flag: once a failed read, a
 * failed write or Close sets it, every later read or write returns false at once. Writes use
 * non-blocking sends and poll for room, so the time limit or the caller's deadline is checked
 * between partial sends. The descriptor is released only in the destructor, after Close.
 */
#include "tcpconnection.h"

#include "exception.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Turns a socket address into text and optionally its port: IPv4 as dotted decimal, an IPv4-mapped
// IPv6 address as its last four bytes in dotted decimal, other IPv6 in IPv6 notation; any other
// family gives empty text and leaves the port untouched.
QString addressText(const sockaddr_storage& address, int* port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        if (port)
            *port = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr))
            ::inet_ntop(AF_INET, &in6.sin6_addr.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        if (port)
            *port = ntohs(in6.sin6_port);
    }
    return QString::fromLatin1(text);
}

} // namespace

TcpConnection::TcpConnection(int socketFd) : fd_(socketFd)
{
    // A record is handed to the network at once, not held back to be joined with the next.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // If an address cannot be read its fields keep their defaults: empty text and port 0.
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        peerIp_ = addressText(address, &peerPort_);
    length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        localIp_ = addressText(address, nullptr);
}

TcpConnection::~TcpConnection()
{
    // Close shuts the socket down, if not already closed, before the descriptor is released.
    Close();
    ::close(fd_);
}

std::unique_ptr<TcpConnection> TcpConnection::Connect(const QString& host, int port)
{
    // Port 0 is rejected as well as anything above 65535.
    if (port <= 0 || port > 65535)
        throw Exception(QStringLiteral("Invalid port %1").arg(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // An empty host means the local machine.
    const QByteArray name = host.isEmpty() ? QByteArray("localhost") : host.toUtf8();
    const int rc = ::getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &found);
    if (rc != 0)
        throw Exception(QStringLiteral("Host %1 not found: %2").arg(host, QString::fromLocal8Bit(gai_strerror(rc))));
    int lastError = 0;
    // Addresses are tried in the resolver's order, IPv4 and IPv6 alike, and the first that
    // connects wins; each failed socket is closed before the next try.
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int result;
        do {
            result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            ::freeaddrinfo(found);
            return std::make_unique<TcpConnection>(fd);
        }
        lastError = errno;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    // The message reports the last attempt's error; ECONNREFUSED is used when no attempt recorded
    // one.
    throw Exception(QString::fromLocal8Bit(std::strerror(lastError ? lastError : ECONNREFUSED)));
}

bool TcpConnection::ReadExactly(char* buffer, size_t size)
{
    size_t got = 0;
    while (got < size) {
        // Checked before each recv, so a Close from another thread ends a read between partial
        // receipts.
        if (closed_.load())
            return false;
        const ssize_t n = ::recv(fd_, buffer + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed its side; that or an error marks the connection closed for
        // every other caller too.
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

bool TcpConnection::WriteAll(const char* buffer, size_t size)
{
    // A limit of zero or below means no deadline; otherwise the deadline is fixed here, so a 500
    // ms limit covers the whole buffer however many sends it takes.
    const int limitMs = writeTimeLimitMs_.load();
    if (limitMs <= 0)
        return WriteUntil(buffer, size, nullptr);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    return WriteUntil(buffer, size, &deadline);
}

bool TcpConnection::WriteAll(const char* buffer, size_t size, Clock::time_point deadline)
{
    return WriteUntil(buffer, size, &deadline);
}

bool TcpConnection::WriteUntil(const char* buffer, size_t size, const Clock::time_point* deadline)
{
    std::lock_guard guard(writeMutex_);
    size_t sent = 0;
    while (sent < size) {
        if (closed_.load())
            return false;
        // MSG_NOSIGNAL turns a broken connection into an error instead of SIGPIPE, and
        // MSG_DONTWAIT keeps each send from blocking; the send comes before the deadline check,
        // which is how a late write that fits at once still succeeds.
        const ssize_t n = ::send(fd_, buffer + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The peer's window and our send buffer are full: wait until it takes more, up to
            // the deadline. Close() from another thread wakes the wait.
            int waitMs = -1;
            if (deadline) {
                // Rounded up, so that 0.3 ms left waits 1 ms rather than polling with 0 and
                // spinning.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
                if (left <= 0)
                    break;
                waitMs = static_cast<int>(left);
            }
            pollfd p{fd_, POLLOUT, 0};
            // A poll failure other than an interruption ends the write, as do a send returning 0
            // and any other send error.
            if (::poll(&p, 1, waitMs) < 0 && errno != EINTR)
                break;
            continue;
        }
        break;
    }
    if (sent == size)
        return true;
    // Part of the buffer may already be out, leaving the stream out of step, so the connection is
    // closed.
    Close();
    return false;
}

// Only the first call shuts the socket down; later calls, and calls after a failed read already
// set closed_, find the flag set and do nothing.
void TcpConnection::Close()
{
    // shutdown() wakes a thread blocked in recv(); the descriptor itself is closed only by
    // the destructor, so no other thread can ever use a reused descriptor number.
    if (!closed_.exchange(true))
        ::shutdown(fd_, SHUT_RDWR);
}
