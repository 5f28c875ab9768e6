// The client's registration and its handling of the server's records, against a scripted
// server on loopback.
#include "support_client.h"

#include "cp1251.h"
#include "dialogmainform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

using CliMainForm::TfmMain;

// The fixture adds nothing to ClientTest: the window client_, the scripted peer_, the log helpers
// and the layout globals all come from there.
class ClientRecordsTest : public ClientTest {};

TEST_F(ClientRecordsTest, TheWindowStartsWithAnEmptyLog)
{
    WriteSettings();
    StartClient();
    EXPECT_EQ(client_->windowTitle(), QStringLiteral("Клиент"));
    EXPECT_EQ(client_->size(), QSize(392, 216));
    // The geometry values are fixed, so any change to the form's layout must change them too.
    EXPECT_EQ(client_->meLog->geometry(), QRect(10, 0, 370, 129));
    // Windows colours $B36A36 and $A15B12 are blue-green-red.
    EXPECT_EQ(client_->palette().color(QPalette::Window), QColor(0x36, 0x6A, 0xB3));
    EXPECT_EQ(client_->meLog->palette().color(QPalette::Base), QColor(0x12, 0x5B, 0xA1));
    EXPECT_EQ(client_->meLog->palette().color(QPalette::Text), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(client_->meLog->font().pixelSize(), 11);
    EXPECT_EQ(LogLines(), QStringList());
    // Before any record arrives, no display type is current and no layout waits for the display
    // timer.
    EXPECT_EQ(CurrentDisplayType, -1);
    EXPECT_FALSE(LayoutPending);
    EXPECT_TRUE(client_->HasClientHandleThread());
}

TEST_F(ClientRecordsTest, RegistersUnderItsClientName)
{
    // A client name of more than 100 characters is cut to the field's 100.
    const QString longName = QString(120, QLatin1Char('n'));
    // Each case pairs the configured name with what the registration record must carry. The third
    // case sends 120 characters and expects the first 100.
    const struct {
        QString name;
        QString sent;
    } cases[] = {{QStringLiteral("Client 1"), QStringLiteral("Client 1")},
                 {QStringLiteral("Дисплей в холле"), QStringLiteral("Дисплей в холле")},
                 {longName, longName.left(100)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        WriteSettings({QStringLiteral("ClientName=") + c.name});
        // The peer keeps counting connections across cases, so the new client's registration
        // arrives on the next index, not on 0.
        const int connection = peer_->ConnectionCount();
        StartClient();
        ASSERT_TRUE(waitUntil([&] { return Registrations(connection) == 1; }, 20s));
        const TNetRecord record = peer_->Received(connection).front();
        // The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
        // terminated even when it is cut.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        // The name goes in both Text and ClientId, the host name goes in Sender, and the whole
        // Data field stays zero.
        EXPECT_EQ(record.Text.text(), c.sent);
        EXPECT_EQ(record.ClientId.text(), c.sent);
        EXPECT_EQ(record.Target.text(), QStringLiteral("SERVER"));
        EXPECT_EQ(record.Sender.text(), QString::fromLocal8Bit(host));
        EXPECT_EQ(QByteArray(record.Data, TNetRecord::DataSize), QByteArray(TNetRecord::DataSize, '\0'));
        // The client stops between cases, so each case starts a fresh program state and a fresh
        // connection.
        StopClient();
    }
}

TEST_F(ClientRecordsTest, MessagesDialogsAndUnknownCommandsAreLogged)
{
    WriteSettings();
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    // The memo shows the carriage return inside a line as a line break.
    const struct {
        QString command;
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("MESSAGE"), QStringLiteral("Hello, display"), {QStringLiteral("SERVER: Hello, display")}},
        {QStringLiteral("DIALOG"),
         QStringLiteral("Please restart"),
         {QStringLiteral("\"SERVER\" sends you this message:"), QStringLiteral("Please restart")}},
        {QStringLiteral("kick"),
         QStringLiteral("bye"),
         {QStringLiteral("Unknown command \"kick\" containing this message:"), QStringLiteral("bye")}},
        {QStringLiteral("Kick"),
         QStringLiteral(""),
         {QStringLiteral("Unknown command \"Kick\" containing this message:"), QStringLiteral("")}},
        {QStringLiteral("KICK "),
         QStringLiteral("x"),
         {QStringLiteral("Unknown command \"KICK \" containing this message:"), QStringLiteral("x")}},
        {QStringLiteral("DISPLAY_TYPE2"),
         QStringLiteral("3"),
         {QStringLiteral("Unknown command \"DISPLAY_TYPE2\" containing this message:"), QStringLiteral("3")}},
    };
    // For each case, the log lines added after the count taken before the send must equal the
    // expected ones. The wait asks only for enough lines, and mid then checks that there are no
    // extra or different ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const qsizetype before = LogLines().size();
        // Commands are compared exactly, so lowercase, mixed case, a trailing space and a suffix
        // each fall through to the unknown-command lines.
        Send(0, c.command, c.text);
        ASSERT_TRUE(waitUntil([&] { return LogLines().size() >= before + c.lines.size(); }, 20s));
        EXPECT_EQ(LogLines().mid(before), c.lines);
    }
    // The program keeps running on the same connection.
    EXPECT_TRUE(client_->HasClientHandleThread());
    // None of these records caused a reconnection: the client is still on its first connection.
    EXPECT_EQ(peer_->ConnectionCount(), 1);
    EXPECT_FALSE(Logged(QStringLiteral("Server not found")));
}

