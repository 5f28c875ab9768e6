// The server's connection handling on real sockets: log lines, registration, relays and
// whatever a peer may throw at it.
#include "ClientConnections.h"
#include "ClientList.h"
#include "ServerLog.h"
#include "cp1251.h"
#include "memo.h"
#include "support_server.h"
#include "tcpserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class ConnectionsTest : public ::testing::Test {
protected:
    ConnectionsTest()
    {
        server.setTerminateWaitTime(2000);
        server.setEvents(TClientConnections::EventsOf(std::make_shared<TClientConnections>(clients, log)));
        server.Activate();
        port = server.BoundPort();
    }
    ~ConnectionsTest() override
    {
        server.Deactivate();
        log->Detach();
    }

    std::unique_ptr<TestClient> connect(const char* from)
    {
        const int before = clients->Count();
        const QString logged = QStringLiteral(" Connection from \"%1\"").arg(QString::fromLatin1(from));
        const auto loggedLines = [&] {
            const QStringList all = memo.Lines();
            return std::count_if(all.cbegin(), all.cend(), [&](const QString& line) { return line.endsWith(logged); });
        };
        const auto linesBefore = loggedLines();
        auto client = TestClient::Connect(port, from);
        EXPECT_TRUE(waitUntil([&] { return clients->Count() == before + 1 && loggedLines() == linesBefore + 1; }));
        return client;
    }
    QStringList lines() const { return memo.Lines(); }
    bool waitForLine(const QString& suffix, std::chrono::milliseconds limit = 5s)
    {
        return waitUntil(
            [&] {
                for (const QString& line : memo.Lines())
                    if (line.endsWith(suffix))
                        return true;
                return false;
            },
            limit);
    }
    QStringList entryNames()
    {
        QStringList names;
        auto locked = clients->LockList();
        for (const TClientEntry* e : locked.Entries())
            names << e->PeerIP + QLatin1Char('=') + e->Name;
        return names;
    }

    ProgramFolder folder;
    TMemo memo;
    std::shared_ptr<TServerLog> log = std::make_shared<TServerLog>(&memo);
    std::shared_ptr<TClientList> clients = std::make_shared<TClientList>();
    TcpServer server;
    int port = 0;
};

TEST_F(ConnectionsTest, ConnectionAndDisconnectionAreLoggedWithTheirTimeAndTheEntryComesAndGoes)
{
    const QString before = LogTime();
    auto client = connect("127.0.0.2");
    EXPECT_EQ(entryNames(), QStringList{QStringLiteral("127.0.0.2=")});
    client->Close();
    ASSERT_TRUE(waitUntil([&] { return clients->Count() == 0; }));
    ASSERT_TRUE(waitForLine(QStringLiteral(" Disconnect from \"127.0.0.2\"")));
    const QString after = LogTime();
    EXPECT_EQ(lines().size(), 2);
    EXPECT_EQ(countStampedLines(lines(), QStringLiteral(" Connection from \"127.0.0.2\""), before, after), 1);
    EXPECT_EQ(countStampedLines(lines(), QStringLiteral(" Disconnect from \"127.0.0.2\""), before, after), 1);
    EXPECT_TRUE(lines().first().endsWith(QStringLiteral(" Connection from \"127.0.0.2\"")));
}

