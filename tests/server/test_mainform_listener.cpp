// The server window's creation, settings, listener start and stop, and its shutdown.
#include "ServerControls.h"
#include "application.h"
#include "controls.h"
#include "memo.h"
#include "settingsstore.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Red is the indicator's colour while the listener runs; Stopped is the colour it keeps when the
// listener is not running, whether it was stopped or failed to start.
const QColor Red(255, 0, 0);
const QColor Stopped = ColorFromTColor(0xC08000);

TEST_F(MainFormTest, WithoutAnyFilesTheDefaultsAreShownAndWrittenBackAtTheEnd)
{
    // With no ini and no settings values the window shows port 5678, autostart off, no listener
    // and no log lines.
    create();
    EXPECT_EQ(fm->edPort->text(), QStringLiteral("5678"));
    EXPECT_FALSE(fm->cbAutoStart->isChecked());
    EXPECT_FALSE(fm->Server.Active());
    EXPECT_TRUE(fm->LogOK);
    EXPECT_TRUE(fm->HintShow);
    EXPECT_FALSE(fm->MinFormShow);
    EXPECT_FALSE(fm->AutoRun);
    EXPECT_TRUE(fm->FirstActivation);
    EXPECT_FALSE(fm->LogoDone);
    EXPECT_TRUE(ApplicationHints::ShowHint());
    EXPECT_TRUE(logLines().isEmpty());
    // The display field, its Tag and the picture's list index all start at display 1.
    EXPECT_EQ(fm->edDisplay->text(), QStringLiteral("№ 1"));
    EXPECT_EQ(fm->edDisplay->Tag, 1);
    EXPECT_EQ(fm->Img_Display->ListIndex(), 1);
    EXPECT_EQ(fm->lbClients->count(), 0);
    ASSERT_TRUE(ClientList);
    // Destroying the window writes the ini and the settings back and lets go of the shared client
    // list.
    destroy();

    // The ini is written with CRLF line ends and holds only the port and the autostart flag; the
    // four options go to the settings store as numbers.
    EXPECT_EQ(folder.readIni(), "[ServerParams]\r\nServerPort=5678\r\nServerAutoStart=0\r\n");
    const TSettingsKey key(ServerSettingsKey, false);
    const struct {
        const char* name;
        int value;
    } written[] = {{"LogOK", 1}, {"HintShow", 1}, {"MinFormShow", 0}, {"AutoRun", 0}};
    for (const auto& w : written) {
        EXPECT_EQ(key.TypeOf(QString::fromLatin1(w.name)), TSettingsKey::ValueType::Number) << w.name;
        EXPECT_EQ(key.ReadInteger(QString::fromLatin1(w.name)), w.value) << w.name;
    }
    EXPECT_FALSE(ClientList);
}

// Stored port text is read as an ini integer. "0", letters and an empty value all fall back to
// 5678; "0x1F90" reads as 8080 and "$10" as 16, so both hex forms are accepted.
TEST_F(MainFormTest, TheStoredPortIsShownAsTheIniIntegerRulesSay)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"0", "5678"}, {"4000", "4000"}, {"0x1F90", "8080"}, {"$10", "16"}, {"letters", "5678"}, {"", "5678"}};
    for (const auto& c : cases) {
        folder.writeIni(QByteArray("[ServerParams]\r\nServerPort=") + c.stored + "\r\nServerAutoStart=0\r\n");
        create();
        EXPECT_EQ(fm->edPort->text(), QString::fromLatin1(c.shown)) << c.stored;
        destroy();
    }
}

