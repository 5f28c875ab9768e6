// The client's display control: when the full-screen player opens, is rebuilt in place and
// opens again, driven by the real display timer inside the player's own modal loop.
#include "support_client.h"

#include "dialogmainform.h"

#include <QFile>

namespace {

// Fixture for the player tests. Each test starts from a settings file with 50 reconnect attempts,
// and Connect returns once connection 0 has registered, because the layouts are sent over that
// connection.
class ClientDisplayTest : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // Fifty attempts keep the client trying long enough for tests that shut the peer down and
        // bring it back.
        WriteSettings({QStringLiteral("ReconnectAttempts=50")});
    }
    void Connect()
    {
        StartClient();
        ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    }
    static QStringList PlayerTexts()
    {
        QStringList texts;
        // One entry per text box in the player's order, so comparing this list also checks how
        // many boxes there are.
        for (const auto* box : fmDisplaySetup->TextBoxes)
            texts << box->Text();
        return texts;
    }
    // The pointer is checked first: after the player closes, the form is freed and fmDisplaySetup
    // reads nullptr.
    static bool PlayerOpen() { return fmDisplaySetup != nullptr && fmDisplaySetup->isVisible(); }
};

TEST_F(ClientDisplayTest, TheFirstLayoutOpensAFullScreenPlayerWithTheElementsOfItsType)
{
    Connect();
    const struct {
        int type;
        int pictures, texts, videos;
    } cases[] = {{1, 0, 0, 1}, {3, 0, 5, 1}, {8, 1, 6, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        QStringList texts;
        for (int n = 0; n < c.texts; ++n)
            texts << QString(QStringLiteral("line %1 of %2")).arg(n).arg(c.type);
        TScenario scenario;
        // The layout is sent from the scenario's first step, so the player opens while Run's loop
        // is running. The step after it is then checked from inside the player's modal loop.
        scenario.Do([&] { SendDisplayType(0, QString::number(c.type), LayoutText(c.type, texts)); })
            .Step(
                QStringLiteral("the player"), [] { return PlayerOpen(); },
                [&] {
                    EXPECT_EQ(fmDisplaySetup->Mode, 1);
                    EXPECT_EQ(fmDisplaySetup->ClientName, QStringLiteral("Client 1"));
                    EXPECT_EQ(fmDisplaySetup->Images.size(), c.pictures);
                    EXPECT_EQ(fmDisplaySetup->TextBoxes.size(), c.texts);
                    EXPECT_EQ(fmDisplaySetup->MediaPlayers.size(), c.videos);
                    EXPECT_EQ(PlayerTexts(), texts);
                    EXPECT_TRUE(fmDisplaySetup->isModal());
                    EXPECT_TRUE(fmDisplaySetup->windowFlags() & Qt::FramelessWindowHint);
                    EXPECT_TRUE(fmDisplaySetup->tmClose->isActive());
                    EXPECT_EQ(fmDisplaySetup->windowTitle(), QString(QStringLiteral("Дисплей № %1")).arg(c.type));
                    // The layout has been taken up, so nothing is left waiting for the next tick.
                    EXPECT_FALSE(LayoutPending);
                });
        ASSERT_TRUE(scenario.Run()) << scenario.Failure().toStdString();
        // The scenario closed the player: the form is freed.
        EXPECT_EQ(fmDisplaySetup, nullptr);
        // A closed player opens again at the next tick; this case wants the next layout to
        // open a fresh one, so the reopening is called off before the timer runs again.
        LayoutPending = false;
        // Run's end stopped the display timer, so it is started again before the next case.
        client_->Timer1->start();
    }
    // Each case opened a player of its own, so no layout was applied to an open one.
    EXPECT_EQ(rebuilt_, 0);
    EXPECT_EQ(errors_, QStringList());
}

TEST_F(ClientDisplayTest, ANewLayoutRebuildsTheOpenPlayerInPlace)
{
    Connect();
    TfmDisplaySetup* player = nullptr;
    TScenario scenario;
    scenario.Do([&] { SendDisplayType(0, QStringLiteral("3"), LayoutText(3, {QStringLiteral("first")})); })
        .Step(
            QStringLiteral("the player"), [] { return PlayerOpen(); }, [&] { player = fmDisplaySetup; })
        .Do([&] {
            SendDisplayType(
                0, QStringLiteral("7"),
                LayoutText(7, {QStringLiteral("second"), QStringLiteral("b")}, QStringLiteral("picture.jpg")));
        })
        .Step(
            QStringLiteral("the rebuild"), [&] { return rebuilt_ == 1; },
            [&] {
                // The same form pointer, still visible, shows that the second layout changed the
                // open player instead of replacing it.
                EXPECT_EQ(fmDisplaySetup, player);
                EXPECT_TRUE(player->isVisible());
                EXPECT_EQ(rebuiltTypes_, QList<int>{7});
                EXPECT_EQ(player->Images.size(), 1);
                EXPECT_EQ(player->MediaPlayers.size(), 0);
                // Type 7 has five text boxes; the two texts sent fill the first two and the other
                // three stay empty.
                EXPECT_EQ(PlayerTexts(), (QStringList{QStringLiteral("second"), QStringLiteral("b"), QStringLiteral(""),
                                                      QStringLiteral(""), QStringLiteral("")}));
                // The picture comes from the media folder beside the program.
                ASSERT_EQ(player->ImageFiles.size(), 1);
                EXPECT_EQ(player->ImageFiles[0], QStringLiteral("picture.jpg"));
                // The caption keeps the type the player was opened with.
                EXPECT_EQ(player->windowTitle(), QString(QStringLiteral("Дисплей № 3")));
                EXPECT_FALSE(LayoutPending);
            })
        .Idle(400)
        .Do([&] {
            // Nothing pending: no further rebuild, no second player.
            EXPECT_EQ(rebuilt_, 1);
            EXPECT_EQ(opened_, 1);
        });
    ASSERT_TRUE(scenario.Run()) << scenario.Failure().toStdString();
    EXPECT_EQ(errors_, QStringList());
}

TEST_F(ClientDisplayTest, TwoLayoutsBetweenTicksMakeOneRebuildWithTheLast)
{
    Connect();
    TScenario scenario;
    scenario.Do([&] { SendDisplayType(0, QStringLiteral("2"), LayoutText(2, {QStringLiteral("start")})); })
        .Step(
            QStringLiteral("the player"), [] { return PlayerOpen(); },
            [&] {
                // Both records arrive before the next tick.
                client_->Timer1->stop();
                // With the timer stopped, both layouts are handled before any tick, so the rebuild
                // that follows can only see the last one, type 6.
                SendDisplayType(0, QStringLiteral("4"), LayoutText(4, {QStringLiteral("one")}));
                SendDisplayType(0, QStringLiteral("6"), LayoutText(6, {QStringLiteral("two")}));
            })
        .Step(
            QStringLiteral("both records handled"), [&] { return Logged(QStringLiteral("DisplayKind= 6")); },
            [&] { client_->Timer1->start(); })
        .Step(QStringLiteral("the rebuild"), [&] { return rebuilt_ >= 1; })
        .Idle(400)
        .Do([&] {
            // Type 4 was never built: it was replaced before a tick could apply it.
            EXPECT_EQ(rebuiltTypes_, QList<int>{6});
            EXPECT_EQ(PlayerTexts(), QStringList{QStringLiteral("two")});
            EXPECT_EQ(fmDisplaySetup->Images.size(), 1);
        });
    ASSERT_TRUE(scenario.Run()) << scenario.Failure().toStdString();
    // Each record is logged when it arrives, whether or not its layout is ever applied.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("DisplayKind= 2"), QStringLiteral("DisplayKind= 4"),
                                       QStringLiteral("DisplayKind= 6")}));
}

