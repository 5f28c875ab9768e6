#include "tcpserver.h"

#include "exception.h"

#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <system_error>
#include <thread>

namespace {

std::atomic<uint64_t> g_nextSerial{1};

// The termination signals, blocked in every thread the listener starts: a thread begins
// with the mask of the thread that starts it, so the listener's thread is started with them
// blocked, and it starts the connection threads. The handler then always runs on a thread
// of the program's own, never between a connection's send or recv and the read of its
// errno.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : TcpServer::BlockedSignals)
            sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~TerminationSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

} // namespace

TcpPeer::TcpPeer(std::unique_ptr<TcpConnection> connection, uint64_t serial)
    : connection_(std::move(connection)), serial_(serial)
{}

void TcpPeer::Stop()
{
    stopped_ = true;
    connection_->Close();
}

// What the connection threads share with the server. A thread holds it until its very end,
// so it outlives the server object when a thread misses the terminate wait.
struct TcpServer::Shared {
    std::mutex mutex;
    std::condition_variable ended;
    std::set<std::shared_ptr<TcpPeer>> peers;
    int threads = 0;
};

struct TcpServer::Accepting {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    std::thread thread;
};

namespace {

void runPeer(const std::shared_ptr<TcpPeer>& peer, const TcpServer::Events& events)
{
    bool open = true;
    try {
        if (events.onConnect)
            events.onConnect(*peer);
    } catch (...) {
        open = false;
    }
    while (open && !peer->Stopped() && peer->Connection().Connected()) {
        try {
            if (events.onExecute) {
                events.onExecute(*peer);
            } else {
                char discard;
                peer->Connection().ReadExactly(&discard, 1);
            }
        } catch (...) {
            open = false;
        }
    }
    peer->Connection().Close();
    try {
        if (events.onDisconnect)
            events.onDisconnect(*peer);
    } catch (...) {
        // The connection is over either way; nobody is left to tell.
    }
}

} // namespace

TcpServer::TcpServer() : shared_(std::make_shared<Shared>()) {}

TcpServer::~TcpServer()
{
    // After a deactivation nothing is left to wait for: a thread that missed the wait owns
    // everything it still touches.
    if (Active())
        Deactivate();
}

void TcpServer::setEvents(Events events) { events_ = std::move(events); }

void TcpServer::Activate()
{
    if (accepting_)
        return;
    if (port_ < 0 || port_ > 65535)
        throw Exception(QStringLiteral("Could not bind socket: port %1 is out of range").arg(port_));

    auto accepting = std::make_unique<Accepting>();
    try {
        const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::any(), static_cast<unsigned short>(port_));
        accepting->acceptor.open(endpoint.protocol());
        accepting->acceptor.set_option(asio::socket_base::reuse_address(true));
        accepting->acceptor.bind(endpoint);
        accepting->acceptor.listen();
        boundPort_ = accepting->acceptor.local_endpoint().port();
    } catch (const asio::system_error& e) {
        throw Exception(QStringLiteral("Could not bind socket on port %1: %2")
                            .arg(port_)
                            .arg(QString::fromStdString(e.code().message())));
    }

    Accepting* raw = accepting.get();
    std::shared_ptr<Shared> shared = shared_;
    Events events = events_;
    auto acceptNext = std::make_shared<std::function<void()>>();
    // The handler refers to itself through a weak pointer so that no cycle keeps it alive.
    std::weak_ptr<std::function<void()>> weakAcceptNext = acceptNext;
    *acceptNext = [raw, shared, events, weakAcceptNext]() {
        raw->acceptor.async_accept(
            [raw, shared, events, weakAcceptNext](const asio::error_code& error, asio::ip::tcp::socket socket) {
                if (error == asio::error::operation_aborted || !raw->acceptor.is_open())
                    return;
                if (!error) {
                    asio::error_code releaseError;
                    const int fd = socket.release(releaseError);
                    if (!releaseError && fd >= 0) {
                        // Our connection reads and writes with blocking calls.
                        const int flags = ::fcntl(fd, F_GETFL);
                        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
                        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
                        auto peer = std::make_shared<TcpPeer>(std::make_unique<TcpConnection>(fd), g_nextSerial++);
                        {
                            std::lock_guard lock(shared->mutex);
                            shared->peers.insert(peer);
                            ++shared->threads;
                        }
                        const auto forget = [shared, peer]() {
                            std::lock_guard lock(shared->mutex);
                            shared->peers.erase(peer);
                            --shared->threads;
                            shared->ended.notify_all();
                        };
                        try {
                            std::thread([forget, events, peer]() {
                                runPeer(peer, events);
                                forget();
                            }).detach();
                        } catch (const std::system_error&) {
                            // The system has no thread to give: drop this connection rather than
                            // let the error end the listener and the program.
                            forget();
                        }
                    }
                } else {
                    // Out of descriptors or a similar passing trouble: do not spin on it.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (auto next = weakAcceptNext.lock())
                    (*next)();
            });
    };
    (*acceptNext)();
    {
        const TerminationSignalsBlocked blocked;
        accepting->thread = std::thread([raw, acceptNext]() { raw->io.run(); });
    }
    accepting_ = std::move(accepting);
}

bool TcpServer::Deactivate()
{
    if (accepting_) {
        Accepting* raw = accepting_.get();
        asio::post(raw->io, [raw]() {
            asio::error_code ignored;
            raw->acceptor.close(ignored);
        });
        raw->thread.join();
        accepting_.reset();
    }
    std::unique_lock lock(shared_->mutex);
    for (const auto& peer : shared_->peers)
        peer->Stop();
    return shared_->ended.wait_for(lock, std::chrono::milliseconds(terminateWaitTime_),
                                   [this] { return shared_->threads == 0; });
}

int TcpServer::ThreadCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->threads;
}