TEST_F(ClientRecordsTest, ADisplayTypeIsStoredWithItsLayoutOfExactly1000Bytes)
{
    // A worked size: the 27-byte header plus the 13 bytes of "Edits_0_Text=" plus 1100 'x' gives
    // 1140 bytes. That is over 1000, so only the first 1000 bytes can reach the file.
    const QByteArray full = QByteArray("[DisplayParams_Client1_6]\r\nEdits_0_Text=") + QByteArray(1100, 'x');
    const struct {
        QString text;
        int type;
        QByteArray layout;
    } cases[] = {
        {QStringLiteral("3"), 3, LayoutText(3, {QStringLiteral("a"), QStringLiteral("b")})},
        // Types outside 1..8 are stored and logged all the same; no player opens for them.
        {QStringLiteral("9"), 9, LayoutText(9, {})},
        {QStringLiteral("0"), 0, QByteArray()},
        {QStringLiteral("-2"), -2, LayoutText(2, {QStringLiteral("minus")})},
        // A layout of 1000 characters or more fills the file without a NUL byte.
        {QStringLiteral("6"), 6, full},
    };
    WriteSettings();
    // The display timer must not open a player in between: this is about the record alone.
    CliMainForm::Timings().DisplayTimerMs = 3600 * 1000;
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The same log line can recur between cases, so the test waits for one more occurrence
        // than before rather than for any at all.
        const QString line = QStringLiteral("DisplayKind= ") + QString::number(c.type);
        const int before = CountLog(line);
        // Clearing the flag first means the true checked below can only come from this record.
        LayoutPending = false;
        SendDisplayType(0, c.text, c.layout);
        ASSERT_TRUE(waitUntil([&] { return CountLog(line) == before + 1; }, 20s));
        // The text "-2" is stored as -2 even though its layout names type 2: the number is kept as
        // sent.
        EXPECT_EQ(CurrentDisplayType, c.type);
        EXPECT_TRUE(LayoutPending);
        const QByteArray file = LayoutFileBytes();
        // Every case leaves a file of exactly 1000 bytes, whether its layout is empty, short or
        // longer than 1000.
        EXPECT_EQ(file.size(), 1000);
        EXPECT_EQ(file, DataField(c.layout));
    }
    // No temporary file is left beside the layout.
    EXPECT_EQ(QDir(programFolder_).entryList({QStringLiteral("Client_dat.ini*")}, QDir::Files),
              QStringList{QStringLiteral("Client_dat.ini")});
}

