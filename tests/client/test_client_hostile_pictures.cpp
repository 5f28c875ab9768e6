// The real Client program against a scripted server, sent a layout that names a hostile file
// in its media folder and, a little later, a plain layout: the program takes the plain one
// soon, is still running, and its own memory never grew large.
#include "event_loop_wait.h"
#include "hostile_pictures.h"
#include "picture.h"
#include "picturereader.h"
#include "process_usage.h"
#include "support_peer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Twice the reader's limit in all (as it holds in this build) and more: a load that takes this
// long was not stopped by it.
const auto AtMost = 2 * PictureReader::WallLimit() + 5s;
constexpr qint64 MostResidentKb = 1536ll * 1024;

class ClientWithHostilePicture : public ::testing::TestWithParam<HostileFile> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("data"))));
        program_ = dir_.filePath(QStringLiteral("Client"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLAKATIX_BINARY_DIR "/client/Client"), program_));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLAKATIX_SOURCE_DIR "/resources/media/1.bmp"),
                                dir_.filePath(QStringLiteral("data/1.bmp"))));
        QFile ini(dir_.filePath(QStringLiteral("Client.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[ServerParams]\r\nServerName=127.0.0.1\r\nServerPort=" + QByteArray::number(peer_.Port())
                  + "\r\nClientName=Client 1\r\n");
    }
    void TearDown() override
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    void Start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // On the platform the test runs on: offscreen in the suite, X when run by hand under xvfb-run.
        if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("plakatix.client.display.info=true"));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir_.filePath(QStringLiteral("xdg")));
        process_.setProcessEnvironment(environment);
        process_.start(program_, {});
        ASSERT_TRUE(process_.waitForStarted(10000));
    }
    bool Registered() const
    {
        for (int n = 0; n < peer_.ConnectionCount(); ++n)
            for (const TNetRecord& record : peer_.Received(n))
                if (record.Command == NetCommand::Register)
                    return true;
        return false;
    }
    QString Trace()
    {
        trace_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return trace_;
    }
    void SendLayout(int displayType, const QByteArray& lines)
    {
        peer_.Send(
            0, TScriptedPeer::Record(QStringLiteral("DISPLAY_TYPE"), QString::number(displayType),
                                     "[DisplayParams_Client1_" + QByteArray::number(displayType) + "]\r\n" + lines));
    }

    QTemporaryDir dir_;
    QString program_;
    TScriptedPeer peer_;
    QProcess process_;
    QString trace_;
};

TEST_P(ClientWithHostilePicture, TakesTheNextLayoutAndGoesOn)
{
    const HostileFile& file = GetParam();
    QString failure;
    const std::shared_ptr<void> keep =
        file.make(dir_.filePath(QStringLiteral("data/")) + QString::fromLatin1(file.fileName), &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    Start();
    ASSERT_TRUE(waitUntil([&] { return Registered(); }, 20s));

    // The file fills the whole layout. The program takes a layout at its display timer's tick,
    // once a second: the next layout comes after a tick or two, while the file is being read.
    SendLayout(5, "Images_0_FileName=" + QByteArray(file.fileName) + "\r\n");
    runEventsFor(2500ms);
    SendLayout(6, "Images_0_FileName=1.bmp\r\nEdits_0_Text=next\r\n");
    QElapsedTimer clock;
    clock.start();
    const QString next = QStringLiteral("display type 6 pictures 1 texts 1 videos 0 text: next");
    const bool taken = waitUntil([&] { return Trace().contains(next); }, AtMost);
    const qint64 takenMs = clock.elapsed();
    const qint64 peakKb = ProcessUsage::PeakResidentKb(QString::number(process_.processId()));
    // For the record of a run by hand: what the display did with the file.
    std::printf("%s: next layout after %lld ms, peak resident %lld MB\n", file.name, static_cast<long long>(takenMs),
                static_cast<long long>(peakKb / 1024));
    EXPECT_TRUE(taken) << Trace().toStdString();
    // The file's layout was taken before it.
    const qsizetype hostile = Trace().indexOf(QStringLiteral("display type 5 pictures 1"));
    EXPECT_GE(hostile, 0) << Trace().toStdString();
    EXPECT_LT(hostile, Trace().indexOf(next));
    EXPECT_EQ(process_.state(), QProcess::Running) << Trace().toStdString();
    if (ProcessUsage::ResidentMemoryIsMeaningful) {
        EXPECT_LT(peakKb, MostResidentKb) << "the display's peak resident memory in kB";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClientWithHostilePicture, ::testing::ValuesIn(HostileFiles()));

} // namespace