// HintShow is stored as text, not as a number, so reading stops at it. HintShow, MinFormShow and
// AutoRun stay off although the last two are stored as 1. LogOK was read before the failure and
// keeps its 0. ShowHint follows HintShow.
TEST_F(MainFormTest, ASettingsValueOfTheWrongTypeEndsTheReadingAndLeavesTheRestOff)
{
    settingsValue(QStringLiteral("LogOK"), 0);
    settingsText(QStringLiteral("HintShow"), QStringLiteral("1"));
    settingsValue(QStringLiteral("MinFormShow"), 1);
    settingsValue(QStringLiteral("AutoRun"), 1);
    create();
    EXPECT_FALSE(fm->LogOK); // read: 0
    EXPECT_FALSE(fm->HintShow);
    EXPECT_FALSE(fm->MinFormShow);
    EXPECT_FALSE(fm->AutoRun);
    EXPECT_FALSE(ApplicationHints::ShowHint());
    destroy();
}

// A stored 7 turns MinFormShow on and is written back as 1. AutoRun is missing, so it takes its
// default and is written as a number all the same.
TEST_F(MainFormTest, TheOptionsAreReadAndWrittenBackAsNumbers)
{
    settingsValue(QStringLiteral("LogOK"), 0);
    settingsValue(QStringLiteral("HintShow"), 0);
    settingsValue(QStringLiteral("MinFormShow"), 7);
    create();
    EXPECT_FALSE(fm->LogOK);
    EXPECT_FALSE(fm->HintShow);
    EXPECT_TRUE(fm->MinFormShow); // any number but 0 is on
    EXPECT_FALSE(fm->AutoRun);    // missing: its default
    fm->AutoRun = true;
    destroy();
    const TSettingsKey key(ServerSettingsKey, false);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("LogOK")), 0);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("HintShow")), 0);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("MinFormShow")), 1);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("AutoRun")), 1);
}

// The port is a free one so that the automatic start succeeds. The start line in the log names
// that port, and the indicator turns red only once the window is first shown.
TEST_F(MainFormTest, AutoStartStartsTheListenerAtCreationAndTheFirstShowSetsTheIndicator)
{
    const int chosen = freePort();
    folder.writeIni(QByteArray("[ServerParams]\r\nServerPort=") + QByteArray::number(chosen)
                    + "\r\nServerAutoStart=1\r\n");
    createProgramForms();
    EXPECT_TRUE(fm->cbAutoStart->isChecked());
    ASSERT_TRUE(fm->Server.Active());
    EXPECT_EQ(fm->Server.BoundPort(), chosen);
    ASSERT_FALSE(logLines().isEmpty());
    EXPECT_EQ(logLines().first(), QStringLiteral("Сервер запущен на порту ") + QString::number(chosen));
    fm->show();
    EXPECT_EQ(fm->Indicator_Start->BrushColor(), Red);
    EXPECT_EQ(fm->Indicator_Start->toolTip(), QStringLiteral("Server: Start"));
    auto client = TestClient::Connect(chosen);
    EXPECT_TRUE(waitUntil([&] { return entries() == 1; }));
}

// The occupant holds the port, so the automatic start fails. The failure reaches the error handler
// once, no start line is logged, and the window is still created.
TEST_F(MainFormTest, AutoStartOnAPortInUseReachesTheErrorHandlerAndTheWindowIsCreatedAllTheSame)
{
    TcpServer occupant;
    occupant.Activate();
    folder.writeIni(QByteArray("[ServerParams]\r\nServerPort=") + QByteArray::number(occupant.BoundPort())
                    + "\r\nServerAutoStart=1\r\n");
    create();
    EXPECT_EQ(folder.errors.size(), 1);
    EXPECT_FALSE(fm->Server.Active());
    EXPECT_TRUE(logLines().isEmpty());
    fm->show();
    EXPECT_EQ(fm->Indicator_Start->BrushColor(), Stopped);
}