TEST_F(ConnectionsTest, RegisterNamesAndAnswersEveryConnectionFromTheSendersAddress)
{
    folder.writeIni("[ClientDisplay_Client1]\r\nDisplayType=3\r\n"
                    "[DisplayParams_Client1_3]\r\nEdits_0_Text="
                    + cp1251::fromUnicode(QStringLiteral("Привет"))
                    + "\r\n"
                      "Images_0_FileName=1.bmp\r\n");
    auto first = connect("127.0.0.3");
    auto second = connect("127.0.0.3");
    auto other = connect("127.0.0.4");

    const QString before = LogTime();
    first->Send(RegisterRecord(QStringLiteral("витрина"), QStringLiteral("Client 1")));
    for (TestClient* c : {first.get(), second.get()}) {
        const auto answer = c->Receive();
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->Command == NetCommand::DisplayType);
        EXPECT_EQ(answer->Sender.bytes(), QByteArray(ServerSender));
        EXPECT_EQ(answer->Text.bytes(), "3");
        EXPECT_EQ(answer->Target.bytes(), "127.0.0.3");
        EXPECT_EQ(answer->ClientId.bytes(), "127.0.0.3");
        QByteArray data = "[DisplayParams_Client1_3]\r\nEdits_0_Text=" + cp1251::fromUnicode(QStringLiteral("Привет"))
                          + "\r\nImages_0_FileName=1.bmp\r\n";
        data.append(QByteArray(TNetRecord::DataSize - data.size(), '\0'));
        EXPECT_EQ(QByteArray(answer->Data, TNetRecord::DataSize), data);
    }
    EXPECT_FALSE(other->Receive(200ms).has_value());
    ASSERT_TRUE(waitUntil([&] { return lines().size() >= 6; }));
    const QString after = LogTime();
    EXPECT_EQ(lines().count(QStringLiteral("Command=REGISTER")), 1);
    EXPECT_EQ(countStampedLines(lines(), QStringLiteral(" Register \"витрина\" as Client 1"), before, after), 2);
    EXPECT_EQ(entryNames(), (QStringList{QStringLiteral("127.0.0.3=Client 1"), QStringLiteral("127.0.0.3=Client 1"),
                                         QStringLiteral("127.0.0.4=")}));

    // A later REGISTER from the same address renames both and answers both again.
    second->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 2")));
    EXPECT_EQ(first->NextRecord().Text.bytes(), "1");
    EXPECT_EQ(second->NextRecord().Text.bytes(), "1");
    EXPECT_TRUE(waitUntil([&] { return entryNames().count(QStringLiteral("127.0.0.3=Client 2")) == 2; }));
}

TEST_F(ConnectionsTest, AStoredDisplayTypeOutsideOneToEightIsSentAsItStandsWithItsSection)
{
    for (const int type : {12, -3}) {
        SCOPED_TRACE(type);
        const QByteArray number = QByteArray::number(type);
        folder.writeIni("[ClientDisplay_Client1]\r\nDisplayType=" + number + "\r\n[DisplayParams_Client1_" + number
                        + "]\r\nEdits_0_Text=kept\r\n");
        auto client = connect("127.0.0.2");
        client->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 1")));
        const TNetRecord answer = client->NextRecord();
        EXPECT_TRUE(answer.Command == NetCommand::DisplayType);
        EXPECT_EQ(answer.Text.bytes(), number);
        EXPECT_EQ(answer.dataBytes(), "[DisplayParams_Client1_" + number + "]\r\nEdits_0_Text=kept\r\n");
        client->Close();
        ASSERT_TRUE(waitUntil([&] { return clients->Count() == 0; }));
    }
}

TEST_F(ConnectionsTest, AnyClientNameIsAnsweredAndLongNamesAndLayoutsAreCut)
{
    // A name of 120 characters registers as its first 100; the layout found under that
    // name is longer than the field and arrives as its first 1000 bytes.
    const QString longName = QString(120, QLatin1Char('n'));
    const QString registered = longName.left(100);
    QByteArray ini = "[DisplayParams_" + registered.toLatin1() + "_1]\r\n";
    for (int i = 0; i < 40; ++i)
        ini += "Edits_" + QByteArray::number(i) + "_Text=" + QByteArray(30, 'x') + "\r\n";
    folder.writeIni(ini);
    auto client = connect("127.0.0.2");
    client->Send(RegisterRecord(QStringLiteral("h"), longName));
    const auto answer = client->Receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->Text.bytes(), "1");
    const QByteArray expected = ini.left(TNetRecord::DataSize);
    EXPECT_EQ(QByteArray(answer->Data, TNetRecord::DataSize), expected);
    EXPECT_EQ(entryNames(), QStringList{QStringLiteral("127.0.0.2=") + registered});

    // No layout stored: the header line alone.
    auto nobody = connect("127.0.0.5");
    nobody->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Nobody Here")));
    EXPECT_EQ(nobody->NextRecord().dataBytes(), "[DisplayParams_NobodyHere_1]\r\n");

    // A Cyrillic name passes in code page 1251, into the section name and the log.
    auto cyrillic = connect("127.0.0.6");
    cyrillic->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Клиент 7")));
    EXPECT_EQ(cyrillic->NextRecord().dataBytes(),
              "[DisplayParams_" + cp1251::fromUnicode(QStringLiteral("Клиент7")) + "_1]\r\n");
    EXPECT_TRUE(waitForLine(QStringLiteral(" Register \"h\" as Клиент 7")));
}

