// The listener stand-in: connection threads, their events and their shutdown.
#include "exception.h"
#include "free_port.h"
#include "support_server.h"
#include "tcpserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Records the events of every connection, in the order they happen.
struct EventLog {
    std::mutex mutex;
    std::vector<std::string> events;
    void add(std::string e)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Echoes each byte back, so that the test sees execute running again and again.
TcpServer::Events echoEvents(EventLog& log)
{
    return {
        [&log](TcpPeer& peer) { log.add("connect " + peer.Connection().PeerIP().toStdString()); },
        [&log](TcpPeer& peer) {
            char c;
            if (!peer.Connection().ReadExactly(&c, 1))
                throw Exception(QStringLiteral("closed"));
            log.add(std::string("execute ") + c);
            peer.Connection().WriteAll(&c, 1);
        },
        [&log](TcpPeer&) { log.add("disconnect"); },
    };
}

TEST(TcpServer, RunsConnectExecuteAndDisconnectOnTheConnectionsThread)
{
    EventLog log;
    TcpServer server;
    server.setEvents(echoEvents(log));
    server.Activate();
    ASSERT_TRUE(server.Active());
    ASSERT_GT(server.BoundPort(), 0);

    auto client = TestClient::Connect(server.BoundPort(), "127.0.0.5");
    client->SendBytes("ab");
    ASSERT_TRUE(waitUntil([&] { return log.snapshot().size() == 3; }));
    client->Close();
    ASSERT_TRUE(waitUntil([&] { return server.ThreadCount() == 0; }));
    EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"connect 127.0.0.5", "execute a", "execute b", "disconnect"}));
}

TEST(TcpServer, EveryConnectionHasAThreadOfItsOwnAndASerialOfItsOwn)
{
    std::mutex mutex;
    std::condition_variable cv;
    int inside = 0;
    std::set<uint64_t> serials;
    TcpServer server;
    // Each connect event waits until three connections are inside it at once: only
    // possible when every connection runs on a thread of its own.
    server.setEvents({[&](TcpPeer& peer) {
                          std::unique_lock lock(mutex);
                          serials.insert(peer.Serial());
                          ++inside;
                          cv.notify_all();
                          cv.wait_for(lock, 5s, [&] { return inside >= 3; });
                      },
                      {},
                      {}});
    server.Activate();
    auto a = TestClient::Connect(server.BoundPort(), "127.0.0.2");
    auto b = TestClient::Connect(server.BoundPort(), "127.0.0.3");
    auto c = TestClient::Connect(server.BoundPort(), "127.0.0.4");
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, 5s, [&] { return inside >= 3; }));
        EXPECT_EQ(serials.size(), 3u);
    }
    EXPECT_EQ(server.ThreadCount(), 3);
    EXPECT_TRUE(server.Deactivate());
    EXPECT_EQ(server.ThreadCount(), 0);
}

TEST(TcpServer, AnExceptionInExecuteEndsOnlyThatConnection)
{
    EventLog log;
    TcpServer server;
    server.setEvents({[&](TcpPeer&) {},
                      [&](TcpPeer& peer) {
                          char c;
                          if (!peer.Connection().ReadExactly(&c, 1))
                              throw Exception(QStringLiteral("closed"));
                          if (c == 'x')
                              throw Exception(QStringLiteral("bad byte"));
                          peer.Connection().WriteAll(&c, 1);
                      },
                      [&](TcpPeer& peer) { log.add("disconnect " + peer.Connection().PeerIP().toStdString()); }});
    server.Activate();
    auto bad = TestClient::Connect(server.BoundPort(), "127.0.0.2");
    auto good = TestClient::Connect(server.BoundPort(), "127.0.0.3");
    bad->SendBytes("x");
    EXPECT_TRUE(bad->WaitForClose());
    ASSERT_TRUE(waitUntil([&] { return log.snapshot().size() == 1; }));
    EXPECT_EQ(log.snapshot().front(), "disconnect 127.0.0.2");

    // The other connection still answers.
    good->SendBytes(QByteArray(TNetRecord::Size, 'g'));
    const auto echoed = good->Receive();
    ASSERT_TRUE(echoed.has_value());
    EXPECT_EQ(echoed->toBytes(), QByteArray(TNetRecord::Size, 'g'));
}

