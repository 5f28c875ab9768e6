// The client's own waits at their real lengths: the pause after every failed connection
// attempt, the delay before the program ends after a final failure, and the display timer.
// Each is checked as a lower bound only, from a moment taken before the wait can have begun
// to one observed after it ended, so that a slow machine can never make them fail.
//
// These tests take seconds of real time each; every one is a test of its own for the test
// runner, so they run beside the others instead of one after another.
#include "support_client.h"

#include "dialogmainform.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

using namespace std::chrono_literals;

constexpr qint64 Pause = 10000;
constexpr qint64 TerminateDelay = 5000;
constexpr qint64 DisplayTick = 1000;

class ClientWaitsTest : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // The program's own intervals, not the shortened ones of the other client tests.
        CliMainForm::Timings() = {};
    }
    static qint64 ms(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1000000; }
};

// A connection run at start against a port where nothing listens: the window is created
// only after the whole run, so the creation lasts at least a pause per attempt.
class ClientStartRunTest : public ClientWaitsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClientStartRunTest, EveryFailedAttemptIsFollowedByTheTenSecondPauseTheLastOneToo)
{
    const int attempts = GetParam() + 1;
    const int deadPort = peer_->Port();
    peer_->Shutdown();
    WriteSettingsText("[ServerParams]\r\nServerName=127.0.0.1\r\nServerPort=" + QByteArray::number(deadPort)
                      + "\r\nReconnectAttempts=" + QByteArray::number(GetParam()) + "\r\n");
    QElapsedTimer clock;
    clock.start();
    StartClient();
    const qint64 took = ms(clock);
    EXPECT_EQ(client_->ConnectionAttempts(), attempts);
    EXPECT_GE(took, attempts * Pause);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Connect error! Read ini-file")});
}

// One case a test of its own, so that the runner runs them side by side.
INSTANTIATE_TEST_SUITE_P(ReconnectAttempts, ClientStartRunTest, ::testing::Values(0, 1));

TEST_F(ClientWaitsTest, AReconnectionPausesTenSecondsAfterEachAttemptThenReportsTheFailure)
{
    WriteSettings({QStringLiteral("ReconnectAttempts=1")});
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    ASSERT_EQ(client_->ConnectionAttempts(), 1);

    QElapsedTimer sinceLoss;
    sinceLoss.start();
    peer_->Shutdown();
    // The first attempt of the reconnection follows the loss at once; the second only after
    // the pause, and the failure only after the pause that follows the second.
    ASSERT_TRUE(waitUntil([&] { return client_->ConnectionAttempts() == 2; }, 5s));
    EXPECT_LT(ms(sinceLoss), Pause);
    ASSERT_TRUE(waitUntil([&] { return client_->ConnectionAttempts() == 3; }, 30s));
    EXPECT_GE(ms(sinceLoss), Pause);
    const QString failure = QStringLiteral("Connect error! Read ini-file");
    ASSERT_TRUE(waitUntil([&] { return Logged(failure); }, 30s));
    EXPECT_GE(ms(sinceLoss), 2 * Pause);
    EXPECT_EQ(LogLines(),
              (QStringList{QStringLiteral("Server not found"), QStringLiteral("ClientHandleThread := nil"), failure}));
}

TEST_F(ClientWaitsTest, WithErrorsNotShownTheProgramEndsFiveSecondsAfterTheFailure)
{
    WriteSettings({QStringLiteral("ReconnectAttempts=-1"), QStringLiteral("ShowClientError=0")});
    QElapsedTimer clock;
    clock.start();
    StartClient();
    ASSERT_TRUE(client_->tmTerm->isActive());
    // The program's own loop runs until the client ends it; a loop still running long after
    // the delay ends as a failure.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &safety, [] { QCoreApplication::exit(1); });
    safety.start(30000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_GE(ms(clock), TerminateDelay);
}

TEST_F(ClientWaitsTest, ThePlayerOpensAtTheDisplayTickAfterTheLayoutNeverBefore)
{
    WriteSettings();
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    // The layout goes out right after a tick, so the player may open only a whole tick later.
    QElapsedTimer sinceTick;
    qint64 openedAt = -1;
    int ticks = 0;
    QObject watching; // ends both connections with the test
    QObject::connect(client_->Timer1, &QTimer::timeout, &watching, [&] {
        if (++ticks == 1) {
            sinceTick.start();
            SendDisplayType(0, QStringLiteral("2"), LayoutText(2, {QStringLiteral("tick")}));
        }
    });
    QObject::connect(client_.get(), &CliMainForm::TfmMain::PlayerOpening, &watching, [&] { openedAt = ms(sinceTick); });
    TScenario scenario;
    scenario.Step(QStringLiteral("the layout"), [&] { return Logged(QStringLiteral("DisplayKind= 2")); })
        .Step(QStringLiteral("the player"), [] { return fmDisplaySetup != nullptr && fmDisplaySetup->isVisible(); });
    ASSERT_TRUE(scenario.Run()) << scenario.Failure().toStdString();
    EXPECT_GE(openedAt, DisplayTick);
    EXPECT_GE(ticks, 2);
}

} // namespace
