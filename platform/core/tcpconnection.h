#pragma once
// One TCP connection with blocking I/O, as both programs use it: a reader thread blocks in
// ReadExactly for one whole record, writers take the connection's write lock for one whole
// record, and any thread may Close() the connection to wake the reader.
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>

class TcpConnection {
public:
    using Clock = std::chrono::steady_clock;

    // Takes over a connected socket descriptor.
    explicit TcpConnection(int socketFd);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Resolves host and connects to it; throws Exception with the reason on failure.
    static std::unique_ptr<TcpConnection> Connect(const QString& host, int port);

    // Blocks, without a time-out, until exactly `size` bytes have arrived. False when the
    // connection closed or failed first; the partial bytes are then dropped.
    bool ReadExactly(char* buffer, size_t size);
    // Sends the whole buffer at once under the write lock. False when the connection failed
    // or the whole buffer did not go out within the write time limit, counted from the start
    // of the call; the connection is then closed, since part of the buffer may be on the wire
    // already.
    bool WriteAll(const char* buffer, size_t size);
    // As WriteAll, with a deadline of the caller's in place of the write time limit: the
    // whole buffer must have gone out by then. Once the deadline has passed the buffer still
    // goes out when the socket takes all of it at once, so that a write late in a series that
    // shares one deadline fails only for a peer that cannot take it.
    bool WriteAll(const char* buffer, size_t size, Clock::time_point deadline);
    // How long one WriteAll may take from its start to its last byte, however the peer takes
    // them (a peer that takes a few bytes now and then does not lengthen it); zero (the
    // default) waits for as long as the connection lasts.
    void setWriteTimeLimit(std::chrono::milliseconds limit) { writeTimeLimitMs_ = static_cast<int>(limit.count()); }
    std::chrono::milliseconds WriteTimeLimit() const { return std::chrono::milliseconds(writeTimeLimitMs_.load()); }

    // Ends the connection from any thread; a blocked read returns false.
    void Close();
    bool Connected() const { return !closed_.load(); }

    // The peer's and our own IPv4 address as dotted decimal text, and the ports.
    const QString& PeerIP() const { return peerIp_; }
    int PeerPort() const { return peerPort_; }
    const QString& LocalIP() const { return localIp_; }

private:
    // Writes under the write lock; without a deadline it waits for as long as the connection
    // lasts.
    bool WriteUntil(const char* buffer, size_t size, const Clock::time_point* deadline);

    int fd_;
    std::atomic<bool> closed_{false};
    std::atomic<int> writeTimeLimitMs_{0};
    std::mutex writeMutex_;
    QString peerIp_;
    int peerPort_ = 0;
    QString localIp_;
};