TEST(TcpServer, APortInUseOrOutOfRangeIsRefusedAndTheListenerStaysInactive)
{
    TcpServer first;
    first.Activate();
    for (const int port : {first.BoundPort(), -1, 65536}) {
        TcpServer second;
        second.setPort(port);
        EXPECT_THROW(second.Activate(), Exception) << port;
        EXPECT_FALSE(second.Active()) << port;
    }
}

TEST(TcpServer, ActivatingTwiceKeepsOneListenerAndItCanBeActivatedAgainAfterDeactivation)
{
    // The port is let go of and bound again: it comes from the test range, where no outgoing
    // connection of a parallel test can take it meanwhile.
    TcpServer server;
    const auto activate = [&] {
        try {
            server.Activate();
            return true;
        } catch (const Exception&) {
            return false;
        }
    };
    const int port = BindInListenRange([&](int candidate) {
        server.setPort(candidate);
        return activate();
    });
    ASSERT_NE(port, 0);
    server.Activate();
    EXPECT_EQ(server.BoundPort(), port);
    EXPECT_TRUE(server.Deactivate());
    EXPECT_FALSE(server.Active());
    ASSERT_TRUE(BindAgain(activate));
    EXPECT_EQ(server.BoundPort(), port);
    auto client = TestClient::Connect(port);
    EXPECT_TRUE(waitUntil([&] { return server.ThreadCount() == 1; }));
}

TEST(TcpServer, DeactivationClosesConnectionsBlockedInARead)
{
    EventLog log;
    TcpServer server;
    server.setEvents(echoEvents(log));
    server.Activate();
    std::vector<std::unique_ptr<TestClient>> clients;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.3"})
        clients.push_back(TestClient::Connect(server.BoundPort(), from));
    ASSERT_TRUE(waitUntil([&] { return server.ThreadCount() == 3; }));
    EXPECT_TRUE(server.Deactivate());
    EXPECT_EQ(server.ThreadCount(), 0);
    for (auto& client : clients)
        EXPECT_TRUE(client->WaitForClose());
    const auto events = log.snapshot();
    EXPECT_EQ(std::count(events.begin(), events.end(), "disconnect"), 3);
    // No longer accepting.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(server.BoundPort()));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
    ::close(fd);
}

// A listener whose one connection the test writes to from threads of its own, as the
// server's walks do. The connection's peer object lives until the test has ended.
class WrittenConnectionTest : public ::testing::Test {
protected:
    WrittenConnectionTest()
    {
        server.setEvents({[this](TcpPeer& peer) {
                              std::lock_guard lock(mutex);
                              connection = &peer.Connection();
                              changed.notify_all();
                          },
                          {},
                          [this](TcpPeer&) {
                              std::unique_lock lock(mutex);
                              changed.wait_for(lock, 60s, [this] { return ended; });
                          }});
        server.Activate();
    }
    ~WrittenConnectionTest() override
    {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        changed.notify_all();
        server.Deactivate();
    }
    // The server's end of the connection that a client has just made.
    TcpConnection& accepted()
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 10s, [this] { return connection != nullptr; }));
        return *connection;
    }

    TcpServer server;
    std::mutex mutex;
    std::condition_variable changed;
    TcpConnection* connection = nullptr;
    bool ended = false;
};