// A second click on a running listener neither starts it again nor logs a second line. The line
// repeats the typed 0, while BoundPort gives the port the system chose.
TEST_F(MainFormTest, StartingTwiceActivatesOnceAndATypedZeroIsUsedUnchanged)
{
    create();
    fm->edPort->setText(QStringLiteral("0"));
    QTest::mouseClick(fm->btStart, Qt::LeftButton);
    QTest::mouseClick(fm->btStart, Qt::LeftButton);
    EXPECT_TRUE(fm->Server.Active());
    EXPECT_GT(fm->Server.BoundPort(), 0);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Сервер запущен на порту 0")});
    EXPECT_EQ(fm->Indicator_Start->BrushColor(), Red);
    EXPECT_TRUE(folder.errors.isEmpty());
}

// The shown error names the busy port; the log stays empty and the indicator keeps its stopped
// colour.
TEST_F(MainFormTest, StartOnAPortInUseShowsTheErrorWritesNoLineAndKeepsTheIndicator)
{
    TcpServer occupant;
    occupant.Activate();
    create();
    fm->edPort->setText(QString::number(occupant.BoundPort()));
    QTest::mouseClick(fm->btStart, Qt::LeftButton);
    ASSERT_EQ(folder.errors.size(), 1);
    EXPECT_TRUE(folder.errors.first().contains(QString::number(occupant.BoundPort())))
        << folder.errors.first().toStdString();
    EXPECT_FALSE(fm->Server.Active());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(fm->Indicator_Start->BrushColor(), Stopped);
}

// Stop counts every open connection, registered or not, and refuses while there is one. Once the
// connection is closed and its entry is gone, stop succeeds and logs one line.
TEST_F(MainFormTest, StopIsRefusedWhileAnyConnectionIsOpenAndThenAcceptsANewPort)
{
    create();
    start();
    auto client = connect("127.0.0.2"); // not registered
    QTest::mouseClick(fm->btStop, Qt::LeftButton);
    EXPECT_TRUE(fm->Server.Active());
    client->Close();
    ASSERT_TRUE(waitUntil([&] { return entries() == 0; }));

    QTest::mouseClick(fm->btStop, Qt::LeftButton);
    EXPECT_FALSE(fm->Server.Active());
    EXPECT_TRUE(logLines().contains(QStringLiteral("Сервер остановлен ")));
    EXPECT_EQ(fm->Indicator_Start->BrushColor(), Stopped);
    // A second stop logs nothing more, so the stop line appears exactly once.
    QTest::mouseClick(fm->btStop, Qt::LeftButton); // stopping a stopped listener does nothing
    EXPECT_EQ(logLines().count(QStringLiteral("Сервер остановлен ")), 1);

    const int next = freePort();
    fm->edPort->setText(QString::number(next));
    QTest::mouseClick(fm->btStart, Qt::LeftButton);
    EXPECT_EQ(logLines().last(), QStringLiteral("Сервер запущен на порту ") + QString::number(next));
    // The port is updated so that connect() reaches the listener on its new port.
    port = next;
    auto again = connect("127.0.0.3");
    EXPECT_EQ(entries(), 1);
    EXPECT_TRUE(folder.errors.isEmpty());
}