TEST_F(ConnectionsTest, ABroadcastMessageGoesByteForByteToEveryConnectionTheSenderIncluded)
{
    auto a = connect("127.0.0.2");
    auto b = connect("127.0.0.3");
    auto c = connect("127.0.0.3");
    QByteArray bytes = MessageRecord(QStringLiteral("panel"), QStringLiteral("hello"), QString()).toBytes();
    // Bytes no field uses still travel as they came.
    bytes[150] = 'z';
    bytes[900] = '\x98';
    bytes[1504] = '\x01';
    const QString before = LogTime();
    a->SendBytes(bytes);
    for (TestClient* client : {a.get(), b.get(), c.get()}) {
        const auto got = client->Receive();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->toBytes(), bytes);
    }
    ASSERT_TRUE(waitForLine(QStringLiteral(" Broadcasting MESSAGE: \"hello\"")));
    EXPECT_EQ(countStampedLines(lines(), QStringLiteral(" Broadcasting MESSAGE: \"hello\""), before, LogTime()), 1);
}

TEST_F(ConnectionsTest, ATargetedMessageGoesOnlyToConnectionsAtThatAddress)
{
    auto a = connect("127.0.0.2");
    auto b = connect("127.0.0.3");
    auto c = connect("127.0.0.3");
    auto longer = connect("127.0.0.30"); // begins with the target's text, and is another address
    const TNetRecord message =
        MessageRecord(QStringLiteral("panel"), QStringLiteral("hi"), QStringLiteral("127.0.0.3"));
    a->Send(message);
    EXPECT_EQ(b->NextRecord().toBytes(), message.toBytes());
    EXPECT_EQ(c->NextRecord().toBytes(), message.toBytes());
    for (TestClient* client : {a.get(), longer.get()})
        EXPECT_FALSE(client->Receive(200ms).has_value());
    EXPECT_TRUE(waitForLine(QStringLiteral(" Sending MESSAGE to \"127.0.0.3\": \"hi\"")));

    // A target that matches nobody is logged and written nowhere.
    a->Send(MessageRecord(QStringLiteral("panel"), QStringLiteral("lost"), QStringLiteral("127.0.0.9")));
    EXPECT_TRUE(waitForLine(QStringLiteral(" Sending MESSAGE to \"127.0.0.9\": \"lost\"")));
    for (TestClient* client : {a.get(), b.get(), c.get(), longer.get()})
        EXPECT_FALSE(client->Receive(100ms).has_value());
}