// Record `index` of writer `writer`: no two alike, and no piece of one at the same place in
// another.
QByteArray numberedRecord(int writer, int index)
{
    QByteArray bytes(TNetRecord::Size, '\0');
    for (qsizetype k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<char>((writer * 101 + index * 7 + k) % 251);
    return bytes;
}

TEST_F(WrittenConnectionTest, RecordsOfTwoWritersAtOnceArriveWholeEachAfterTheOther)
{
    // A small receive buffer read slowly keeps the way full, so that each write goes out in
    // pieces and the two writers meet in the middle of a record unless the write lock parts
    // them.
    auto client = TestClient::Connect(server.BoundPort(), "127.0.0.2", 2048, 536);
    TcpConnection& written = accepted();
    constexpr int Records = 40;
    std::set<QByteArray> sent;
    for (int writer = 0; writer < 2; ++writer)
        for (int i = 0; i < Records; ++i)
            sent.insert(numberedRecord(writer, i));
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 2; ++writer)
        writers.emplace_back([&, writer] {
            for (int i = 0; i < Records; ++i) {
                const QByteArray record = numberedRecord(writer, i);
                if (!written.WriteAll(record.constData(), static_cast<size_t>(record.size())))
                    ++failed;
            }
        });

    QByteArray received;
    const qsizetype expected = 2 * Records * static_cast<qsizetype>(TNetRecord::Size);
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (received.size() < expected && std::chrono::steady_clock::now() < giveUp) {
        pollfd p{client->fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::recv(client->fd(), buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, n);
        std::this_thread::sleep_for(1ms);
    }
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(failed.load(), 0);
    ASSERT_EQ(received.size(), expected);
    std::set<QByteArray> arrived;
    int mixed = 0;
    qsizetype firstMixed = -1;
    for (qsizetype at = 0; at < received.size(); at += TNetRecord::Size) {
        const QByteArray record = received.mid(at, TNetRecord::Size);
        if (!sent.count(record) && mixed++ == 0)
            firstMixed = at / TNetRecord::Size;
        arrived.insert(record);
    }
    EXPECT_EQ(mixed, 0) << "the first is record " << firstMixed;
    EXPECT_EQ(arrived, sent);
}

TEST_F(WrittenConnectionTest, AWriteThatThePeerTakesSteadilyButTooSlowlyFailsAtTheLimitFromItsStart)
{
    // The peer goes on taking bytes, a little every few milliseconds, so that the write makes
    // headway all the time; a whole buffer takes it far longer than the limit. (A record of
    // 1505 bytes to a peer that trickles is no test of this: once the socket is full it takes
    // such a record in one piece whenever it takes any, so the write never makes headway
    // in between.)
    auto client = TestClient::Connect(server.BoundPort(), "127.0.0.2", 2048, 0);
    TcpConnection& written = accepted();
    constexpr auto Limit = 2000ms;
    written.setWriteTimeLimit(Limit);
    std::atomic<bool> stop{false};
    std::atomic<qint64> taken{0};
    std::thread reader([&] {
        char buffer[2048];
        while (!stop) {
            std::this_thread::sleep_for(20ms);
            const ssize_t n = ::recv(client->fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0)
                break;
            if (n > 0)
                taken += n;
        }
    });

    // The first buffers fill the socket's own buffers on the way; the one that has to wait
    // for the peer fails at the limit, counted from its start.
    const QByteArray buffer(4 << 20, 'b');
    bool failed = false;
    std::chrono::milliseconds took{0};
    qint64 takenDuringIt = 0;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!failed && std::chrono::steady_clock::now() < giveUp) {
        const qint64 takenBefore = taken;
        const auto started = std::chrono::steady_clock::now();
        failed = !written.WriteAll(buffer.constData(), static_cast<size_t>(buffer.size()));
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        takenDuringIt = taken - takenBefore;
    }
    stop = true;
    reader.join();
    ASSERT_TRUE(failed) << "every write went out, the last in " << took.count() << " ms";
    EXPECT_GE(took, Limit - 100ms);
    EXPECT_LT(took, 2 * Limit);
    EXPECT_GT(takenDuringIt, 16 * 1024) << "the peer took next to nothing meanwhile";
    EXPECT_FALSE(written.Connected());
}

// Makes every thread created meanwhile ask for a stack larger than any address space, so
// that creating a thread fails as it does when the system has no more threads to give.
class NoNewThreads {
public:
    NoNewThreads()
    {
        ::pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        ::pthread_attr_init(&huge);
        ::pthread_attr_setstacksize(&huge, size_t(1) << 60);
        ::pthread_setattr_default_np(&huge);
        ::pthread_attr_destroy(&huge);
    }
    ~NoNewThreads()
    {
        ::pthread_setattr_default_np(&saved_);
        ::pthread_attr_destroy(&saved_);
    }

private:
    pthread_attr_t saved_;
};

