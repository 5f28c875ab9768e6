// The sixteen client slots, their refresh and the records the operator sends from them.
#include "cmn_utils.h"
#include "memo.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include <atomic>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Copies the sixteen slot names, in order, into a list that can be compared with the list box's
// item texts.
QStringList slotNames()
{
    QStringList names;
    for (const QString& name : ClientSlotNames)
        names << name;
    return names;
}

// Every slot test starts with the window created and the listener running. The list box stays
// empty until the first Timer_WorkTimer call.
class SlotsTest : public MainFormTest {
protected:
    void SetUp() override
    {
        create();
        start();
    }
    QStringList itemTexts() const
    {
        QStringList texts;
        for (int i = 0; i < fm->lbClients->count(); ++i)
            texts << fm->lbClients->item(i)->text();
        return texts;
    }
    void select(int row) { fm->lbClients->setCurrentRow(row); }
    // Polls, under the list's lock, until some entry carries the name.
    void waitForName(const QString& name)
    {
        EXPECT_TRUE(waitUntil([&] {
            auto locked = ClientList->LockList();
            for (const TClientEntry* e : locked.Entries())
                if (e->Name == name)
                    return true;
            return false;
        }));
    }
    // Checks every field of a kick record. The count of zero bytes in the whole record checks that
    // no bytes outside the expected fields are set.
    static void expectKick(TestClient& client, const char* ip)
    {
        const auto kick = client.Receive();
        ASSERT_TRUE(kick.has_value()) << ip;
        EXPECT_TRUE(kick->Command == NetCommand::Kick);
        EXPECT_EQ(kick->Sender.bytes(), QByteArray(ServerSender));
        EXPECT_EQ(kick->Text.bytes(), QByteArray(NetCommand::Kick));
        EXPECT_EQ(kick->Target.bytes(), QByteArray(ip));
        EXPECT_EQ(kick->ClientId.Length, 0);
        EXPECT_EQ(kick->dataBytes(), QByteArray());
        const QByteArray bytes = kick->toBytes();
        EXPECT_EQ(bytes.count('\0'),
                  static_cast<qsizetype>(TNetRecord::Size - 1 - 4 - 1 - 6 - 1 - 4 - 1 - qstrlen(ip)));
    }
};

// The first tick writes the sixteen slot names in order, with no check marks and no current row,
// and sends a kick to a connection that has not registered.
TEST_F(SlotsTest, TheFirstTickFillsTheSixteenSlotsUncheckedAndKicksEveryUnregisteredConnection)
{
    auto early = connect("127.0.0.2"); // connected a moment ago, not registered yet
    fm->Timer_WorkTimer();
    EXPECT_EQ(itemTexts(), slotNames());
    EXPECT_TRUE(checkedSlots().isEmpty());
    EXPECT_EQ(fm->lbClients->currentRow(), -1);
    expectKick(*early, "127.0.0.2");
    // No log line for a kick at a rebuild.
    EXPECT_TRUE(logLines().filter(QStringLiteral("KICK")).isEmpty());
}

// A name that is not a slot leaves both counts at 0, so the tick does not rebuild. "client 3"
// takes "Client 3" regardless of case. That changes the count, and the rebuild kicks the stranger
// but not the slotted client.
TEST_F(SlotsTest, ASlotIsTakenWithoutRegardToCaseAndOtherNamesAreKickedAtTheNextRebuild)
{
    fm->Timer_WorkTimer();
    auto stranger = registered("127.0.0.4", QStringLiteral("Lobby"));
    fm->Timer_WorkTimer(); // counts agree (0 and 0): no rebuild, the stranger stays
    EXPECT_FALSE(stranger->Receive(100ms).has_value());

    auto third = registered("127.0.0.3", QStringLiteral("client 3"));
    fm->Timer_WorkTimer();
    EXPECT_EQ(checkedSlots(), QStringList{QStringLiteral("Client 3")});
    expectKick(*stranger, "127.0.0.4");
    EXPECT_FALSE(third->Receive(100ms).has_value());

    // From now on the counts agree and nothing is rebuilt or sent.
    select(2);
    fm->Timer_WorkTimer();
    EXPECT_EQ(fm->lbClients->currentRow(), 2);
}