TEST_F(ClientDisplayTest, DisplayTypesOutsideOneToEightOpenNothingAndRebuildNothing)
{
    Connect();
    TScenario scenario;
    // Type 9 is logged but opens nothing and leaves LayoutPending set; type 0 is checked the same
    // way next.
    scenario.Do([&] { SendDisplayType(0, QStringLiteral("9"), LayoutText(9, {})); })
        .Step(QStringLiteral("type 9"), [&] { return Logged(QStringLiteral("DisplayKind= 9")); })
        .Idle(400)
        .Do([&] {
            EXPECT_EQ(opened_, 0);
            EXPECT_TRUE(LayoutPending);
            SendDisplayType(0, QStringLiteral("0"), LayoutText(0, {}));
        })
        .Step(QStringLiteral("type 0"), [&] { return Logged(QStringLiteral("DisplayKind= 0")); })
        .Idle(400)
        .Do([&] {
            EXPECT_EQ(opened_, 0);
            EXPECT_TRUE(LayoutPending);
            SendDisplayType(0, QStringLiteral("2"), LayoutText(2, {QStringLiteral("now")}));
        })
        .Step(
            QStringLiteral("the player"), [] { return PlayerOpen(); },
            [&] { SendDisplayType(0, QStringLiteral("9"), LayoutText(9, {})); })
        .Step(QStringLiteral("type 9 again"), [&] { return CountLog(QStringLiteral("DisplayKind= 9")) == 2; })
        .Idle(400)
        .Do([&] {
            // The open player stays as it was.
            EXPECT_EQ(rebuilt_, 0);
            // The player still shows the texts of type 2 while LayoutPending stays set, so the
            // out-of-range layout is held back and never applied.
            EXPECT_EQ(PlayerTexts(), QStringList{QStringLiteral("now")});
            EXPECT_TRUE(LayoutPending);
        });
    ASSERT_TRUE(scenario.Run()) << scenario.Failure().toStdString();
}

