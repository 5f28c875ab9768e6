// The whole chain from the operator's edit to the screen: the server's main window in this
// process, the real Client program beside it, each in a program folder of its own.
#include "SvrMainForm.h"
#include "event_loop_wait.h"
#include "free_port.h"
#include "qt_application.h"
#include "widget_input.h"

#include "application.h"
#include "dialogmainform.h"
#include "inifile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Truncate so a rerun overwrites any earlier content; a failed ASSERT here ends only this helper,
// not the test.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Fixture giving each test a temporary tree: server/ and client/ folders, each with a data/ media
// folder, a copy of the built Client beside its own ini, a free port, and XDG settings redirected
// into the tree.
class ChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        serverFolder_ = dir_.path() + QStringLiteral("/server/");
        clientFolder_ = dir_.path() + QStringLiteral("/client/");
        ASSERT_TRUE(QDir().mkpath(serverFolder_ + QStringLiteral("data")));
        ASSERT_TRUE(QDir().mkpath(clientFolder_ + QStringLiteral("data")));
        const QString media = QStringLiteral(PLAKATIX_SOURCE_DIR) + QStringLiteral("/resources/media/");
        for (const QString& name : {QStringLiteral("1.bmp"), QStringLiteral("1.avi"), QStringLiteral("picture.jpg")}) {
            // The copies are not checked, so a missing media file does not stop the setup.
            QFile::copy(media + name, serverFolder_ + QStringLiteral("data/") + name);
            QFile::copy(media + name, clientFolder_ + QStringLiteral("data/") + name);
        }
        // The Client runs from clientFolder_, where StartClient writes Client.ini and the test
        // later reads Client_dat.ini.
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLAKATIX_BINARY_DIR) + QStringLiteral("/client/Client"),
                                clientFolder_ + QStringLiteral("Client")));
        // The same port goes into the server's Plakatix.ini and the client's Client.ini.
        port_ = FreeListenPort();

        // The server's per-user settings and both programs' autostart folders stay in here.
        saved_ = {qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_CONFIG_DIRS")};
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + QStringLiteral("/config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir_.path() + QStringLiteral("/xdg")));
        // Makes the server take its Plakatix.ini and data/ folder from serverFolder_.
        Application::setExeName(serverFolder_ + QStringLiteral("Plakatix"));
        // Every error the application reports is collected; the test expects none by its end.
        Application::setErrorSink([this](const QString& message) { errors_ << message; });
    }
    void TearDown() override
    {
        // A client left running by a failed assertion is killed and waited for, up to 5 s.
        if (client_.state() != QProcess::NotRunning) {
            client_.kill();
            client_.waitForFinished(5000);
        }
        // fmMain is a global, so it is deleted and cleared so that no later test sees this form.
        delete fmMain;
        fmMain = nullptr;
        Application::setErrorSink({});
        Application::setExeName(QString());
        // Restores the XDG values saved in SetUp.
        qputenv("XDG_CONFIG_HOME", saved_.first);
        qputenv("XDG_CONFIG_DIRS", saved_.second);
    }

    void StartClient()
    {
        WriteFile(clientFolder_ + QStringLiteral("Client.ini"),
                  "[ServerParams]\r\nServerName=127.0.0.1\r\nServerPort=" + QByteArray::number(port_)
                      + "\r\nClientName=Client 1\r\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the client's windows open without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Turns on the client's info messages, which Trace reads from its stderr.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("plakatix.client.display.info=true"));
        client_.setProcessEnvironment(environment);
        client_.start(clientFolder_ + QStringLiteral("Client"), {});
        ASSERT_TRUE(client_.waitForStarted(10000));
    }
    QString Trace()
    {
        // readAllStandardError drains what has arrived, so each call appends to trace_ and returns
        // everything seen so far.
        trace_ += QString::fromLocal8Bit(client_.readAllStandardError());
        return trace_;
    }
    QByteArray ClientLayoutFile() const
    {
        QFile file(clientFolder_ + QStringLiteral("Client_dat.ini"));
        // Returns an empty array until the client has written the file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QListWidgetItem* Slot(const QString& name) const
    {
        // Finds the client list entry whose text is the given name; nullptr when there is none.
        for (int i = 0; i < fmMain->lbClients->count(); ++i) {
            if (fmMain->lbClients->item(i)->text() == name)
                return fmMain->lbClients->item(i);
        }
        return nullptr;
    }

    QTemporaryDir dir_;
    QString serverFolder_;
    QString clientFolder_;
    int port_ = 0;
    QProcess client_;
    QString trace_;
    QStringList errors_;
    std::pair<QByteArray, QByteArray> saved_;
};

TEST_F(ChainTest, AnEditedLayoutReachesTheOpenPlayerAndAKickEndsTheClient)
{
    // The layout section the server sends to the client for display type 3.
    const QByteArray layout = "[DisplayParams_Client1_3]\r\n"
                              "Edits_0_Text=Welcome\r\n"
                              "Edits_1_Text=Second line\r\n"
                              "MediaPlayers_0_FileName=C:\\Media\\1.avi\r\n";
    // The server ini sets the port, starts listening on its own, gives Client1 display type 3 and
    // holds the layout above.
    WriteFile(serverFolder_ + QStringLiteral("Plakatix.ini"),
              "[ServerParams]\r\nServerPort=" + QByteArray::number(port_)
                  + "\r\nServerAutoStart=1\r\n"
                    "[ClientDisplay_Client1]\r\nDisplayType=3\r\n"
                  + layout);
    fmMain = new TfmMain;
    // With ServerAutoStart=1 the server is listening as soon as the form is built.
    ASSERT_TRUE(fmMain->Server.Active());
    StartClient();

    // Registered: the client's slot is checked and its layout file holds the server's text.
    ASSERT_TRUE(waitUntil(
        [&] {
            // A checked entry marks the client as registered; the first call guards the second
            // against nullptr.
            return Slot(QStringLiteral("Client 1")) && Slot(QStringLiteral("Client 1"))->checkState() == Qt::Checked;
        },
        30s))
        << Trace().toStdString();
    // The client writes the full 1000-byte Data field, so the expected file is the layout padded
    // with NULs to 1000 bytes.
    QByteArray expected = layout;
    expected.append(1000 - expected.size(), '\0');
    ASSERT_TRUE(waitUntil([&] { return ClientLayoutFile() == expected; }, 30s)) << Trace().toStdString();
    // BuildLayoutText rebuilds the same section from the server ini for type 3 and this client.
    EXPECT_EQ(BuildLayoutText(3, QStringLiteral("Client 1")).toLatin1(), layout);

    // The player opens with the elements of display type 3 and the texts of the layout.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Type 3 has 5 texts and 1 video; only the first two texts are filled, so three empty
            // entries follow.
            return Trace().contains(QStringLiteral(
                "opened display type 3 pictures 0 texts 5 videos 1 text: Welcome | Second line |  |  | "));
        },
        30s))
        << Trace().toStdString();

    // The operator edits the layout and sends it to the selected client.
    TIniFile(serverFolder_ + QStringLiteral("Plakatix.ini"))
        .WriteString(QStringLiteral("DisplayParams_Client1_3"), QStringLiteral("Edits_0_Text"),
                     QStringLiteral("Edited on the server"));
    // The edit goes straight into the ini on disk; selecting the client and clicking Refresh
    // resends the layout.
    QListWidgetItem* slot = Slot(QStringLiteral("Client 1"));
    ASSERT_NE(slot, nullptr);
    clickItem(fmMain->lbClients, slot);
    ASSERT_TRUE(slot->isSelected());
    QTest::mouseClick(fmMain->btRefresh, Qt::LeftButton);

    ASSERT_TRUE(waitUntil(
        [&] {
            return Trace().contains(QStringLiteral("rebuilt display type 3 pictures 0 texts 5 videos 1 text: Edited on "
                                                   "the server | Second line |  |  | "));
        },
        30s))
        << Trace().toStdString();
    // The client's layout file now starts with the edited line.
    EXPECT_TRUE(ClientLayoutFile().startsWith("[DisplayParams_Client1_3]\r\nEdits_0_Text=Edited on the server\r\n"));
    // Rebuilt in place: the player was opened once only.
    EXPECT_EQ(Trace().count(QStringLiteral("opened display type")), 1);

    // Kick must end the client normally with exit code 0, and no error may have reached the sink.
    QTest::mouseClick(fmMain->btKick, Qt::LeftButton);
    ASSERT_TRUE(client_.waitForFinished(30000)) << Trace().toStdString();
    EXPECT_EQ(client_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client_.exitCode(), 0);
    EXPECT_EQ(errors_, QStringList());
}

} // namespace