// Both connections come from one address. Each receives one record after the first one registers;
// then one mark stands against two matching entries, so every tick rebuilds and clears the current
// row.
TEST_F(SlotsTest, TwoConnectionsUnderOneSlotRebuildAtEveryTickAndTheLaterEntryIsTheItemsObject)
{
    fm->Timer_WorkTimer();
    auto first = connect("127.0.0.5");
    auto second = connect("127.0.0.5");
    first->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 1")));
    ASSERT_TRUE(first->Receive().has_value());
    ASSERT_TRUE(second->Receive().has_value());
    for (int tick = 0; tick < 3; ++tick) {
        select(0);
        fm->Timer_WorkTimer();
        EXPECT_EQ(fm->lbClients->currentRow(), -1) << tick; // marked 1, matched 2: rebuilt again
        EXPECT_EQ(checkedSlots(), QStringList{QStringLiteral("Client 1")});
    }
    EXPECT_FALSE(first->Receive(100ms).has_value());
    EXPECT_FALSE(second->Receive(100ms).has_value());

    select(0);
    // The item belongs to the later entry, so Kick reaches only the second connection.
    QTest::mouseClick(fm->btKick, Qt::LeftButton);
    expectKick(*second, "127.0.0.5");
    EXPECT_FALSE(first->Receive(100ms).has_value());
}

TEST_F(SlotsTest, ChangedCheckMarksAndEndedConnectionsAreSetRightAtTheNextTick)
{
    fm->Timer_WorkTimer();
    auto one = registered("127.0.0.2", QStringLiteral("Client 1"));
    fm->Timer_WorkTimer();
    ASSERT_EQ(checkedSlots(), QStringList{QStringLiteral("Client 1")});

    // The operator sets or clears a mark: the count changes and the next tick puts the marks back.
    for (const auto& [row, state] : {std::pair{5, Qt::Checked}, std::pair{0, Qt::Unchecked}}) {
        // A click on the check box changes the marked count away from the entries. The next tick
        // rebuilds and leaves "Client 1" as the only mark, whichever way the box was changed.
        clickItemCheck(fm->lbClients, fm->lbClients->item(row));
        ASSERT_EQ(fm->lbClients->item(row)->checkState(), state) << row;
        fm->Timer_WorkTimer();
        EXPECT_EQ(checkedSlots(), QStringList{QStringLiteral("Client 1")}) << row;
    }

    one->Close();
    ASSERT_TRUE(waitUntil([&] { return entries() == 0; }));
    fm->Timer_WorkTimer();
    EXPECT_TRUE(checkedSlots().isEmpty());
    select(0);
    // Kick on a slot with no entry shows no error.
    QTest::mouseClick(fm->btKick, Qt::LeftButton); // the slot has no entry any more
    EXPECT_TRUE(folder.errors.isEmpty());
}

// The item still points at the closed connection until the next tick. Kick, send layout, send
// message and kick-all must find it gone and must not reach the new connection from the same
// address.
TEST_F(SlotsTest, AnItemWhoseConnectionEndedIsNeverUsedEvenBeforeTheNextTick)
{
    fm->Timer_WorkTimer();
    auto one = registered("127.0.0.2", QStringLiteral("Client 1"));
    fm->Timer_WorkTimer();
    one->Close();
    ASSERT_TRUE(waitUntil([&] { return entries() == 0; }));
    // A new connection from the same address may even get the freed entry's memory; it is
    // another connection, and the stale item must not reach it.
    auto newcomer = connect("127.0.0.2");
    select(0);
    fm->edClientName->setText(QStringLiteral("Client 1"));
    QTest::mouseClick(fm->btKick, Qt::LeftButton);
    QTest::mouseClick(fm->btRefresh, Qt::LeftButton);
    fm->btSendClick();
    QTest::mouseClick(fm->btKickAll, Qt::LeftButton);
    EXPECT_FALSE(newcomer->Receive(200ms).has_value());
    EXPECT_TRUE(logLines().filter(QStringLiteral(" KICK ")).isEmpty());
    EXPECT_TRUE(folder.errors.isEmpty());
}

