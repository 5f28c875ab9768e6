// The client's connection runs: attempts and pauses, the reaction to a lost connection,
// reconnection, and the end of the program, against a scripted server on loopback.
#include "support_client.h"

#include "dialogmainform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class ClientConnectionTest : public ClientTest {};

TEST_F(ClientConnectionTest, AFailedRunMakesOneAttemptMoreThanTheSettingSays)
{
    // Nobody listens on the port any more.
    const int deadPort = peer_->Port();
    peer_->Shutdown();
    const struct {
        QString attempts;
        int made;
    } cases[] = {{QStringLiteral("-1"), 0}, {QStringLiteral("-5"), 0}, {QStringLiteral("0"), 1},
                 {QStringLiteral("2"), 3},  {QStringLiteral(""), 4},   {QStringLiteral("many"), 4},
                 {QStringLiteral("$2"), 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempts.toStdString());
        WriteSettingsText("[ServerParams]\r\nServerName=127.0.0.1\r\nServerPort=" + QByteArray::number(deadPort)
                          + "\r\nReconnectAttempts=" + c.attempts.toLatin1() + "\r\n");
        StartClient();
        EXPECT_EQ(client_->ConnectionAttempts(), c.made);
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Connect error! Read ini-file")});
        EXPECT_FALSE(client_->HasClientHandleThread());
        // Errors are to be shown by default: the program stays open.
        EXPECT_FALSE(client_->tmTerm->isActive());
        StopClient();
    }
}

TEST_F(ClientConnectionTest, NoAttemptAtAllWithANegativeSettingEvenWithTheServerUp)
{
    WriteSettings({QStringLiteral("ReconnectAttempts=-1")});
    StartClient();
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Connect error! Read ini-file")});
    runEventsFor(200ms);
    EXPECT_EQ(peer_->ConnectionCount(), 0);
}

TEST_F(ClientConnectionTest, MissingOrIncompleteSettingsNeverConnect)
{
    // No file: no server name and port 0. A name without a port fails as well.
    for (const QByteArray& ini :
         {QByteArray(), QByteArray("[ServerParams]\r\nServerName=127.0.0.1\r\nReconnectAttempts=0\r\n")}) {
        if (!ini.isEmpty())
            WriteSettingsText(ini);
        CliMainForm::Timings().ReconnectPauseMs = 1;
        StartClient();
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Connect error! Read ini-file")});
        EXPECT_EQ(client_->ConnectionAttempts(), ini.isEmpty() ? 4 : 1);
        StopClient();
    }
    EXPECT_EQ(peer_->ConnectionCount(), 0);
}

TEST_F(ClientConnectionTest, WithErrorsNotShownTheProgramEndsAfterTheFinalFailure)
{
    for (const QString& value : {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("7")}) {
        SCOPED_TRACE(value.toStdString());
        WriteSettings({QStringLiteral("ReconnectAttempts=-1"), QStringLiteral("ShowClientError=") + value});
        StartClient();
        EXPECT_EQ(client_->tmTerm->isActive(), value == QStringLiteral("0"));
        StopClient();
    }
}

TEST_F(ClientConnectionTest, ALostConnectionIsReportedOnceAndTheClientRegistersAgainWhenTheServerReturns)
{
    WriteSettings({QStringLiteral("ReconnectAttempts=50")});
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));

    // The server program ends; it comes back while the client is still trying.
    peer_->Shutdown();
    ASSERT_TRUE(waitUntil([&] { return Logged(QStringLiteral("ClientHandleThread := nil")); }, 20s));
    EXPECT_FALSE(client_->HasClientHandleThread());
    ASSERT_TRUE(waitUntil([&] { return client_->ConnectionAttempts() >= 4; }, 20s));
    peer_->Listen();
    ASSERT_TRUE(waitUntil([&] { return Registrations(1) == 1; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return client_->HasClientHandleThread(); }, 20s));

    EXPECT_EQ(LogLines(),
              (QStringList{QStringLiteral("Server not found"), QStringLiteral("ClientHandleThread := nil")}));
    // A second loss is a reaction of its own.
    peer_->Close(1);
    ASSERT_TRUE(waitUntil([&] { return Registrations(2) == 1; }, 20s));
    EXPECT_EQ(CountLog(QStringLiteral("Server not found")), 2);
    EXPECT_EQ(CountLog(QStringLiteral("ClientHandleThread := nil")), 2);
    EXPECT_EQ(peer_->ConnectionCount(), 3);
}