TEST_F(ClientRecordsTest, RecordsSplitAcrossReadsOrSeveralInOneReadAreEachHandledOnceInOrder)
{
    WriteSettings();
    CliMainForm::Timings().DisplayTimerMs = 3600 * 1000;
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    // The records are built whole and then sent as raw bytes, so they can be cut at any byte.
    const QByteArray one = TScriptedPeer::Record(QStringLiteral("MESSAGE"), QStringLiteral("one")).toBytes();
    const QByteArray two = TScriptedPeer::Record(QStringLiteral("MESSAGE"), QStringLiteral("two")).toBytes();
    const QByteArray layout = LayoutText(3, {QStringLiteral("split")});
    const QByteArray type =
        TScriptedPeer::Record(QStringLiteral("DISPLAY_TYPE"), QStringLiteral("3"), layout).toBytes();

    // Two records in one write.
    peer_->SendBytes(0, one + two);
    ASSERT_TRUE(waitUntil([&] { return LogLines().size() >= 2; }, 20s));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("SERVER: one"), QStringLiteral("SERVER: two")}));

    // A record in pieces: nothing is handled before its last byte has come.
    peer_->SendBytes(0, type.left(1));
    // The pause lets the client read the one byte. The record is not complete yet.
    runEventsFor(100ms);
    peer_->SendBytes(0, type.mid(1, 700));
    runEventsFor(100ms);
    // After 701 of the record's bytes nothing has been handled: the log still holds only the two
    // messages.
    EXPECT_EQ(LogLines().size(), 2);
    // The last piece with the start of the next record, whose rest follows later.
    peer_->SendBytes(0, type.mid(701) + one.left(10));
    ASSERT_TRUE(waitUntil([&] { return Logged(QStringLiteral("DisplayKind= 3")); }, 20s));
    EXPECT_EQ(LayoutFileBytes(), DataField(layout));
    // The first 10 bytes of the next record have arrived with the last piece, but they must not be
    // handled on their own, so the log stays at three lines.
    runEventsFor(100ms);
    EXPECT_EQ(LogLines().size(), 3);
    peer_->SendBytes(0, one.mid(10));
    ASSERT_TRUE(waitUntil([&] { return LogLines().size() >= 4; }, 20s));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("SERVER: one"), QStringLiteral("SERVER: two"),
                                       QStringLiteral("DisplayKind= 3"), QStringLiteral("SERVER: one")}));
    // Neither the split nor the joined records broke the connection.
    EXPECT_EQ(peer_->ConnectionCount(), 1);
    EXPECT_TRUE(client_->HasClientHandleThread());
}

TEST_F(ClientRecordsTest, ADisplayTypeThatIsNoIntegerTakesNoEffectAndEndsTheConnection)
{
    WriteSettings();
    // An earlier layout is written before the start. Its bytes must survive a rejected record
    // unchanged.
    const QByteArray earlier = "[DisplayParams_Client1_1]\r\nMediaPlayers_0_FileName=old.avi\r\n";
    QFile file(LayoutPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(earlier);
    file.close();

    for (const QString& text :
         {QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("3x"), QStringLiteral("99999999999")}) {
        SCOPED_TRACE(text.toStdString());
        const int connection = peer_->ConnectionCount();
        StartClient();
        ASSERT_TRUE(waitUntil([&] { return Registrations(connection) == 1; }, 20s));
        // The connection index is read before the start, so it points at this client's own
        // connection.
        SendDisplayType(connection, text, LayoutText(1, {}));
        // The client reconnects and registers again.
        ASSERT_TRUE(waitUntil([&] { return Registrations(connection + 1) == 1; }, 20s));
        // The fresh window logs only the loss of the connection; no DisplayKind line appears for
        // the rejected type.
        EXPECT_EQ(LogLines(),
                  (QStringList{QStringLiteral("Server not found"), QStringLiteral("ClientHandleThread := nil")}));
        // The file still holds the earlier bytes, and the display state stays at its start values.
        EXPECT_EQ(LayoutFileBytes(), earlier);
        EXPECT_EQ(CurrentDisplayType, -1);
        EXPECT_FALSE(LayoutPending);
        EXPECT_TRUE(client_->HasClientHandleThread());
        StopClient();
    }
}

TEST_F(ClientRecordsTest, ALayoutFileThatCannotBeWrittenEndsTheConnectionAfterTheDisplayType)
{
    WriteSettings();
    // A folder in the file's place can be neither truncated nor replaced, whatever the rights.
    ASSERT_TRUE(QDir().mkpath(LayoutPath()));
    CliMainForm::Timings().DisplayTimerMs = 3600 * 1000;
    StartClient();
    ASSERT_TRUE(waitUntil([&] { return Registrations(0) == 1; }, 20s));
    SendDisplayType(0, QStringLiteral("2"), LayoutText(2, {QStringLiteral("never stored")}));
    // The registration on connection 1 shows that the client reconnected after the failed write.
    ASSERT_TRUE(waitUntil([&] { return Registrations(1) == 1; }, 20s));
    // The DisplayKind line comes before the loss, so the type is logged before the write fails.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("DisplayKind= 2"), QStringLiteral("Server not found"),
                                       QStringLiteral("ClientHandleThread := nil")}));
    EXPECT_FALSE(LayoutPending);
    EXPECT_EQ(CurrentDisplayType, -1);
    // The folder is still in place and nothing replaced it.
    EXPECT_TRUE(QFileInfo(LayoutPath()).isDir());
}

} // namespace