TEST_F(SlotsTest, KickAllKicksAndLogsEverySlottedClientAndClearsTheName)
{
    fm->Timer_WorkTimer();
    fm->edClientName->setText(QStringLiteral("Client 2"));
    // Kick-all clears the name field even when no client is slotted.
    QTest::mouseClick(fm->btKickAll, Qt::LeftButton); // no slotted client: nothing sent, nothing logged
    EXPECT_TRUE(fm->edClientName->text().isEmpty());
    EXPECT_TRUE(logLines().filter(QStringLiteral(" KICK ")).isEmpty());

    auto two = registered("127.0.0.2", QStringLiteral("Client 2"));
    auto nine = registered("127.0.0.9", QStringLiteral("Client 9"));
    fm->Timer_WorkTimer();
    fm->edClientName->setText(QStringLiteral("Client 2"));
    // The two times bound the timestamps that the kick lines may carry.
    const QString before = LogTime();
    QTest::mouseClick(fm->btKickAll, Qt::LeftButton);
    expectKick(*two, "127.0.0.2");
    expectKick(*nine, "127.0.0.9");
    EXPECT_TRUE(fm->edClientName->text().isEmpty());
    const QString after = LogTime();
    EXPECT_EQ(countStampedLines(logLines(), QStringLiteral(" KICK \"127.0.0.2\""), before, after), 1);
    EXPECT_EQ(countStampedLines(logLines(), QStringLiteral(" KICK \"127.0.0.9\""), before, after), 1);
    // In slot order.
    const QStringList kicks = logLines().filter(QStringLiteral(" KICK "));
    // Client 2 is logged before Client 9, following the slots' order.
    EXPECT_TRUE(kicks.first().endsWith(QStringLiteral("\"127.0.0.2\"")));
}

// A stored display type of 12 or -3 is sent as its own text, together with its "DisplayParams"
// section. The sections are keyed by the slot name without its space.
TEST_F(SlotsTest, SendGivesAStoredTypeOutsideOneToEightAsItStandsWithItsSection)
{
    fm->Timer_WorkTimer();
    auto four = registered("127.0.0.4", QStringLiteral("Client 4"));
    fm->Timer_WorkTimer();
    for (const int type : {12, -3}) {
        SCOPED_TRACE(type);
        const QByteArray number = QByteArray::number(type);
        // The file is rewritten for each type, so each click reads only that type's section.
        folder.writeIni("[ClientDisplay_Client4]\r\nDisplayType=" + number + "\r\n[DisplayParams_Client4_" + number
                        + "]\r\nEdits_0_Text=as stored\r\n");
        select(3);
        QTest::mouseClick(fm->btRefresh, Qt::LeftButton);
        const TNetRecord layout = four->NextRecord();
        EXPECT_TRUE(layout.Command == NetCommand::DisplayType);
        EXPECT_EQ(layout.Text.bytes(), number);
        EXPECT_EQ(layout.dataBytes(), "[DisplayParams_Client4_" + number + "]\r\nEdits_0_Text=as stored\r\n");
    }
}