TEST_F(ClientConnectionTest, WhenTheServerDoesNotReturnTheFailureIsLoggedOnce)
{
    WriteSettings({QStringLiteral("ReconnectAttempts=2"), QStringLiteral("ShowClientError=0")});
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    peer_->Shutdown();
    ASSERT_TRUE(waitUntil([&] { return Logged(QStringLiteral("Connect error! Read ini-file")); }, 20s));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Server not found"), QStringLiteral("ClientHandleThread := nil"),
                                       QStringLiteral("Connect error! Read ini-file")}));
    // The first attempt at start and three in the reconnection run.
    EXPECT_EQ(client_->ConnectionAttempts(), 4);
    EXPECT_TRUE(client_->tmTerm->isActive());
    EXPECT_FALSE(client_->HasClientHandleThread());
    // Nothing tries again afterwards.
    peer_->Listen();
    runEventsFor(300ms);
    EXPECT_EQ(peer_->ConnectionCount(), 1);
}

TEST_F(ClientConnectionTest, AServerThatHangsUpAtOnceLeavesOneReactionPerLossAndOneReader)
{
    // Each hang-up either comes after the registration was written (a lost connection, with
    // its reaction) or makes the registration fail (a failed attempt, with no reaction); the
    // reader and the registration see it at the same moment, and only one of them may act.
    const int hangUps = 200;
    peer_->CloseOnAccept(hangUps);
    CliMainForm::Timings().ReconnectPauseMs = 1;
    WriteSettings({QStringLiteral("ReconnectAttempts=1000")});
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(hangUps) == 1 && client_->HasClientHandleThread(); }, 20s));
    runEventsFor(300ms);
    EXPECT_EQ(CountLog(QStringLiteral("Server not found")), CountLog(QStringLiteral("ClientHandleThread := nil")));
    EXPECT_FALSE(Logged(QStringLiteral("Connect error! Read ini-file")));
    EXPECT_TRUE(client_->HasClientHandleThread());
    // One connection run at a time: nothing connects beside the registered connection.
    EXPECT_EQ(peer_->ConnectionCount(), hangUps + 1);
    EXPECT_FALSE(peer_->ClosedByClient(hangUps));
}

TEST_F(ClientConnectionTest, TheWindowKeepsWorkingWhileTheClientReconnects)
{
    // Pauses far longer than the test: the run waits in its first pause throughout.
    CliMainForm::Timings().ReconnectPauseMs = 3600 * 1000;
    WriteSettings({QStringLiteral("ReconnectAttempts=5")});
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    peer_->Shutdown();
    ASSERT_TRUE(waitUntil([&] { return Logged(QStringLiteral("ClientHandleThread := nil")); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return client_->ConnectionAttempts() == 2; }, 20s));
    // The main thread is free: the display timer ticks and log lines can be added.
    int ticks = 0;
    QObject counting; // ends the connection with the test
    QObject::connect(client_->Timer1, &QTimer::timeout, &counting, [&] { ++ticks; });
    EXPECT_TRUE(waitUntil([&] { return ticks >= 3; }, 20s));
    client_->AddLog(QStringLiteral("still alive"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("still alive"));
}

TEST_F(ClientConnectionTest, ClosingTheProgramIsNoLostConnection)
{
    WriteSettings({QStringLiteral("ReconnectAttempts=50")});
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    StopClient();
    // The server sees the connection end, and no new one comes.
    ASSERT_TRUE(waitUntil([&] { return peer_->ClosedByClient(0); }, 20s));
    runEventsFor(300ms);
    EXPECT_EQ(peer_->ConnectionCount(), 1);
}

TEST_F(ClientConnectionTest, ClosingDuringAReconnectionAbandonsIt)
{
    CliMainForm::Timings().ReconnectPauseMs = 3600 * 1000;
    WriteSettings({QStringLiteral("ReconnectAttempts=50")});
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    peer_->Shutdown();
    ASSERT_TRUE(waitUntil([&] { return client_->ConnectionAttempts() == 2; }, 20s));
    StopClient();
    peer_->Listen();
    runEventsFor(300ms);
    EXPECT_EQ(peer_->ConnectionCount(), 1);
}

TEST_F(ClientConnectionTest, StartingRemovesTheMachineWideRunAtLogOnEntry)
{
    const QString folder = dir_.path() + QStringLiteral("/xdg/autostart");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile entry(folder + QStringLiteral("/Tarnwick Client.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nExec=/old/Client\n");
    entry.close();
    QFile other(folder + QStringLiteral("/Other.desktop"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    WriteSettings({QStringLiteral("ReconnectAttempts=-1")});
    StartClient();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Tarnwick Client.desktop")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Other.desktop")));
}

} // namespace