TEST_F(ConnectionsTest, UnknownCommandsAreLoggedAnsweredByNothingAndKeepTheConnection)
{
    auto client = connect("127.0.0.2");
    for (const QByteArray& command : {QByteArray("register"), QByteArray("REGISTER "), QByteArray("Message"),
                                      QByteArray("KICK"), QByteArray("DISPLAY_TYPE"), QByteArray("")}) {
        memo.Clear();
        const QString before = LogTime();
        TNetRecord record = RecordWithCommand(command);
        record.Sender.setBytes("box");
        client->Send(record);
        const QString suffix = QStringLiteral(" Unknown command from \"box\": ") + QString::fromLatin1(command);
        ASSERT_TRUE(waitForLine(suffix)) << command.constData();
        EXPECT_EQ(lines().first(), QStringLiteral("Command=") + QString::fromLatin1(command));
        EXPECT_EQ(countStampedLines(lines(), suffix, before, LogTime()), 1);
        EXPECT_FALSE(client->Receive(50ms).has_value());
    }
    // Still open and served.
    client->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 1")));
    EXPECT_TRUE(client->Receive().has_value());
}

TEST_F(ConnectionsTest, RecordsAreCutFromTheStreamWhateverTheSegments)
{
    auto client = connect("127.0.0.2");
    // Two records in one write give two answers.
    const QByteArray reg = RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 1")).toBytes();
    client->SendBytes(reg + reg);
    EXPECT_TRUE(client->Receive().has_value());
    EXPECT_TRUE(client->Receive().has_value());
    // One record in three pieces gives one answer.
    client->SendBytes(reg.left(10));
    EXPECT_FALSE(client->Receive(100ms).has_value());
    client->SendBytes(reg.mid(10, 1000));
    EXPECT_FALSE(client->Receive(100ms).has_value());
    client->SendBytes(reg.mid(1010));
    EXPECT_TRUE(client->Receive().has_value());
    EXPECT_FALSE(client->Receive(100ms).has_value());
}