TEST_F(SlotsTest, KickSendLayoutAndSendMessageServeOnlyTheSelectedSlottedClient)
{
    folder.writeIni("[ClientDisplay_client4]\r\nDisplayType=4\r\n[DisplayParams_client4_4]\r\nEdits_0_Text=now\r\n");
    fm->Timer_WorkTimer();
    auto four = registered("127.0.0.4", QStringLiteral("client 4"));
    auto five = registered("127.0.0.5", QStringLiteral("Client 5"));
    fm->Timer_WorkTimer();

    // An empty slot selected: nothing goes anywhere.
    select(7);
    QTest::mouseClick(fm->btKick, Qt::LeftButton);
    QTest::mouseClick(fm->btRefresh, Qt::LeftButton);
    fm->btSendClick();
    EXPECT_FALSE(four->Receive(100ms).has_value());
    EXPECT_FALSE(five->Receive(100ms).has_value());

    // Row 3 is "Client 4", taken by "client 4"; the layout is read from sections under the
    // registered, lower-case name.
    select(3);
    fm->edClientName->setText(QStringLiteral("client 4"));
    QTest::mouseClick(fm->btRefresh, Qt::LeftButton);
    const auto layout = four->Receive();
    ASSERT_TRUE(layout.has_value());
    EXPECT_TRUE(layout->Command == NetCommand::DisplayType);
    EXPECT_EQ(layout->Text.bytes(), "4"); // stored under the registered name
    EXPECT_EQ(layout->Target.bytes(), "127.0.0.4");
    EXPECT_EQ(layout->ClientId.bytes(), "127.0.0.4");
    EXPECT_EQ(layout->dataBytes(), "[DisplayParams_client4_4]\r\nEdits_0_Text=now\r\n");
    EXPECT_EQ(fm->edClientName->text(), QStringLiteral("client 4"));

    // With an empty message the record carries only the command, the sender and the target.
    fm->btSendClick();
    const auto message = four->Receive();
    ASSERT_TRUE(message.has_value());
    TNetRecord expected;
    expected.Command.setBytes(NetCommand::Message);
    expected.Sender.setBytes(ServerSender);
    expected.Target.setBytes("127.0.0.4");
    EXPECT_EQ(message->toBytes(), expected.toBytes());

    // Kick sends to the selected client only and clears the name field; a kick from this button
    // writes no log line.
    QTest::mouseClick(fm->btKick, Qt::LeftButton);
    expectKick(*four, "127.0.0.4");
    EXPECT_TRUE(fm->edClientName->text().isEmpty());
    EXPECT_FALSE(five->Receive(100ms).has_value());
    EXPECT_TRUE(logLines().filter(QStringLiteral(" KICK ")).isEmpty());
}

TEST_F(SlotsTest, TheSelectionDependentControlsShowOnlyWhileASlotIsSelected)
{
    const QList<QWidget*> dependent{fm->Img_Display, fm->Lbl4,   fm->edDisplay, fm->laLeft1,
                                    fm->laRight1,    fm->btKick, fm->btSetup,   fm->btRefresh};
    // The dependent controls change their visibility only at a tick, so each check comes after
    // Timer_WorkTimer.
    fm->Timer_WorkTimer();
    for (QWidget* w : dependent)
        EXPECT_TRUE(w->isHidden()) << w->metaObject()->className();
    EXPECT_FALSE(fm->edClientName->isHidden());
    EXPECT_FALSE(fm->btKickAll->isHidden());
    select(4);
    fm->Timer_WorkTimer();
    for (QWidget* w : dependent)
        EXPECT_FALSE(w->isHidden()) << w->metaObject()->className();

    // A current row without a selection is no chosen slot: the row that keyboard focus
    // makes current, and a selection taken back with Ctrl+click.
    const struct {
        const char* how;
        QItemSelectionModel::SelectionFlags flags;
    } unselected[] = {{"focus", QItemSelectionModel::NoUpdate}, {"deselect", QItemSelectionModel::Deselect}};
    // Each case leaves row 6 current with nothing selected: one by moving the current row with
    // NoUpdate, the other by deselecting a selected row. The tick must treat both as no chosen
    // slot.
    for (const auto& u : unselected) {
        fm->lbClients->clearSelection();
        fm->lbClients->setCurrentRow(-1);
        if (u.flags & QItemSelectionModel::Deselect)
            select(6);
        fm->lbClients->setCurrentRow(6, u.flags);
        ASSERT_EQ(fm->lbClients->currentRow(), 6) << u.how;
        ASSERT_TRUE(fm->lbClients->selectedItems().isEmpty()) << u.how;
        fm->Timer_WorkTimer();
        for (QWidget* w : dependent)
            EXPECT_TRUE(w->isHidden()) << u.how << " " << w->metaObject()->className();
    }
}