TEST_F(ClientDisplayTest, AClosedPlayerOpensAgainAtTheNextTick)
{
    Connect();
    TfmDisplaySetup* first = nullptr;
    TScenario scenario;
    scenario.Do([&] { SendDisplayType(0, QStringLiteral("5"), LayoutText(5, {})); })
        .Step(
            QStringLiteral("the player"), [] { return PlayerOpen(); },
            [&] {
                first = fmDisplaySetup;
                // The display timer keeps running, so at its next tick it opens a new player with
                // the same layout, which opened_ counts as the second opening.
                fmDisplaySetup->Close();
            })
        .Step(
            QStringLiteral("the player again"), [&] { return opened_ == 2 && PlayerOpen(); },
            [&] { EXPECT_EQ(fmDisplaySetup->Images.size(), 1); });
    ASSERT_TRUE(scenario.Run()) << scenario.Failure().toStdString();
    EXPECT_NE(first, nullptr);
    // A reopening counts as an opening, not as a rebuild.
    EXPECT_EQ(rebuilt_, 0);
}

TEST_F(ClientDisplayTest, APlayerOutlivesALostConnectionAndIsRebuiltWhenTheServerReturns)
{
    Connect();
    TfmDisplaySetup* player = nullptr;
    TScenario scenario;
    scenario.Do([&] { SendDisplayType(0, QStringLiteral("3"), LayoutText(3, {QStringLiteral("before")})); })
        .Step(
            QStringLiteral("the player"), [] { return PlayerOpen(); },
            [&] {
                player = fmDisplaySetup;
                // The peer stops while the player is open. The player's modal loop keeps firing
                // the scenario's timer, so the next steps are still checked.
                peer_->Shutdown();
            })
        .Step(QStringLiteral("the lost connection"),
              [&] { return Logged(QStringLiteral("ClientHandleThread := nil")); })
        .Step(
            QStringLiteral("some attempts"), [&] { return client_->ConnectionAttempts() >= 4; },
            [&] {
                // The player keeps showing the last layout meanwhile.
                EXPECT_EQ(fmDisplaySetup, player);
                EXPECT_TRUE(player->isVisible());
                // After the loss CurrentDisplayType is -1, yet the player keeps the texts of the
                // last layout.
                EXPECT_EQ(CurrentDisplayType, -1);
                EXPECT_EQ(PlayerTexts(), (QStringList{QStringLiteral("before"), QStringLiteral(""), QStringLiteral(""),
                                                      QStringLiteral(""), QStringLiteral("")}));
                peer_->Listen();
            })
        .Step(
            QStringLiteral("the new registration"), [&] { return Registrations(1) == 1; },
            [&] { SendDisplayType(1, QStringLiteral("4"), LayoutText(4, {QStringLiteral("after")})); })
        .Step(
            QStringLiteral("the rebuild"), [&] { return rebuilt_ == 1; },
            [&] {
                EXPECT_EQ(fmDisplaySetup, player);
                EXPECT_EQ(rebuiltTypes_, QList<int>{4});
                // Type 4 has six text boxes against the five of type 3, so the rebuild in place
                // also changed the number of boxes.
                EXPECT_EQ(PlayerTexts(), (QStringList{QStringLiteral("after"), QStringLiteral(""), QStringLiteral(""),
                                                      QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}));
            });
    ASSERT_TRUE(scenario.Run()) << scenario.Failure().toStdString();
    // One loss gives one report and one reset, and the player was opened only once in the whole
    // run.
    EXPECT_EQ(CountLog(QStringLiteral("Server not found")), 1);
    EXPECT_EQ(CountLog(QStringLiteral("ClientHandleThread := nil")), 1);
    EXPECT_EQ(opened_, 1);
}