TEST(TcpServer, AConnectionThatGetsNoThreadIsDroppedAndTheListenerCarriesOn)
{
    EventLog log;
    TcpServer server;
    server.setEvents(echoEvents(log));
    server.Activate();
    bool dropped = false;
    {
        const NoNewThreads noThreads;
        auto refused = TestClient::Connect(server.BoundPort(), "127.0.0.6");
        dropped = refused->WaitForClose();
    }
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(server.Active());
    EXPECT_EQ(server.ThreadCount(), 0);
    EXPECT_TRUE(log.snapshot().empty()); // no thread, so no events for it

    auto client = TestClient::Connect(server.BoundPort(), "127.0.0.7");
    client->SendBytes("k");
    ASSERT_TRUE(waitUntil([&] { return log.snapshot().size() == 2; }));
    EXPECT_EQ(log.snapshot().back(), "execute k");
    EXPECT_TRUE(server.Deactivate());
}

// The termination signals that the connection's thread blocks, as its events see them.
std::set<int> blockedTerminationSignals()
{
    sigset_t mask;
    sigemptyset(&mask);
    EXPECT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    std::set<int> blocked;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        if (sigismember(&mask, signal) == 1)
            blocked.insert(signal);
    return blocked;
}

TEST(TcpServer, ConnectionThreadsBlockTheTerminationSignalsAndTheCallerKeepsItsMask)
{
    const std::set<int> all{SIGTERM, SIGINT, SIGHUP};
    const std::set<int> callerBefore = blockedTerminationSignals();
    ASSERT_NE(callerBefore, all) << "the test thread blocks them itself";
    std::mutex mutex;
    std::vector<std::set<int>> seen; // at connect and at disconnect of each connection
    const auto record = [&](TcpPeer&) {
        const std::set<int> blocked = blockedTerminationSignals();
        std::lock_guard lock(mutex);
        seen.push_back(blocked);
    };
    TcpServer server;
    server.setEvents({record, {}, record});
    server.Activate();
    EXPECT_EQ(blockedTerminationSignals(), callerBefore);
    const auto eventsSeen = [&] {
        std::lock_guard lock(mutex);
        return seen.size();
    };
    // Connections one after the other and two at once, each on a thread of its own. The
    // waits are for the events themselves: a connection still waiting to be accepted counts
    // no thread yet, and the deactivation would drop it.
    size_t expected = 0;
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        auto client = TestClient::Connect(server.BoundPort(), from);
        client->Close();
        expected += 2;
        ASSERT_TRUE(waitUntil([&] { return eventsSeen() == expected; })) << from;
    }
    auto a = TestClient::Connect(server.BoundPort(), "127.0.0.4");
    auto b = TestClient::Connect(server.BoundPort(), "127.0.0.5");
    ASSERT_TRUE(waitUntil([&] { return eventsSeen() == expected + 2; }));
    EXPECT_TRUE(server.Deactivate());
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 8u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], all) << "event " << i;
    EXPECT_EQ(blockedTerminationSignals(), callerBefore);
}

TEST(TcpServer, AThreadPastTheWaitLimitKeepsItsSharedStateAfterTheServerIsGone)
{
    // The disconnect handler blocks until released: the deactivation gives up at its limit,
    // the server object goes away, and the late thread still runs on state it owns.
    auto released = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto state = std::make_shared<std::vector<int>>();
    std::weak_ptr<std::vector<int>> watch = state;
    {
        TcpServer server;
        server.setTerminateWaitTime(100);
        server.setEvents({{}, {}, [released, finished, state](TcpPeer&) {
                              while (!*released)
                                  std::this_thread::sleep_for(1ms);
                              state->push_back(1);
                              *finished = true;
                          }});
        server.Activate();
        auto client = TestClient::Connect(server.BoundPort());
        ASSERT_TRUE(waitUntil([&] { return server.ThreadCount() == 1; }));
        EXPECT_FALSE(server.Deactivate());
        EXPECT_EQ(server.ThreadCount(), 1);
    }
    state.reset();
    EXPECT_FALSE(watch.expired());
    *released = true;
    EXPECT_TRUE(waitUntil([&] { return finished->load(); }));
    EXPECT_TRUE(waitUntil([&] { return watch.expired(); }));
}

} // namespace
