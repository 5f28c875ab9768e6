// The form's modes as its entries open it: window sizes and looks, modal loops that
// keep the program's timers running, video start and looping, closing and ending the
// program.
#include "process_usage.h"
#include "support_display.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

namespace {

// Runs `inside` once the entry's modal loop is running; closes the form after it.
// A safety timer closes a form that `inside` left open and reports it.
class LayoutFormTest : public LayoutTest {
protected:
    void whileOpen(std::function<void(TfmDisplaySetup&)> inside, int afterMs = 50)
    {
        QTimer::singleShot(afterMs, &timers_, [this, inside] {
            ASSERT_NE(fmDisplaySetup, nullptr);
            EXPECT_TRUE(fmDisplaySetup->isVisible());
            EXPECT_TRUE(fmDisplaySetup->isModal());
            inside(*fmDisplaySetup);
        });
        safety_.setSingleShot(true);
        safety_.setInterval(20000);
        QObject::connect(&safety_, &QTimer::timeout, &timers_, [this] {
            safetyFired_ = true;
            if (fmDisplaySetup)
                fmDisplaySetup->Close();
        });
        safety_.start();
    }
    void TearDown() override
    {
        safety_.stop();
        EXPECT_FALSE(safetyFired_) << "the form had to be closed by the safety timer";
        LayoutTest::TearDown();
    }

