// The real server program in a program folder of its own.
#include "free_port.h"
#include "settingsstore.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(ServerProgram, StartsListeningAnswersAClientAndSavesItsSettingsWhenTerminated)
{
    ProgramFolder folder;
    const QString program = folder.path(QStringLiteral("Plakatix"));
    // The server runs as a copy inside the folder, so the ini that the folder writes and reads is
    // the one this run uses.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLAKATIX_BINARY_DIR "/server/Plakatix"), program));
    const int port = freePort();
    // Port and auto start make the server listen on its own, and display type 5 for Client1 is
    // what the registration below must get back.
    folder.writeIni(QByteArray("[ServerParams]\r\nServerPort=") + QByteArray::number(port)
                    + "\r\nServerAutoStart=1\r\n[ClientDisplay_Client1]\r\nDisplayType=5\r\n");

    // A language value of another type is replaced by a number when the program ends.
    TSettingsKey(ServerSettingsKey, true).WriteString(QStringLiteral("Languare"), QStringLiteral("1"));

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The child's settings store goes into the folder's config subfolder, which is where the keys
    // checked at the end are read from.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path(QStringLiteral("config")));
    server.setProcessEnvironment(env);
    server.setWorkingDirectory(folder.path(QString()));
    server.start(program, {});
    ASSERT_TRUE(server.waitForStarted());
    // This allows up to 20 s for the auto-started listener to accept on loopback, and shows the
    // server's error output if it never does.
    ASSERT_TRUE(waitUntil([&] { return LoopbackAccepts(port); }, 20s)) << server.readAllStandardError().toStdString();

    auto client = TestClient::Connect(port, "127.0.0.7");
    client->Send(RegisterRecord(QStringLiteral("panel"), QStringLiteral("Client 1")));
    const auto answer = client->Receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->Command == NetCommand::DisplayType);
    EXPECT_EQ(answer->Text.bytes(), "5");
    EXPECT_EQ(answer->Target.bytes(), "127.0.0.7");

    // terminate sends SIGTERM. A normal exit with code 0 and a closed client mean the program
    // shuts down in order, and writes its settings on the way.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(client->WaitForClose(1s));
    // Only the start is compared, so the ServerParams lines must come back unchanged whatever the
    // program writes after them.
    EXPECT_TRUE(folder.readIni().startsWith(QByteArray("[ServerParams]\r\nServerPort=") + QByteArray::number(port)
                                            + "\r\nServerAutoStart=1\r\n"))
        << folder.readIni().constData();
    const TSettingsKey key(ServerSettingsKey, false);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("LogOK")), 1);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("AutoRun")), 0);
    // Languare was written as the text "1" above, so it must now be a Number holding 0.
    EXPECT_EQ(key.TypeOf(QStringLiteral("Languare")), TSettingsKey::ValueType::Number);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("Languare")), 0);
}

} // namespace