TEST_F(ClientDisplayTest, APlayerClosedAfterALostConnectionStaysClosedUntilANewLayout)
{
    // A one-hour pause keeps the client in its first reconnection pause, so no new registration
    // can bring a layout during the test.
    CliMainForm::Timings().ReconnectPauseMs = 3600 * 1000;
    Connect();
    TScenario scenario;
    scenario.Do([&] { SendDisplayType(0, QStringLiteral("1"), LayoutText(1, {})); })
        .Step(
            QStringLiteral("the player"), [] { return PlayerOpen(); }, [&] { peer_->Close(0); })
        .Step(
            QStringLiteral("the lost connection"), [&] { return Logged(QStringLiteral("ClientHandleThread := nil")); },
            [&] { fmDisplaySetup->Close(); })
        .Idle(500)
        .Do([&] {
            // No tick in the idle time reopened the player, because no layout arrived after the
            // loss.
            EXPECT_EQ(fmDisplaySetup, nullptr);
            EXPECT_EQ(opened_, 1);
        });
    ASSERT_TRUE(scenario.Run()) << scenario.Failure().toStdString();
}

TEST_F(ClientDisplayTest, AnEarlierLayoutFileIsNeverPlayedWithoutAServer)
{
    // A layout file is left at LayoutPath before the client starts. With the peer down and
    // ReconnectAttempts=0 the client makes a single failed attempt, and it must still not play
    // that file.
    QFile file(LayoutPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(DataField(LayoutText(1, {})));
    file.close();
    peer_->Shutdown();
    WriteSettings({QStringLiteral("ReconnectAttempts=0")});
    StartClient();
    TScenario scenario;
    // The idle time gives the display timer half a second of ticks in which the file could have
    // been played.
    scenario.Idle(500).Do([&] { EXPECT_EQ(opened_, 0); });
    ASSERT_TRUE(scenario.Run()) << scenario.Failure().toStdString();
    // The failed start logs only the connection error.
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Connect error! Read ini-file")});
}

} // namespace
