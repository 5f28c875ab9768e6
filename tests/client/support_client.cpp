/*
 * Sets up and removes the surroundings of one client test and gives the test ways to act on them.
 * SetUp builds the program folder, points the application's exe name, error sink and
 * XDG_CONFIG_DIRS at it, shortens the window's timings and starts the scripted peer; TearDown
 * undoes each of these. WriteSettings reads the peer's port, so it must run after SetUp and before
 * StartClient creates the window. The helpers read the window's log, count what the peer received,
 * send records through it and read the layout file in the program folder.
 */
#include "support_client.h"

#include "application.h"
#include "cp1251.h"
#include "dialogmainform.h"

#include <QDir>
#include <QFile>

void ClientTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    programFolder_ = dir_.path() + QStringLiteral("/program/");
    ASSERT_TRUE(QDir().mkpath(programFolder_ + QStringLiteral("data")));
    const QString media = QStringLiteral(PLAKATIX_SOURCE_DIR) + QStringLiteral("/resources/media/");
    for (const QString& name : {QStringLiteral("1.bmp"), QStringLiteral("1.avi"), QStringLiteral("picture.jpg")})
        QFile::copy(media + name, programFolder_ + QStringLiteral("data/") + name);
    Application::setExeName(programFolder_ + QStringLiteral("Client"));
    // Error messages are collected in errors_ so the test can check them.
    Application::setErrorSink([this](const QString& message) { errors_ << message; });
    // The machine-wide autostart entry that every start removes lives in the test's folder.
    savedConfigDirs_ = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir_.path() + QStringLiteral("/xdg")));

    // Short pauses and timers let reconnects, display updates and delayed ends happen within a
    // test's waits; TearDown resets them to their defaults.
    auto& timings = CliMainForm::Timings();
    timings.ReconnectPauseMs = 100;
    timings.DisplayTimerMs = 100;
    timings.TerminateDelayMs = 200;
    peer_ = std::make_unique<TScriptedPeer>();
}

void ClientTest::TearDown()
{
    // The window is destroyed while the peer still exists. The timings, sink, exe name and
    // environment are restored last, so the next test starts from defaults.
    StopClient();
    peer_.reset();
    CliMainForm::Timings() = {};
    Application::setErrorSink({});
    Application::setExeName(QString());
    qputenv("XDG_CONFIG_DIRS", savedConfigDirs_);
}

void ClientTest::WriteSettings(const QStringList& extraLines)
{
    // The first of two equal keys counts: the extra lines stand before the defaults.
    QByteArray text = "[ServerParams]\r\n";
    for (const QString& line : extraLines)
        text += cp1251::fromUnicode(line) + "\r\n";
    // Example: WriteSettings({"ClientName=Client 2"}) writes that line above "ClientName=Client
    // 1", so the test's name wins.
    text += "ServerName=127.0.0.1\r\nServerPort=" + QByteArray::number(peer_->Port()) + "\r\nClientName=Client 1\r\n";
    WriteSettingsText(text);
}

void ClientTest::WriteSettingsText(const QByteArray& iniText)
{
    QFile file(programFolder_ + QStringLiteral("Client.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(iniText);
}

void ClientTest::StartClient()
{
    client_ = std::make_unique<CliMainForm::TfmMain>();
    QObject::connect(client_.get(), &CliMainForm::TfmMain::PlayerOpening, client_.get(), [this](int) { ++opened_; });
    QObject::connect(client_.get(), &CliMainForm::TfmMain::PlayerRebuilt, client_.get(), [this](int type) {
        ++rebuilt_;
        rebuiltTypes_ << type;
    });
}

void ClientTest::StopClient()
{
    client_.reset();
    // Let ending readers hand back and free themselves.
    runEventsFor(50ms);
}

// Without a window the log is empty, so CountLog gives 0 and Logged gives false.
QStringList ClientTest::LogLines() const { return client_ ? client_->meLog->Lines() : QStringList(); }

int ClientTest::CountLog(const QString& line) const { return static_cast<int>(LogLines().count(line)); }

int ClientTest::Registrations(int connection) const
{
    int n = 0;
    // Connection numbers follow the peer's accept order. A number the peer never accepted yields
    // no records, so the count is 0.
    for (const TNetRecord& record : peer_->Received(connection))
        n += record.Command == NetCommand::Register ? 1 : 0;
    return n;
}

void ClientTest::SendDisplayType(int connection, const QString& text, const QByteArray& data)
{
    peer_->Send(connection, TScriptedPeer::Record(QString::fromLatin1(NetCommand::DisplayType), text, data));
}

void ClientTest::Send(int connection, const QString& command, const QString& text)
{
    peer_->Send(connection, TScriptedPeer::Record(command, text));
}

QString ClientTest::LayoutPath() const { return programFolder_ + QStringLiteral("Client_dat.ini"); }

QByteArray ClientTest::LayoutFileBytes() const
{
    QFile file(LayoutPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray LayoutText(int displayType, const QStringList& texts, const QString& picture, const QString& video)
{
    // Example: LayoutText(2, {"A"}) gives "[DisplayParams_Client1_2]\r\nEdits_0_Text=A\r\n". An
    // empty picture or video name leaves its line out.
    QByteArray text = "[DisplayParams_Client1_" + QByteArray::number(displayType) + "]\r\n";
    if (!picture.isEmpty())
        text += "Images_0_FileName=" + picture.toLatin1() + "\r\n";
    for (int n = 0; n < texts.size(); ++n)
        text += "Edits_" + QByteArray::number(n) + "_Text=" + cp1251::fromUnicode(texts[n]) + "\r\n";
    if (!video.isEmpty())
        text += "MediaPlayers_0_FileName=" + video.toLatin1() + "\r\n";
    return text;
}

QByteArray DataField(const QByteArray& text)
{
    // Longer text is cut to DataSize bytes and shorter text is padded with zero bytes, so "abc"
    // becomes those three bytes followed by DataSize - 3 zeros.
    QByteArray data = text.left(TNetRecord::DataSize);
    data.append(TNetRecord::DataSize - data.size(), '\0');
    return data;
}