    QTimer safety_;
    bool safetyFired_ = false;
    // Owns every single-shot timer of a test, so that none outlives it and fires in the next.
    QObject timers_;
};

QRect desktop() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Centred on the desktop in each direction in which the form fits on it (a window
// system may push a larger window back onto the screen).
void expectCentred(const QWidget& form)
{
    const QRect outer = form.frameGeometry();
    if (outer.width() <= desktop().width()) {
        EXPECT_NEAR(outer.center().x(), desktop().center().x(), 1);
    }
    if (outer.height() <= desktop().height()) {
        EXPECT_NEAR(outer.center().y(), desktop().center().y(), 1);
    }
}

TEST_F(LayoutFormTest, EditorOpensAt800x660WithItsButtonBarAndClosesThroughClose)
{
    CurrentDisplayType = 5;
    LayoutPending = true;
    bool checked = false;
    whileOpen([&](TfmDisplaySetup& form) {
        EXPECT_EQ(form.Mode, 0);
        EXPECT_EQ(form.ClientName, QStringLiteral("Client 3"));
        EXPECT_EQ(form.frameGeometry().size(), QSize(800, 660));
        expectCentred(form);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Дисплей № 5"));
        EXPECT_FALSE(LayoutPending);
        EXPECT_TRUE(form.Panel1->isVisible());
        EXPECT_EQ(form.Panel1->Color(), 0xB36A36);
        EXPECT_EQ(form.Button1->text(), QStringLiteral("Save"));
        EXPECT_EQ(form.Button2->text(), QStringLiteral("Close"));
        EXPECT_FALSE(form.tmClose->isActive());
        EXPECT_EQ(form.tmClose->interval(), 500);
        EXPECT_FALSE(form.windowFlags() & Qt::FramelessWindowHint);
        checked = true;
        QTest::mouseClick(form.Button2, Qt::LeftButton);
    });
    TfmDisplaySetup::ShowEditor(QStringLiteral("Client 3"));
    EXPECT_TRUE(checked);
    EXPECT_EQ(fmDisplaySetup, nullptr);
    // Closing does not save.
    EXPECT_FALSE(QFile::exists(ownIniPath()));
}

TEST_F(LayoutFormTest, ProgramTimersKeepTickingWhileTheFormIsModal)
{
    CurrentDisplayType = 2;
    int ticks = 0;
    QTimer programTimer;
    programTimer.setInterval(10);
    QObject::connect(&programTimer, &QTimer::timeout, &programTimer, [&] {
        if (++ticks == 5 && fmDisplaySetup)
            fmDisplaySetup->Close();
    });
    programTimer.start();
    whileOpen([](TfmDisplaySetup&) {}, 0);
    TfmDisplaySetup::ShowPlayer(2, QStringLiteral("Client 1"));
    EXPECT_GE(ticks, 5);
}

TEST_F(LayoutFormTest, PreviewPlaysTheVideoSilentlyAndLoopsIt)
{
    addMedia(QStringLiteral("1.avi"), QStringLiteral("1.avi"));
    CurrentDisplayType = 1;
    bool looped = false;
    whileOpen([&](TfmDisplaySetup& form) {
        EXPECT_EQ(form.frameGeometry().size(), QSize(816, 638));
        expectCentred(form);
        EXPECT_FALSE(form.Panel1->isVisible());
        ASSERT_EQ(form.MediaPlayers.size(), 1);
        TMediaPlayer* player = form.MediaPlayers[0];
        EXPECT_TRUE(player->IsOpen());
        // The form muted the video it started.
        EXPECT_EQ(player->AudioVolume(), 0);
        // The one-second sample starts again from its beginning after its end.
        qint64 last = -1;
        QObject::connect(player, &TMediaPlayer::framePresented, &form, [&](qint64 t) {
            if (t >= 0 && last > 500000 && t < last)
                looped = true;
            if (t >= 0)
                last = t;
        });
        waitUntil([&] { return looped; }, 15s);
        EXPECT_EQ(player->Mode(), mpPlaying);
        form.Close();
    });
    TfmDisplaySetup::ShowPlayer(2, QStringLiteral("Client 1"));
    EXPECT_TRUE(looped);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutFormTest, PreviewWithoutItsVideoShowsTheEmptyPanelWithoutAMessage)
{
    CurrentDisplayType = 4;
    whileOpen([&](TfmDisplaySetup& form) {
        runEventsFor(300ms);
        EXPECT_FALSE(form.MediaPlayers[0]->IsOpen());
        EXPECT_EQ(form.Panels[1]->Caption(), QString());
        form.Close();
    });
    TfmDisplaySetup::ShowPlayer(2, QStringLiteral("Client 1"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutFormTest, PreviewOfAnUnknownTypeShowsAnEmptyForm)
{
    for (int type : {0, -1, 10}) {
        CurrentDisplayType = type;
        whileOpen([&](TfmDisplaySetup& form) {
            EXPECT_EQ(form.frameGeometry().size(), QSize(816, 638));
            EXPECT_TRUE(form.Panels.isEmpty());
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Дисплей № ") + QString::number(type));
            form.Close();
        });
        TfmDisplaySetup::ShowPlayer(2, QStringLiteral("Client 1"));
    }
}

TEST_F(LayoutFormTest, FullScreenPlayerIsFramelessAndCoversTheScreen)
{
    addMedia(QStringLiteral("1.bmp"), QStringLiteral("1.bmp"));
    CurrentDisplayType = 8;
    whileOpen([&](TfmDisplaySetup& form) {
        EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(form.geometry(), form.screen()->geometry());
        EXPECT_FALSE(form.Panel1->isVisible());
        // The bottom banner lies on the bottom edge when the bar is hidden.
        EXPECT_EQ(form.Panels[3]->geometry().bottom(), form.height() - 1);
        EXPECT_FALSE(form.Images[0]->Picture().isNull());
        form.Close();
    });
    writeFile(layoutFilePath(), "[DisplayParams_Client1_8]\r\nImages_0_FileName=C:\\x\\1.bmp\r\n");
    TfmDisplaySetup::ShowPlayer(1, QStringLiteral("Client 1"));
}

TEST_F(LayoutFormTest, EscapeDoesNotCloseTheForm)
{
    CurrentDisplayType = 6;
    whileOpen([&](TfmDisplaySetup& form) {
        QTest::keyClick(&form, Qt::Key_Escape);
        runEventsFor(50ms);
        EXPECT_TRUE(form.isVisible());
        form.Close();
    });
    TfmDisplaySetup::ShowEditor(QStringLiteral("Client 1"));
}

TEST_F(LayoutFormTest, CtrlAltEEndsTheWholeProgram)
{
    CurrentDisplayType = 5;
    bool entryReturned = false;
    // The program's own loop runs the entry, as a click handler of the main window would.
    QTimer::singleShot(0, &timers_, [&] {
        TfmDisplaySetup::ShowEditor(QStringLiteral("Client 1"));
        entryReturned = true;
        // Had the shortcut not ended the program, its loop would still run: end it as a failure.
        QTimer::singleShot(500, &timers_, [] { QCoreApplication::exit(1); });
    });
    whileOpen([](TfmDisplaySetup& form) {
        EXPECT_EQ(form.Action1->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
        form.activateWindow();
        QApplication::setActiveWindow(&form);
        QTest::keyClick(&form, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    });
    const int result = QCoreApplication::exec();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(entryReturned);
    EXPECT_EQ(fmDisplaySetup, nullptr);
}

TEST_F(LayoutFormTest, ClosingThroughTheWindowSystemEndsThePlayerButNotTheProgram)
{
    CurrentDisplayType = 1;
    bool entryReturned = false;
    QTimer::singleShot(0, &timers_, [&] {
        TfmDisplaySetup::ShowPlayer(1, QStringLiteral("Client 1"));
        entryReturned = true;
        QTimer::singleShot(300, &timers_, [] { QCoreApplication::exit(7); });
    });
    whileOpen([](TfmDisplaySetup& form) { form.close(); });
    // The program's loop goes on after its only window closed, until the program ends it.
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_TRUE(entryReturned);
    EXPECT_EQ(fmDisplaySetup, nullptr);
}

// The preview closed and opened again, and an open player rebuilt in place as the client's
// display timer rebuilds it, over and over: each video player that goes takes its whole
// pipeline, bus and window with it.
TEST_F(LayoutFormTest, VideoLayoutsReopenedOrRebuiltManyTimesLeaveNothingBehind)
{
    addMedia(QStringLiteral("1.avi"), QStringLiteral("1.avi"));
    CurrentDisplayType = 1;
    const auto videoShows = [](TfmDisplaySetup& form) {
        return waitUntil([&] { return form.MediaPlayers.size() == 1 && form.MediaPlayers[0]->FramesPresented() > 0; },
                         10s);
    };
    const auto repeat = [](const std::function<bool()>& once, int times) {
        for (int i = 0; i < 5; ++i) // the framework's lasting threads and connections start
            ASSERT_TRUE(once());
        const ProcessUsage::Snapshot before;
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(once()) << "time " << i;
        ProcessUsage::ExpectNoMoreThan(before);
    };

    {
        SCOPED_TRACE("preview closed once its video shows, and opened again");
        repeat(
            [&] {
                bool shown = false;
                QTimer::singleShot(0, &timers_, [&] {
                    if (fmDisplaySetup) {
                        shown = videoShows(*fmDisplaySetup);
                        fmDisplaySetup->Close();
                    }
                });
                TfmDisplaySetup::ShowPlayer(2, QStringLiteral("Client 1"));
                return shown;
            },
            100);
    }
    {
        SCOPED_TRACE("open player rebuilt in place");
        const auto form = openForm(2, 1, 816, 638);
        repeat(
            [&] {
                form->ClearLayout();
                form->BuildLayout();
                form->LoadLayout();
                form->StartVideos();
                form->FormResize(nullptr);
                return videoShows(*form);
            },
            200);
    }
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
