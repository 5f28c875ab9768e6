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
    // or the peer did not take the bytes within the write time limit; the connection is then
    // closed, since part of the buffer may be on the wire already.
    bool WriteAll(const char* buffer, size_t size);
    // How long one WriteAll may wait for a peer that takes no more bytes; zero (the default)
    // waits for as long as the connection lasts.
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
    int fd_;
    std::atomic<bool> closed_{false};
    std::atomic<int> writeTimeLimitMs_{0};
    std::mutex writeMutex_;
    QString peerIp_;
    int peerPort_ = 0;
    QString localIp_;
};