// The 50 ms hold falls within the count's wait, so that tick rebuilds. The 1500 ms hold outlasts
// the wait, so that tick gives up and leaves the old marks. In both cases the refresh after join()
// rebuilds.
TEST_F(SlotsTest, ACountThatFindsTheClientListHeldWaitsAMomentThenGivesUpAndALaterTickRebuilds)
{
    // Another thread holds the list when the tick comes. A walk held up by displays that stop
    // reading holds it for a write's time limit, well beyond the short wait the window allows
    // itself; an ordinary walk holds it for a moment, well within that wait.
    // The counts differ at each tick: a client has taken a slot, then it leaves again.
    const struct {
        const char* what;
        std::chrono::milliseconds held;
        bool rebuiltOnThatTick;
        QStringList before;
        QStringList after;
    } cases[] = {
        {"for a moment", 50ms, true, {}, {QStringLiteral("Client 1")}},
        {"for long", 1500ms, false, {QStringLiteral("Client 1")}, {}},
    };
    fm->Timer_WorkTimer();
    std::unique_ptr<TestClient> one;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!one) {
            one = registered("127.0.0.2", QStringLiteral("Client 1"));
        } else {
            one->Close();
            ASSERT_TRUE(waitUntil([&] { return entries() == 0; }));
        }
        ASSERT_EQ(checkedSlots(), c.before);
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
        // The holder keeps the list's lock for the whole sleep; released shows whether the refresh
        // returned before the lock was let go.
        std::thread holder([&] {
            auto locked = ClientList->LockList();
            held = true;
            std::this_thread::sleep_for(c.held);
            released = true;
        });
        ASSERT_TRUE(waitUntil([&] { return held.load(); }));
        // RefreshClients is called directly, so it runs while the other thread still holds the
        // list.
        fm->RefreshClients();
        if (c.rebuiltOnThatTick) {
            EXPECT_TRUE(released.load()) << "the count did not wait for the list";
            EXPECT_EQ(checkedSlots(), c.after);
        } else {
            EXPECT_FALSE(released.load()) << "the count waited for the list";
            EXPECT_EQ(checkedSlots(), c.before) << "the slots were rebuilt";
        }
        holder.join();
        fm->RefreshClients();
        EXPECT_EQ(checkedSlots(), c.after);
    }
}

// Kick-all waits for the held list for about one write time limit, between 100 ms under it and one
// second over it. Then it gives up with one shown error and sends nothing.
TEST_F(SlotsTest, AButtonThatFindsTheClientListHeldPastItsWriteLimitGivesUpThenAndSaysSo)
{
    fm->Timer_WorkTimer();
    auto one = registered("127.0.0.2", QStringLiteral("Client 1"));
    fm->Timer_WorkTimer();
    ASSERT_EQ(checkedSlots(), QStringList{QStringLiteral("Client 1")});
    const auto limit = TClientConnections::RecordWriteTimeLimit;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    using Clock = std::chrono::steady_clock;
    std::thread holder([&] {
        auto locked = ClientList->LockList();
        held = true;
        // Until the click is over; a click that waits for the list for good gets it later.
        const Clock::time_point giveUp = Clock::now() + 3 * limit;
        while (!release && Clock::now() < giveUp)
            std::this_thread::sleep_for(10ms);
    });
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    const Clock::time_point started = Clock::now();
    QTest::mouseClick(fm->btKickAll, Qt::LeftButton);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    release = true;
    holder.join();
    EXPECT_GE(took, limit - 100ms) << took.count() << " ms";
    EXPECT_LT(took, limit + 1000ms) << took.count() << " ms";
    EXPECT_EQ(folder.errors, QStringList{QStringLiteral("The client list stayed busy; try again")});
    EXPECT_FALSE(one->Receive(100ms).has_value());

    // Once the list is free the same click goes through.
    QTest::mouseClick(fm->btKickAll, Qt::LeftButton);
    expectKick(*one, "127.0.0.2");
    EXPECT_EQ(folder.errors.size(), 1);
}

TEST_F(SlotsTest, TheWorkTimerRefreshesTheSlotsByItself)
{
    // The timer fires every 100 ms and fills and updates the slots on its own, without direct
    // calls to Timer_WorkTimer.
    fm->Timer_Work->start();
    EXPECT_EQ(fm->Timer_Work->interval(), 100);
    ASSERT_TRUE(waitUntil([&] { return fm->lbClients->count() == 16; }));
    auto six = registered("127.0.0.6", QStringLiteral("Client 6"));
    EXPECT_TRUE(waitUntil([&] { return checkedSlots() == QStringList{QStringLiteral("Client 6")}; }));
}

} // namespace
