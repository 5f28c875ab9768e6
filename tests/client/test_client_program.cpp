// The real Client program in a program folder of its own, against a scripted server: the
// ways the program ends.
#include "support_peer.h"
#include "support_scenario.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ClientProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder has to exist, since the program, its ini and its data folder all go
        // into it.
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/data")));
        // The binary runs from the temporary folder, so Client.ini and the Client_dat.ini it
        // writes sit there too; the check for Client_dat.ini below relies on this.
        program_ = dir_.path() + QStringLiteral("/Client");
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLAKATIX_BINARY_DIR) + QStringLiteral("/client/Client"), program_));
        const QString media = QStringLiteral(PLAKATIX_SOURCE_DIR) + QStringLiteral("/resources/media/");
        // Neither copy is asserted: a missing media file does not stop SetUp.
        for (const QString& name : {QStringLiteral("1.bmp"), QStringLiteral("1.avi")})
            QFile::copy(media + name, dir_.path() + QStringLiteral("/data/") + name);
    }
    void TearDown() override
    {
        // A test that fails early leaves the program running. Killing it and waiting up to five
        // seconds ends it before dir_ is destroyed, since members are destroyed in reverse order
        // and process_ comes after dir_.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // The extra lines come after ClientName inside [ServerParams], so keys such as ShowClientError
    // and ReconnectAttempts belong to that section. Every line ends in CRLF.
    void WriteSettings(const QByteArray& lines)
    {
        QFile ini(dir_.path() + QStringLiteral("/Client.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[ServerParams]\r\nServerName=127.0.0.1\r\nServerPort=" + QByteArray::number(peer_.Port())
                  + "\r\nClientName=Client 1\r\n" + lines);
    }
    void Start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program always runs offscreen here, and the logging rule turns on the display
        // category whose messages Trace reads from stderr.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("plakatix.client.display.info=true"));
        // The variable points at a folder inside the temporary one that is never created.
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir_.path() + QStringLiteral("/xdg"));
        process_.setProcessEnvironment(environment);
        // Channels are kept separate so that readAllStandardError returns stderr alone.
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(program_, {});
        ASSERT_TRUE(process_.waitForStarted(10000));
    }
    // Every connection the peer has had is scanned, because a registration may come on any of
    // them.
    bool Registered() const
    {
        for (int n = 0; n < peer_.ConnectionCount(); ++n) {
            for (const TNetRecord& record : peer_.Received(n)) {
                if (record.Command == NetCommand::Register)
                    return true;
            }
        }
        return false;
    }
    QString Trace()
    {
        // readAllStandardError drains what it returns, so the text is accumulated here; later
        // searches then still see the earlier output.
        trace_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return trace_;
    }
    bool Ended(int timeoutMs = 30000)
    {
        // This is false on a timeout as well as on a crash. The exit code is checked by each test.
        return process_.waitForFinished(timeoutMs) && process_.exitStatus() == QProcess::NormalExit;
    }

    QTemporaryDir dir_;
    QString program_;
    TScriptedPeer peer_;
    QProcess process_;
    QString trace_;
};

TEST_F(ClientProgramTest, AKickEndsTheProgram)
{
    WriteSettings("");
    Start();
    ASSERT_TRUE(waitUntil([&] { return Registered(); }, 20s));
    peer_.Send(0, TScriptedPeer::Record(QStringLiteral("KICK"), QStringLiteral("")));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(process_.exitCode(), 0);
}

TEST_F(ClientProgramTest, AKickEndsTheProgramWhileThePlayerIsOpen)
{
    WriteSettings("");
    Start();
    ASSERT_TRUE(waitUntil([&] { return Registered(); }, 20s));
    // Sending the kick only after "opened display type 5" appears on stderr makes it arrive while
    // the player is open.
    peer_.Send(0, TScriptedPeer::Record(QStringLiteral("DISPLAY_TYPE"), QStringLiteral("5"),
                                        QByteArray("[DisplayParams_Client1_5]\r\nImages_0_FileName=1.bmp\r\n")));
    ASSERT_TRUE(waitUntil([&] { return Trace().contains(QStringLiteral("opened display type 5")); }, 20s))
        << Trace().toStdString();
    peer_.Send(0, TScriptedPeer::Record(QStringLiteral("KICK"), QStringLiteral("")));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(process_.exitCode(), 0);
}

TEST_F(ClientProgramTest, ACommandThatOnlyLooksLikeAKickLeavesTheProgramRunning)
{
    WriteSettings("");
    Start();
    ASSERT_TRUE(waitUntil([&] { return Registered(); }, 20s));
    // The lowercase spelling differs from KICK only in case, and the command match is exact.
    peer_.Send(0, TScriptedPeer::Record(QStringLiteral("kick"), QStringLiteral("")));
    peer_.Send(0, TScriptedPeer::Record(QStringLiteral("MESSAGE"), QStringLiteral("ping")));
    // The program still reads: a record after them is still handled (its layout is stored).
    peer_.Send(0, TScriptedPeer::Record(QStringLiteral("DISPLAY_TYPE"), QStringLiteral("9"),
                                        QByteArray("[DisplayParams_Client1_9]\r\n")));
    // Client_dat.ini is written only once the DISPLAY_TYPE record is handled, which shows that
    // neither of the two earlier records stopped the reading.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(dir_.path() + QStringLiteral("/Client_dat.ini")); }, 20s));
    EXPECT_EQ(process_.state(), QProcess::Running);
}

TEST_F(ClientProgramTest, WithErrorsNotShownAFailedStartEndsTheProgram)
{
    // ReconnectAttempts=-1 leaves the peer without any connection, as the count of zero below
    // checks.
    WriteSettings("ShowClientError=0\r\nReconnectAttempts=-1\r\n");
    QElapsedTimer clock;
    // The clock starts before Start, so the elapsed time covers the whole run from launch to exit.
    clock.start();
    Start();
    ASSERT_TRUE(Ended());
    // Not before its five seconds, as the real program keeps them.
    EXPECT_GE(clock.elapsed(), 5000);
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_EQ(peer_.ConnectionCount(), 0);
}

} // namespace
