// Displays that stop reading their connections while the others carry on. With the work timer
// running, the other displays and a newcomer are held up for no longer than one write's time
// limit, and the hung display is disconnected; the operator's own walks over hung displays
// hold the window for one write limit together, and close every one of them. (That the work timer's count does not wait
// for a held client list is the slot tests' business: a walk gives the list back within the
// write limit, so no bound on the timer's pauses here could tell a short wait from a long one.)
#include "application.h"
#include "memo.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the displays saw, measured on a thread of their own while the window runs.
struct DisplaysSeen {
    int broadcasts = 0;
    bool senderServed = true; // every broadcast came back to its sender within 3 s
    bool otherServed = true;  // ...and reached the other display within 3 s, in order
    qint64 longestOtherWaitMs = 0;
    bool deliveryHeldUp = false;       // the hung display held a delivery up for 1 s or more
    bool newcomerAnswered = true;      // every newcomer got its "DISPLAY_TYPE" within 3 s
    bool newcomerDuringHoldUp = false; // one registered while a delivery was held up
};

// The next "DISPLAY_TYPE" within the limit; a kick of a slot rebuild may come first.
bool displayTypeArrives(TestClient& client, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limit.count()) {
        const auto record = client.Receive(std::chrono::milliseconds(limit.count() - clock.elapsed()));
        if (record && record->Command == NetCommand::DisplayType)
            return true;
    }
    return false;
}

class HungDisplayTest : public MainFormTest {};

TEST_F(HungDisplayTest, NeitherTheOtherDisplaysNorANewcomerWaitForItAndItIsDisconnected)
{
    create(true); // the work timer runs: each tick counts the connections under the list's lock
    start();
    ASSERT_TRUE(waitUntil([&] { return fm->lbClients->count() == 16; }));
    // In list order: the sender, the hung display, the other display.
    auto sender = registered("127.0.0.2", QStringLiteral("Client 1"));
    auto hung = TestClient::ConnectNonReading(port, "127.0.0.3");
    ASSERT_TRUE(waitUntil([&] { return entries() == 2; }));
    hung->Send(RegisterRecord(QStringLiteral("kiosk"), QStringLiteral("Client 2")));
    auto other = registered("127.0.0.4", QStringLiteral("Client 3"));
    ASSERT_TRUE(waitUntil([&] { return checkedSlots().size() == 3; }));

    QElapsedTimer clock;
    clock.start();

    std::atomic<bool> hungDisconnected{false};
    std::atomic<bool> done{false};
    DisplaysSeen seen;
    std::thread displays([&] {
        std::unique_ptr<TestClient> newcomer;
        int afterDisconnect = 0;
        for (int i = 0; i < 2000 && clock.elapsed() < 60000; ++i) {
            if (hungDisconnected && ++afterDisconnect > 20)
                break;
            const QByteArray text = "m" + QByteArray::number(i);
            sender->Send(MessageRecord(QStringLiteral("panel"), QString::fromLatin1(text), QString()));
            QElapsedTimer sent;
            sent.start();
            ++seen.broadcasts;
            const auto echo = sender->Receive(3s);
            if (!echo || echo->Text.bytes() != text) {
                seen.senderServed = false;
                break;
            }
            auto delivered = other->Receive(100ms);
            bool newcomerNow = false;
            if (!delivered && !seen.newcomerDuringHoldUp) {
                // Most likely the walk is held at the hung display: a newcomer registers now.
                newcomer = TestClient::Connect(port, "127.0.0.5");
                newcomer->Send(RegisterRecord(QStringLiteral("door"), QStringLiteral("Client 4")));
                newcomerNow = true;
                if (!displayTypeArrives(*newcomer, 3s)) {
                    seen.newcomerAnswered = false;
                    break;
                }
            }
            if (!delivered)
                delivered = other->Receive(std::chrono::milliseconds(std::max<qint64>(0, 3000 - sent.elapsed())));
            const qint64 waited = sent.elapsed();
            seen.longestOtherWaitMs = std::max(seen.longestOtherWaitMs, waited);
            if (!delivered || delivered->Text.bytes() != text) {
                seen.otherServed = false;
                break;
            }
            if (waited >= 1000) {
                seen.deliveryHeldUp = true;
                seen.newcomerDuringHoldUp = seen.newcomerDuringHoldUp || newcomerNow;
            }
        }
        // A server that waits for the hung display for good is let go here.
        hung->Close();
        done = true;
    });
    const bool finished = waitUntil(
        [&] {
            if (!hungDisconnected && !logLines().filter(QStringLiteral(" Disconnect from \"127.0.0.3\"")).isEmpty())
                hungDisconnected = true;
            return done.load();
        },
        120s);
    displays.join();
    ASSERT_TRUE(finished);

    EXPECT_TRUE(seen.senderServed) << "after " << seen.broadcasts << " broadcasts";
    EXPECT_TRUE(seen.otherServed) << "after " << seen.broadcasts << " broadcasts";
    EXPECT_LT(seen.longestOtherWaitMs, 3000);
    EXPECT_TRUE(seen.deliveryHeldUp) << "the hung display never filled up";
    EXPECT_TRUE(seen.newcomerAnswered);
    EXPECT_TRUE(seen.newcomerDuringHoldUp);
    EXPECT_TRUE(hungDisconnected);

    // The sender was never ended for the hung display's fault and is served still.
    EXPECT_TRUE(logLines().filter(QStringLiteral(" Disconnect from \"127.0.0.2\"")).isEmpty());
    sender->Send(MessageRecord(QStringLiteral("panel"), QStringLiteral("later"), QString()));
    const auto later = sender->Receive();
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->Text.bytes(), "later");
}