TEST_F(MainFormTest, TheDisplayPictureStopsTheListenerLikeTheStopButton)
{
    create();
    start();
    // The click lands inside the picture, at (5, 5) of its area.
    QTest::mouseClick(fm->Img_Display, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(fm->Server.Active());
}

// Text in the port field that is not an integer is saved as 5678, while the autostart box is saved
// as it stands, here as 1.
TEST_F(MainFormTest, APortThatIsNoIntegerIsSavedAs5678)
{
    create();
    fm->edPort->setText(QStringLiteral("abc"));
    fm->cbAutoStart->setChecked(true);
    destroy();
    EXPECT_EQ(folder.readIni(), "[ServerParams]\r\nServerPort=5678\r\nServerAutoStart=1\r\n");
}

TEST_F(MainFormTest, LettersTypedInThePortFieldStartTheListenerOn5678)
{
    create();
    fm->edPort->clear();
    // Typing with keyClicks goes through the field's input handling, so this checks that letters
    // reach the field as typed.
    QTest::keyClicks(fm->edPort, QStringLiteral("abc"));
    ASSERT_EQ(fm->edPort->text(), QStringLiteral("abc"));
    QTest::mouseClick(fm->btStart, Qt::LeftButton);
    // 5678 is a fixed port: another program of this machine may hold it, and then the start
    // fails naming that port instead.
    if (fm->Server.Active()) {
        EXPECT_EQ(fm->Server.BoundPort(), 5678);
        EXPECT_EQ(logLines(), QStringList{QStringLiteral("Сервер запущен на порту 5678")});
        EXPECT_TRUE(folder.errors.isEmpty());
    } else {
        ASSERT_EQ(folder.errors.size(), 1);
        EXPECT_TRUE(folder.errors.first().contains(QStringLiteral("5678"))) << folder.errors.first().toStdString();
    }
    destroy();
    // Whether the start succeeded or not, the ini holds 5678 for the port.
    EXPECT_TRUE(folder.readIni().contains("ServerPort=5678\r\n"));
}

TEST_F(MainFormTest, ShutdownClosesEveryConnectionEvenOneWaitingInTheMiddleOfARecord)
{
    create();
    start();
    auto silent = connect("127.0.0.2");
    // These 600 bytes leave the connection's thread in the middle of reading a record.
    silent->SendBytes(QByteArray(600, 's'));
    auto named = registered("127.0.0.3", QStringLiteral("Client 1"));
    auto plain = connect("127.0.0.3");
    // The weak pointer shows whether any connection thread still holds the client list after the
    // shutdown.
    std::weak_ptr<TClientList> list = ClientList;
    destroy();
    for (TestClient* c : {silent.get(), named.get(), plain.get()})
        EXPECT_TRUE(c->WaitForClose(1s));
    EXPECT_FALSE(ClientList);
    EXPECT_TRUE(list.expired()); // every connection thread has ended and let go of it
    EXPECT_TRUE(folder.errors.isEmpty());
}

TEST_F(MainFormTest, AFailedIniWriteAtTheEndIsShownTheOptionsAreNotWrittenAndTheListenerStillStops)
{
    create();
    start();
    auto client = connect("127.0.0.2");
    // Pointing the program's name into a folder that does not exist makes the ini path unwritable
    // at the end.
    Application::setExeName(folder.path(QStringLiteral("gone/Plakatix")));
    destroy();
    // The one error names the ini path. Because the ini write failed, the four options are not
    // written to the settings, yet the listener still stops and the open connection is closed.
    ASSERT_EQ(folder.errors.size(), 1);
    EXPECT_EQ(folder.errors.first(),
              QStringLiteral("Unable to write to ") + folder.path(QStringLiteral("gone/Plakatix.ini")));
    const TSettingsKey key(ServerSettingsKey, true);
    for (const char* name : {"LogOK", "HintShow", "MinFormShow", "AutoRun"})
        EXPECT_FALSE(key.ValueExists(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(client->WaitForClose(1s));
}

TEST_F(MainFormTest, AConnectionThreadStillBusyPastTheShutdownWaitFindsTheClientListAlive)
{
    create();
    start();
    // A named pipe in place of the ini file: the connection thread that answers the
    // REGISTER blocks opening it, inside its walk of the client list.
    ASSERT_EQ(::mkfifo(folder.iniPath().toLocal8Bit().constData(), 0600), 0);
    auto client = connect("127.0.0.2");
    client->Send(RegisterRecord(QStringLiteral("h"), QStringLiteral("Client 1")));
    ASSERT_TRUE(waitUntil([&] { return !logLines().filter(QStringLiteral(" Register \"h\" as Client 1")).isEmpty(); }));

    // The new folder gives the shutdown a writable ini of its own, so destroy() does not block on
    // the pipe.
    ASSERT_TRUE(QDir().mkpath(folder.path(QStringLiteral("elsewhere"))));
    Application::setExeName(folder.path(QStringLiteral("elsewhere/Plakatix")));
    std::weak_ptr<TClientList> list = ClientList;
    destroy();
    EXPECT_FALSE(ClientList);
    EXPECT_FALSE(list.expired()); // the late thread still owns it
    EXPECT_TRUE(client->WaitForClose(1s));
    // The shutdown wrote its ini in the new folder even though a thread was still working.
    EXPECT_TRUE(QFile::exists(folder.path(QStringLiteral("elsewhere/Plakatix.ini"))));

    // Release the thread: a plain file takes the pipe's place for its later reads, and the
    // pipe, still reachable by a second name, is opened for writing and closed at once.
    const QByteArray pipe = (folder.iniPath() + QStringLiteral(".pipe")).toLocal8Bit();
    // A hard link keeps the pipe reachable under a second name after the ini name is given to a
    // plain file.
    ASSERT_EQ(::link(folder.iniPath().toLocal8Bit().constData(), pipe.constData()), 0);
    {
        QFile plain(folder.path(QStringLiteral("plain.ini")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    // rename replaces the ini name with the plain file in one step, so the thread's later reads
    // find a regular file.
    ASSERT_EQ(::rename(folder.path(QStringLiteral("plain.ini")).toLocal8Bit().constData(),
                       folder.iniPath().toLocal8Bit().constData()),
              0);
    // A nonblocking open for writing succeeds only because the thread already waits to read the
    // pipe; closing the pipe at once gives that thread an empty read and lets its open return.
    const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ::close(writer);
    // It finishes its answer on the closed connection, ends and lets go of the list.
    EXPECT_TRUE(waitUntil([&] { return list.expired(); }));
}

TEST_F(MainFormTest, TheControlsStandAtTheirPlacesInAWindowOf808By608)
{
    create();
    // The window is 808 by 608, and each control must sit at exactly the rectangle listed.
    EXPECT_EQ(fm->size(), QSize(808, 608));
    const struct {
        QWidget* control;
        QRect place;
    } controls[] = {
        {fm->lbClients, {32, 136, 200, 270}},    {fm->edPort, {270, 140, 60, 14}},
        {fm->cbAutoStart, {248, 158, 79, 17}},   {fm->btStart, {250, 180, 40, 21}},
        {fm->btStop, {293, 180, 40, 21}},        {fm->btKickAll, {250, 380, 66, 21}},
        {fm->edClientName, {443, 140, 220, 14}}, {fm->laLeft1, {422, 180, 17, 21}},
        {fm->edDisplay, {443, 184, 30, 14}},     {fm->laRight1, {479, 180, 17, 21}},
        {fm->Img_Display, {508, 167, 260, 200}}, {fm->btKick, {422, 380, 66, 21}},
        {fm->btSetup, {520, 380, 66, 21}},       {fm->btRefresh, {620, 380, 66, 21}},
        {fm->Indicator_Start, {1, 1, 20, 7}},    {fm->meLog, {226, 694, 138, 63}},
        {fm->Button1, {373, 724, 103, 25}},
    };
    for (const auto& c : controls)
        EXPECT_EQ(c.control->geometry(), c.place) << c.control->metaObject()->className();
    // The indicator's place is counted inside its panel, not inside the window.
    EXPECT_EQ(fm->Indicator_Start->parentWidget(), fm->Panel_Indicator_Start);
    EXPECT_EQ(fm->cbAutoStart->text(), QStringLiteral("AutoStart"));
    EXPECT_TRUE(fm->edClientName->isReadOnly());
    EXPECT_TRUE(fm->edDisplay->isReadOnly());
    // The log and the preview button lie below the window's visible area.
    EXPECT_GE(fm->meLog->y(), fm->height());
    EXPECT_GE(fm->Button1->y(), fm->height());
}

} // namespace
