// Choosing a client's display type in the server window and opening the layout form for it.
#include "dialogmainform.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

using namespace std::chrono_literals;

class DisplayTypeTest : public MainFormTest {
protected:
    void SetUp() override
    {
        create();
        fm->Timer_WorkTimer(); // the sixteen slots
    }
    void clickSlot(int row) { clickItem(fm->lbClients, fm->lbClients->item(row)); }
    QString shownType() const { return fm->edDisplay->text(); }
};

// What the layout form was opened with, seen from inside its modal loop.
struct OpenedForm {
    int mode = -1;
    QString clientName;
    int displayType = 0;
    int slotsWhileOpen = 0;
};

// Runs `open` and closes the layout form as soon as it is up; nothing when none opens.
std::optional<OpenedForm> whileFormOpens(TfmMain& window, const std::function<void()>& open)
{
    std::optional<OpenedForm> seen;
    int polls = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (!fmDisplaySetup || !fmDisplaySetup->isVisible())
            return;
        // Let the window's work timer tick inside the modal loop first.
        if (!seen) {
            seen = OpenedForm{fmDisplaySetup->Mode, fmDisplaySetup->ClientName, CurrentDisplayType, 0};
            return;
        }
        seen->slotsWhileOpen = window.lbClients->count();
        if (seen->slotsWhileOpen > 0 || ++polls > 100)
            fmDisplaySetup->Close();
    });
    poll.start();
    // A form that the poll never saw (or never closed) would leave the test inside its modal
    // loop for good: closed here after a long while, as a failure.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &safety, [] {
        ADD_FAILURE() << "the layout form had to be closed by the safety timer";
        if (fmDisplaySetup)
            fmDisplaySetup->Close();
    });
    safety.start(20000);
    open();
    return seen;
}

TEST_F(DisplayTypeTest, ClickingAnEmptySlotShowsItsNameAndStoresTheLoadedType)
{
    clickSlot(2);
    EXPECT_EQ(fm->edClientName->text(), QStringLiteral("Client 3"));
    EXPECT_EQ(shownType(), QStringLiteral("№ 1"));
    EXPECT_EQ(fm->Img_Display->ListIndex(), 1);
    EXPECT_TRUE(folder.readIni().contains("[ClientDisplay_Client3]\r\nDisplayType=1\r\n"))
        << folder.readIni().constData();
}

TEST_F(DisplayTypeTest, ClickingAnOccupiedSlotShowsTheRegisteredNameAndTheTypeStoredForTheSlot)
{
    folder.writeIni("[ClientDisplay_Client3]\r\nDisplayType=6\r\n");
    start();
    auto client = registered("127.0.0.3", QStringLiteral("client 3"));
    fm->Timer_WorkTimer();
    clickSlot(2);
    EXPECT_EQ(fm->edClientName->text(), QStringLiteral("client 3"));
    EXPECT_EQ(shownType(), QStringLiteral("№ 6"));
    EXPECT_EQ(fm->edDisplay->Tag, 6);
    EXPECT_EQ(fm->Img_Display->ListIndex(), 6);

    // Once the connection has ended, the same item shows the slot name again.
    client->Close();
    ASSERT_TRUE(waitUntil([&] { return entries() == 0; }));
    clickSlot(2);
    EXPECT_EQ(fm->edClientName->text(), QStringLiteral("Client 3"));
}