// The operator's walks over five displays whose ways are full, listed before one that reads.
struct OperatorWalk {
    const char* name;
    bool slotted; // the displays hold slots "Client 1" to "Client 6"; else they registered as "Lobby"
    void (*act)(TfmMain& fm);
    int hungClosed;     // how many of the five, from the first, the walk closes
    bool readerServed;  // the reading display gets the walk's record, after the deadline has passed
    bool errorInTheLog; // the first failure is logged, not shown
};

void PrintTo(const OperatorWalk& walk, std::ostream* out) { *out << walk.name; }

const OperatorWalk OperatorWalks[] = {
    {"KickAll", true, [](TfmMain& fm) { QTest::mouseClick(fm.btKickAll, Qt::LeftButton); }, 5, true, false},
    {"SlotRebuild", false, [](TfmMain& fm) { fm.Timer_WorkTimer(); }, 5, true, true},
    {"Kick", true, [](TfmMain& fm) { QTest::mouseClick(fm.btKick, Qt::LeftButton); }, 1, false, false},
    {"SendLayout", true, [](TfmMain& fm) { QTest::mouseClick(fm.btRefresh, Qt::LeftButton); }, 1, false, false},
    // No control sends an empty message: its errors reach the user as every handler's do.
    {"SendMessage", true, [](TfmMain& fm) { Application::Guarded([&] { fm.btSendClick(); }); }, 1, false, false},
};

class OperatorWalkTest : public MainFormTest, public ::testing::WithParamInterface<OperatorWalk> {};

TEST_P(OperatorWalkTest, HungDisplaysHoldTheWindowForOneWriteLimitTogetherAndAreAllClosed)
{
    const OperatorWalk& walk = GetParam();
    const auto limit = TClientConnections::RecordWriteTimeLimit;
    create();
    start();
    fm->Timer_WorkTimer();
    ASSERT_EQ(fm->lbClients->count(), 16);

    const char* hungAt[] = {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14", "127.0.0.15"};
    const auto nameOf = [&](int i) {
        return walk.slotted ? QStringLiteral("Client %1").arg(i + 1) : QStringLiteral("Lobby");
    };
    std::vector<std::unique_ptr<TestClient>> hung;
    for (const char* at : hungAt) {
        hung.push_back(TestClient::ConnectNonReading(port, at));
        ASSERT_TRUE(waitUntil([&] { return entries() == static_cast<int>(hung.size()); }));
        hung.back()->Send(RegisterRecord(QStringLiteral("h"), nameOf(static_cast<int>(hung.size()) - 1)));
    }
    ASSERT_TRUE(waitUntil([&] { return logLines().filter(QStringLiteral(" Register ")).size() == 5; }));
    auto reader = registered("127.0.0.6", nameOf(5));
    std::unique_ptr<TestClient> newcomer;
    if (walk.slotted) {
        fm->Timer_WorkTimer();
        ASSERT_EQ(checkedSlots().size(), 6);
        fm->lbClients->setCurrentRow(0); // the first hung display
    } else {
        // A client that takes a slot makes the counts differ: the next tick rebuilds.
        newcomer = registered("127.0.0.7", QStringLiteral("Client 7"));
        ASSERT_EQ(entries(), 7);
    }
    for (auto& display : hung)
        ASSERT_TRUE(display->FillTheWayFromTheServer());

    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    walk.act(*fm);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    EXPECT_GE(took, limit - 100ms) << "the walk was never held up: " << took.count() << " ms";
    EXPECT_LT(took, 2 * limit) << took.count() << " ms";

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(hung[i]->WaitForClose(i < walk.hungClosed ? 5s : 200ms), i < walk.hungClosed) << hungAt[i];
    EXPECT_TRUE(waitUntil(
        [&] { return logLines().filter(QStringLiteral(" Disconnect from \"127.0.0.1")).size() == walk.hungClosed; }));
    const auto got = reader->Receive(walk.readerServed ? 5s : 200ms);
    EXPECT_EQ(got.has_value(), walk.readerServed);
    if (got) {
        EXPECT_TRUE(got->Command == NetCommand::Kick);
    }
    // Only the kick that went out is logged.
    EXPECT_EQ(logLines().filter(QStringLiteral(" KICK ")).size(), walk.readerServed && walk.slotted ? 1 : 0);

    // The first failure, once: in the log for a tick, in a message for a button.
    const QString failure = QStringLiteral("Connection to 127.0.0.11 closed");
    const QStringList logged = logLines().filter(QStringLiteral(" error at RefreshClients: "));
    if (walk.errorInTheLog) {
        EXPECT_TRUE(folder.errors.isEmpty()) << folder.errors.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.first().endsWith(failure)) << logged.first().toStdString();
    } else {
        EXPECT_TRUE(logged.isEmpty());
        EXPECT_EQ(folder.errors, QStringList{failure});
    }
}

INSTANTIATE_TEST_SUITE_P(, OperatorWalkTest, ::testing::ValuesIn(OperatorWalks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