TEST_F(ConnectionsTest, AConnectionClosedInTheMiddleOfARecordIsDroppedAndOthersCarryOn)
{
    auto steady = connect("127.0.0.2");
    auto broken = connect("127.0.0.3");
    broken->SendBytes(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 9")).toBytes().left(700));
    broken->Close();
    ASSERT_TRUE(waitForLine(QStringLiteral(" Disconnect from \"127.0.0.3\"")));
    EXPECT_EQ(entryNames(), QStringList{QStringLiteral("127.0.0.2=")});
    EXPECT_FALSE(lines().contains(QStringLiteral("Command=REGISTER")));
    steady->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 1")));
    EXPECT_TRUE(steady->Receive().has_value());
}

TEST_F(ConnectionsTest, HalfARecordThenSilenceHoldsOnlyThatThreadAndShutdownStillEnds)
{
    auto silent = connect("127.0.0.3");
    silent->SendBytes(QByteArray(TNetRecord::Size / 2, 'q'));
    auto steady = connect("127.0.0.2");
    steady->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 1")));
    EXPECT_TRUE(steady->Receive().has_value());
    steady->Send(MessageRecord(QStringLiteral("h"), QStringLiteral("all"), QString()));
    EXPECT_TRUE(steady->Receive().has_value());
    EXPECT_EQ(silent->NextRecord().Text.bytes(), "all"); // the waiting connection is still written to
    EXPECT_EQ(clients->Count(), 2);

    EXPECT_TRUE(server.Deactivate()); // within the wait limit
    EXPECT_EQ(server.ThreadCount(), 0);
    EXPECT_EQ(clients->Count(), 0);
    EXPECT_TRUE(silent->WaitForClose());
}

TEST_F(ConnectionsTest, RandomBytesAndOversizedLengthBytesNeitherCrashNorDisturbOthers)
{
    auto steady = connect("127.0.0.2");
    auto noisy = connect("127.0.0.3");
    std::mt19937 random(20240611);
    QByteArray noise(TNetRecord::Size * 20, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    // Command lengths of 16 and more: no stray "MESSAGE" relays noise to the other client.
    for (qsizetype at = 0; at < noise.size(); at += TNetRecord::Size)
        noise[at] = static_cast<char>(noise[at] | 0x10);
    noisy->SendBytes(noise);

    // Every length byte at 255: values are read as their 100 bytes, never past the record.
    QByteArray oversized(TNetRecord::Size, 'A');
    for (const int at : {0, 101, 202, 303, 404})
        oversized[at] = '\xFF';
    noisy->SendBytes(oversized);
    ASSERT_TRUE(
        waitUntil([&] { return lines().count(QStringLiteral("Command=") + QString(100, QLatin1Char('A'))) == 1; }));
    EXPECT_EQ(lines().filter(QStringLiteral("Command=")).size(), 21);
    EXPECT_TRUE(waitForLine(QStringLiteral(" Unknown command from \"") + QString(100, QLatin1Char('A'))
                            + QStringLiteral("\": ") + QString(100, QLatin1Char('A'))));

    EXPECT_FALSE(steady->Receive(100ms).has_value());
    steady->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 1")));
    EXPECT_TRUE(steady->Receive().has_value());
    EXPECT_EQ(clients->Count(), 2);
}

TEST_F(ConnectionsTest, AThousandConnectAndDisconnectCyclesLeaveNoEntryAndNoThread)
{
    const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    // A register that the server reads adds a few dozen lines to the log; registering on every tenth
    // cycle keeps the whole run well below the memo's 10000 lines, whose oldest lines it drops.
    for (int i = 0; i < 1000; ++i) {
        auto client = TestClient::Connect(port, addresses[i % 4]);
        if (i % 10 == 0)
            client->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 1")));
        client->Close();
    }
    // Every connection thread has ended (the listener's own count of them) and left the list.
    ASSERT_TRUE(waitUntil([&] { return server.ThreadCount() == 0 && clients->Count() == 0; }, 30s));
    EXPECT_TRUE(waitUntil([&] { return lines().filter(QStringLiteral(" Disconnect from ")).size() == 1000; }));
    EXPECT_EQ(lines().filter(QStringLiteral(" Connection from ")).size(), 1000);
}

TEST_F(ConnectionsTest, LogLinesFromConnectionThreadsArriveInTheOrderTheyWereHandedOver)
{
    auto client = connect("127.0.0.2");
    for (int i = 0; i < 50; ++i) {
        TNetRecord record = RecordWithCommand("N" + QByteArray::number(i));
        client->Send(record);
    }
    ASSERT_TRUE(waitUntil([&] { return lines().filter(QStringLiteral("Command=N")).size() == 50; }));
    const QStringList commands = lines().filter(QStringLiteral("Command=N"));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(commands[i], QStringLiteral("Command=N") + QString::number(i));
}

} // namespace

namespace {

// The entry of a connection that has just ended but is still listed, because its own thread
// has not come to remove it yet: every write to it fails.
struct JustEndedConnection {
    explicit JustEndedConnection(const char* ip) : peer(endedConnection(), 0)
    {
        entry.PeerIP = QString::fromLatin1(ip);
        entry.Thread = &peer;
    }
    static std::unique_ptr<TcpConnection> endedConnection()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ::close(fds[1]);
        auto connection = std::make_unique<TcpConnection>(fds[0]);
        connection->Close();
        return connection;
    }
    TcpPeer peer;
    TClientEntry entry;
};

TEST_F(ConnectionsTest, AConnectionThatHasJustEndedNeitherStopsAWalkNorEndsTheClientThatMadeIt)
{
    // The sender at .2, a just-ended connection at .4 listed before a live one at .4.
    const struct {
        const char* what;
        bool registers; // else a MESSAGE to `target`
        const char* target;
        bool senderIsTheLiveOne;
    } cases[] = {
        {"broadcast", false, "", false},
        {"message to the address", false, "127.0.0.4", false},
        {"register from the address", true, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memo.Clear();
        auto sender = connect("127.0.0.2");
        JustEndedConnection ended("127.0.0.4");
        clients->Add(&ended.entry);
        auto live = connect("127.0.0.4");
        TestClient& from = c.senderIsTheLiveOne ? *live : *sender;

        if (c.registers) {
            from.Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 4")));
            const auto answer = live->Receive();
            ASSERT_TRUE(answer.has_value());
            EXPECT_TRUE(answer->Command == NetCommand::DisplayType);
        } else {
            const TNetRecord message =
                MessageRecord(QStringLiteral("panel"), QStringLiteral("on"), QString::fromLatin1(c.target));
            from.Send(message);
            if (!*c.target) {
                const auto echo = sender->Receive();
                ASSERT_TRUE(echo.has_value());
                EXPECT_EQ(echo->toBytes(), message.toBytes());
            }
            const auto delivered = live->Receive();
            ASSERT_TRUE(delivered.has_value());
            EXPECT_EQ(delivered->toBytes(), message.toBytes());
        }

        // The client that made the walk is still served.
        from.Send(MessageRecord(QStringLiteral("panel"), QStringLiteral("again"), QString()));
        for (TestClient* client : {sender.get(), live.get()}) {
            const auto got = client->Receive();
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->Text.bytes(), "again");
        }
        EXPECT_TRUE(lines().filter(QStringLiteral(" Disconnect from ")).isEmpty())
            << lines().join(QLatin1Char('\n')).toStdString();
        clients->Remove(&ended.entry);
        sender->Close();
        live->Close();
        ASSERT_TRUE(waitUntil(
            [&] { return clients->Count() == 0 && lines().filter(QStringLiteral(" Disconnect from ")).size() == 2; }));
    }
}

TEST_F(ConnectionsTest, AClientThatStopsReadingIsEndedByItsOwnRelaysWhileItsMessagesReachTheOthers)
{
    auto other = connect("127.0.0.2");
    auto hung = TestClient::ConnectNonReading(port, "127.0.0.3");
    ASSERT_TRUE(waitUntil([&] { return clients->Count() == 2; }));
    // Its own copies of its broadcasts fill the way to it; the copy that finds no room within
    // the write time limit ends its connection.
    constexpr int Broadcasts = 60;
    for (int i = 0; i < Broadcasts; ++i)
        hung->Send(MessageRecord(QStringLiteral("hung"), QStringLiteral("m%1").arg(i), QString()));
    ASSERT_TRUE(waitForLine(QStringLiteral(" Disconnect from \"127.0.0.3\""), 20s));
    EXPECT_EQ(entryNames(), QStringList{QStringLiteral("127.0.0.2=")});

    // Every broadcast the server took from it reached the other client, in order.
    const int relayed = static_cast<int>(lines().filter(QStringLiteral(" Broadcasting MESSAGE: ")).size());
    EXPECT_GT(relayed, 0);
    for (int i = 0; i < relayed; ++i) {
        const auto got = other->Receive();
        ASSERT_TRUE(got.has_value()) << i;
        EXPECT_EQ(got->Text.bytes(), QByteArray("m") + QByteArray::number(i));
    }
    other->Send(MessageRecord(QStringLiteral("panel"), QStringLiteral("still here"), QString()));
    const auto echo = other->Receive();
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(echo->Text.bytes(), "still here");
}

TEST_F(ConnectionsTest, ClientsThatStopReadingHoldAWalkForOneWriteLimitAllTogetherAndAreAllEnded)
{
    // In list order: the client that starts the walks, five displays that never read, then
    // one that reads, which a walk reaches only after its deadline has passed while it waited
    // for the hung ones. The answers to a "REGISTER" go to every connection at its address.
    // A client that has stopped reading too may register after hung ones at its address: the
    // walk that finds them all full ends at its own connection, and it is ended with them.
    const struct {
        const char* what;
        bool registers;
        const char* from;
        const char* hungAt[5];
        const char* readerAt;
        bool starterHung; // listed after the hung ones, and as full as they are
    } cases[] = {
        {"broadcast",
         false,
         "127.0.0.2",
         {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14", "127.0.0.15"},
         "127.0.0.4",
         false},
        {"register",
         true,
         "127.0.0.7",
         {"127.0.0.7", "127.0.0.7", "127.0.0.7", "127.0.0.7", "127.0.0.7"},
         "127.0.0.7",
         false},
        {"register from a client that stopped reading too",
         true,
         "127.0.0.7",
         {"127.0.0.7", "127.0.0.7", "127.0.0.7", "127.0.0.7", "127.0.0.7"},
         "127.0.0.7",
         true},
    };
    using Clock = std::chrono::steady_clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memo.Clear();
        const auto connections = [&] { return lines().filter(QStringLiteral(" Connection from ")).size(); };
        std::unique_ptr<TestClient> starter;
        if (!c.starterHung)
            starter = connect(c.from);
        std::vector<std::unique_ptr<TestClient>> hung;
        for (const char* at : c.hungAt)
            hung.push_back(TestClient::ConnectNonReading(port, at));
        const int first = c.starterHung ? 5 : 6;
        ASSERT_TRUE(waitUntil([&] { return clients->Count() == first && connections() == first; }));
        if (c.starterHung) {
            starter = TestClient::ConnectNonReading(port, c.from);
            ASSERT_TRUE(waitUntil([&] { return clients->Count() == 6 && connections() == 6; }));
        }
        auto reader = connect(c.readerAt);
        const auto disconnects = [&] { return lines().filter(QStringLiteral(" Disconnect from ")); };

        // Walk after walk until the way to every hung display has filled and each has been
        // ended. A walk held up holds the next one up as well, which waits for the list. A
        // hung starter and the displays before it are all full from the start: its first
        // walk is the one held up, and it ends when the starter's own connection has.
        if (c.starterHung) {
            for (auto& display : hung)
                ASSERT_TRUE(display->FillTheWayFromTheServer());
            ASSERT_TRUE(starter->FillTheWayFromTheServer());
        }
        Clock::duration longest{};
        for (int i = 0; i < 300 && clients->Count() > 2; ++i) {
            const QByteArray text = "m" + QByteArray::number(i);
            const Clock::time_point sent = Clock::now();
            if (c.registers)
                starter->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 7")));
            else
                starter->Send(MessageRecord(QStringLiteral("panel"), QString::fromLatin1(text), QString()));
            if (c.starterHung) {
                ASSERT_TRUE(waitUntil([&] { return disconnects().size() == 6; }, 30s));
                longest = Clock::now() - sent;
                break;
            }
            for (TestClient* client : {starter.get(), reader.get()}) {
                const auto got = client->Receive(30s);
                ASSERT_TRUE(got.has_value()) << "walk " << i;
                if (c.registers)
                    ASSERT_TRUE(got->Command == NetCommand::DisplayType);
                else
                    ASSERT_EQ(got->Text.bytes(), text);
            }
            longest = std::max(longest, Clock::now() - sent);
        }
        const int ended = c.starterHung ? 6 : 5;
        ASSERT_TRUE(waitUntil([&] { return disconnects().size() == ended; }))
            << disconnects().join(QLatin1Char('\n')).toStdString();
        const auto longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(longest);
        EXPECT_GE(longestMs, TClientConnections::RecordWriteTimeLimit - 100ms) << "no walk was held up";
        EXPECT_LT(longestMs, 2 * TClientConnections::RecordWriteTimeLimit) << longestMs.count() << " ms";
        // Each connection logs its end before it leaves the list.
        EXPECT_TRUE(waitUntil([&] { return clients->Count() == 8 - ended - 1; })) << clients->Count();
        for (auto& display : hung)
            EXPECT_TRUE(display->WaitForClose());
        if (c.starterHung) {
            EXPECT_TRUE(starter->WaitForClose());
            // The walk ended at the starter's own connection: the reader after it got nothing.
            EXPECT_FALSE(reader->Receive(200ms).has_value());
        }

        starter->Close();
        reader->Close();
        ASSERT_TRUE(waitUntil([&] { return clients->Count() == 0 && disconnects().size() == 7; }));
    }
}

} // namespace