TEST_F(DisplayTypeTest, EveryChangeOfTheSelectionByMouseOrKeyboardShowsTheSelectedSlot)
{
    folder.writeIni("[ClientDisplay_Client1]\r\nDisplayType=2\r\n[ClientDisplay_Client2]\r\nDisplayType=5\r\n"
                    "[ClientDisplay_Client16]\r\nDisplayType=7\r\n");
    QListWidget* list = fm->lbClients;
    const auto press = [list](Qt::Key key) { return [list, key] { QTest::keyClick(list, key); }; };
    const struct {
        const char* what;
        std::function<void()> act;
        int row;
        const char* name;
        int type;
    } steps[] = {
        {"click", [&] { clickSlot(0); }, 0, "Client 1", 2},
        {"down", press(Qt::Key_Down), 1, "Client 2", 5},
        {"end", press(Qt::Key_End), 15, "Client 16", 7},
        {"up", press(Qt::Key_Up), 14, "Client 15", 1},
        {"home", press(Qt::Key_Home), 0, "Client 1", 2},
        {"page down", press(Qt::Key_PageDown), -1, nullptr, 0},
        {"click another", [&] { clickSlot(2); }, 2, "Client 3", 1},
        {"down again", press(Qt::Key_Down), 3, "Client 4", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const QList<QListWidgetItem*> selected = list->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        if (step.row < 0) {
            // Wherever the page ends, the slot it selects is the one shown.
            EXPECT_GT(list->row(selected.first()), 0);
            EXPECT_EQ(fm->edClientName->text(), selected.first()->text());
            continue;
        }
        EXPECT_EQ(list->row(selected.first()), step.row);
        EXPECT_EQ(fm->edClientName->text(), QString::fromLatin1(step.name));
        EXPECT_EQ(shownType(), QStringLiteral("№ ") + QString::number(step.type));
        EXPECT_EQ(fm->Img_Display->ListIndex(), step.type);
    }

    // The arrows beside the type act on the slot the keyboard selected.
    fm->laRight1->click();
    EXPECT_EQ(LoadClientDisplayType(QStringLiteral("Client 4")), 2);
    EXPECT_EQ(LoadClientDisplayType(QStringLiteral("Client 3")), 1);

    // A click on the slot already selected reads its type again.
    SaveClientDisplayType(QStringLiteral("Client 4"), 6);
    clickSlot(3);
    EXPECT_EQ(shownType(), QStringLiteral("№ 6"));
    EXPECT_TRUE(folder.errors.isEmpty());
}

TEST_F(DisplayTypeTest, TheArrowsStepThroughOneToEightAndStoreEveryStep)
{
    const struct {
        int from;
        bool left;
        int to;
    } cases[] = {
        {1, true, 8}, {8, false, 1},  {1, false, 2}, {8, true, 7},  {12, false, 13}, {12, true, 11},
        {9, true, 8}, {9, false, 10}, {0, false, 1}, {0, true, -1}, {-3, true, -4},
    };
    for (const auto& c : cases) {
        folder.writeIni(QByteArray("[ClientDisplay_Client1]\r\nDisplayType=") + QByteArray::number(c.from) + "\r\n");
        clickSlot(0);
        ASSERT_EQ(fm->edDisplay->Tag, c.from);
        EXPECT_EQ(shownType(), QStringLiteral("№ ") + QString::number(c.from));
        QTest::mouseClick(c.left ? fm->laLeft1 : fm->laRight1, Qt::LeftButton);
        EXPECT_EQ(fm->edDisplay->Tag, c.to) << c.from << (c.left ? " left" : " right");
        EXPECT_EQ(shownType(), QStringLiteral("№ ") + QString::number(c.to));
        EXPECT_EQ(fm->Img_Display->ListIndex(), c.to);
        EXPECT_EQ(LoadClientDisplayType(QStringLiteral("Client 1")), c.to);
    }
    EXPECT_TRUE(folder.errors.isEmpty());
}

TEST_F(DisplayTypeTest, AFailedStoreWriteShowsTheNewTypeKeepsThePictureAndReachesTheErrorHandler)
{
    clickSlot(0);
    QTest::mouseClick(fm->laRight1, Qt::LeftButton);
    ASSERT_EQ(fm->Img_Display->ListIndex(), 2);
    // The ini file cannot be replaced while a folder stands in its place.
    ASSERT_TRUE(QFile::remove(folder.iniPath()));
    ASSERT_TRUE(QDir().mkpath(folder.iniPath() + QStringLiteral("/blocker")));

    QTest::mouseClick(fm->laRight1, Qt::LeftButton);
    EXPECT_EQ(shownType(), QStringLiteral("№ 3"));
    EXPECT_EQ(fm->Img_Display->ListIndex(), 2);
    ASSERT_EQ(folder.errors.size(), 1);
    EXPECT_EQ(folder.errors.first(), QStringLiteral("Unable to write to ") + folder.iniPath());

    // In a slot click the slot name stays, even for a registered client.
    start();
    auto client = registered("127.0.0.4", QStringLiteral("client 4"));
    fm->Timer_WorkTimer();
    clickSlot(3);
    EXPECT_EQ(fm->edClientName->text(), QStringLiteral("Client 4"));
    EXPECT_EQ(folder.errors.size(), 2);
}

TEST_F(DisplayTypeTest, SetupOpensTheEditorForTheShownNameAndTypeWhileTheWorkTimerKeepsTicking)
{
    // A fresh window: its timer runs and its slot list is still empty.
    destroy();
    create(true);
    fm->edClientName->setText(QStringLiteral("Client 5"));
    fm->edDisplay->Tag = 2;
    const auto opened = whileFormOpens(*fm, [&] { QTest::mouseClick(fm->btSetup, Qt::LeftButton); });
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->mode, 0);
    EXPECT_EQ(opened->clientName, QStringLiteral("Client 5"));
    EXPECT_EQ(opened->displayType, 2);
    EXPECT_EQ(opened->slotsWhileOpen, 16);
    EXPECT_EQ(fmDisplaySetup, nullptr); // freed when it closed
}

TEST_F(DisplayTypeTest, SetupOpensNothingWithoutANameOrWithATypeBelowOneButSetsTheType)
{
    const struct {
        const char* name;
        int type;
    } cases[] = {{"", 3}, {"Client 1", 0}, {"Client 1", -2}};
    for (const auto& c : cases) {
        fm->edClientName->setText(QString::fromLatin1(c.name));
        fm->edDisplay->Tag = c.type;
        CurrentDisplayType = 99;
        const auto opened = whileFormOpens(*fm, [&] { QTest::mouseClick(fm->btSetup, Qt::LeftButton); });
        EXPECT_FALSE(opened.has_value()) << c.name << c.type;
        EXPECT_EQ(CurrentDisplayType, c.type);
    }
}

TEST_F(DisplayTypeTest, PlayOpensThePreviewWithoutCheckingNameOrType)
{
    fm->edClientName->setText(QString());
    fm->edDisplay->Tag = 4;
    const auto opened = whileFormOpens(*fm, [&] { QTest::mouseClick(fm->Button1, Qt::LeftButton); });
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->mode, 2);
    EXPECT_EQ(opened->clientName, QString());
    EXPECT_EQ(opened->displayType, 4);
    EXPECT_EQ(fm->Button1->text(), QStringLiteral("Play display"));
    EXPECT_EQ(fm->Button1->geometry(), QRect(373, 724, 103, 25));
}

} // namespace
