// A display that stops reading its connection while the others carry on, with the work timer
// running: the other displays and a newcomer are held up for no longer than one write's time
// limit, and the hung display is disconnected. (That the work timer's count does not wait
// for a held client list is the slot tests' business: a walk gives the list back within the
// write limit, so no bound on the timer's pauses here could tell a short wait from a long one.)
#include "memo.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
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

} // namespace
