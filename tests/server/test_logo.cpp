// The start-up splash: its place, its schedule of ticks, its modal showing before the main
// window, its drag, and the interface language index it loads and saves.
#include "Help.h"
#include "Logo.h"
#include "cm_TavGauges.h"
#include "color.h"
#include "controls.h"
#include "desktop.h"
#include "settingsstore.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using namespace std::chrono_literals;

// Sends the event synchronously, with a local point and its matching global point, so the handler
// sees both consistently.
void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Presses at `at` in the widget, moves the mouse by `by` and releases it; the moves go to
// the pressed widget, as the window system sends them while a button is held.
void drag(QWidget* widget, QPoint at, QPoint by, Qt::MouseButton button = Qt::LeftButton)
{
    // The two moves go halfway and then the full distance. For `by` (40, 25), QPoint's division
    // rounds, so they land at (20, 13) and (40, 25). Each local point is mapped anew, so a widget
    // that has already moved gets correct local coordinates.
    const QPoint start = widget->mapToGlobal(at);
    mouse(widget, QEvent::MouseButtonPress, at, button, button);
    for (int step = 1; step <= 2; ++step) {
        const QPoint global = start + by * step / 2;
        QMouseEvent move(QEvent::MouseMove, QPointF(widget->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    const QPoint end = start + by;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(widget->mapFromGlobal(end)), QPointF(end), button,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

class LogoTest : public MainFormTest {
protected:
    // Drops the desktop width set by setWidthForTests, so it does not reach the next test.
    void TearDown() override
    {
        Desktop::setWidthForTests(0);
        MainFormTest::TearDown();
    }
    std::optional<TSettingsKey> key() const
    {
        // Opens the server key without creating it, and turns the exception for a missing key into
        // nullopt.
        try {
            return TSettingsKey(ServerSettingsKey, false);
        } catch (...) {
            return std::nullopt;
        }
    }
};

TEST_F(LogoTest, TheLanguageIndexIsLoadedAtCreationAndSavedAtTheEndAsANumber)
{
    // NoKey means the server key is absent. None means the key exists, made by writing HintShow,
    // but holds no language value. Text stores the value as a string, which loads as 0, not 1.
    enum class Stored { None, Number, Text, NoKey };
    const struct {
        const char* name;
        Stored stored;
        int number;
        int loaded;
    } cases[] = {
        {"no key", Stored::NoKey, 0, 0},          {"no value", Stored::None, 0, 0},
        {"English", Stored::Number, 0, 0},        {"Russian", Stored::Number, 1, 1},
        {"another number", Stored::Number, 5, 5}, {"a negative number", Stored::Number, -7, -7},
        {"a text value", Stored::Text, 1, 0},
    };
    for (const auto& c : cases) {
        // Each case runs on its own settings store, so one case's value cannot leak into the next.
        ProgramFolder own; // every case on a settings store of its own
        if (c.stored != Stored::NoKey)
            TSettingsKey(ServerSettingsKey, true).WriteInteger(u"HintShow"_s, 1);
        if (c.stored == Stored::Number)
            TSettingsKey(ServerSettingsKey, true).WriteInteger(TfmLogo::LanguageValue, c.number);
        if (c.stored == Stored::Text)
            TSettingsKey(ServerSettingsKey, true).WriteString(TfmLogo::LanguageValue, QString::number(c.number));

        // Creating the splash is what loads the index. Negative and unknown numbers are kept as
        // they are.
        auto logo = std::make_unique<TfmLogo>();
        EXPECT_EQ(logo->LangIndex, c.loaded) << c.name;
        EXPECT_EQ(logo->WorkTicks, 0) << c.name;
        // The load creates the key, but writes nothing.
        ASSERT_TRUE(key().has_value()) << c.name;
        if (c.stored == Stored::None || c.stored == Stored::NoKey) {
            EXPECT_FALSE(key()->ValueExists(TfmLogo::LanguageValue)) << c.name;
        }
        // Destroying the splash saves the index, always as a number equal to what was loaded. For
        // example, the text "1" comes back as the number 0.
        logo.reset();
        EXPECT_EQ(key()->TypeOf(TfmLogo::LanguageValue), TSettingsKey::ValueType::Number) << c.name;
        EXPECT_EQ(key()->ReadInteger(TfmLogo::LanguageValue), c.loaded) << c.name;
        EXPECT_TRUE(own.errors.isEmpty()) << c.name;
    }
}

TEST_F(LogoTest, ASettingsStoreThatCannotBeOpenedGivesEnglishAndSavingSaysNothing)
{
    // A plain file stands where the configuration directory would go, so the settings store cannot
    // be created under the XDG_CONFIG_HOME redirect. The variable is restored afterwards.
    const QString blocked = folder.path(u"not-a-folder"_s);
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", blocked.toLocal8Bit());
    {
        TfmLogo logo;
        EXPECT_EQ(logo.LangIndex, 0);
        logo.LangIndex = 1;
        logo.SaveLanguage();
    }
    qputenv("XDG_CONFIG_HOME", configHome);
    // Both the failed load and the failed save must pass silently: no error reaches the handler.
    EXPECT_TRUE(folder.errors.isEmpty());
}

TEST_F(LogoTest, TheSplashIsPlacedByTheWidthOfTheWholeDesktop)
{
    createProgramForms(false);
    const struct {
        int desktop;
        int left;
    } cases[] = {{1920, 760}, {3840, 1720}, {401, 0}, {301, -49}, {100, -150}};
    for (const auto& c : cases) {
        Desktop::setWidthForTests(c.desktop);
        fmLogo->show();
        fmLogo->Timer_Work->stop();
        EXPECT_EQ(fmLogo->geometry(), QRect(c.left, 200, 400, 300)) << c.desktop;
        fmLogo->hide();
    }
}

TEST_F(LogoTest, ShowingPlacesItsPartsAndStartsTheTimer)
{
    createProgramForms(false);
    fmLogo->show();
    // Showing starts a 100 ms timer. It is stopped at once so the checks run without ticks in
    // between.
    EXPECT_TRUE(fmLogo->Timer_Work->isActive());
    EXPECT_EQ(fmLogo->Timer_Work->interval(), 100);
    fmLogo->Timer_Work->stop();
    EXPECT_EQ(fmLogo->Caption(), u"Logo"_s);
    EXPECT_TRUE(fmLogo->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(fmLogo->Img_Logo->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(fmLogo->Img_Logo->Picture().size(), QSize(400, 300));
    EXPECT_EQ(fmLogo->Img_Load->pos(), QPoint(256, 6));
    EXPECT_EQ(fmLogo->Img_Done->pos(), QPoint(256, 6));
    EXPECT_EQ(fmLogo->Img_Load->Picture().size(), QSize(27, 10));
    EXPECT_EQ(fmLogo->Img_Done->Picture().size(), QSize(27, 10));
    EXPECT_TRUE(fmLogo->Img_Load->isVisible());
    EXPECT_FALSE(fmLogo->Img_Done->isVisible());
    EXPECT_TRUE(fmLogo->Ind_Load->isVisible());
    // On showing, the gauge is widened from 126 to 140. The load and done pictures share one spot,
    // and only the load picture is visible.
    EXPECT_EQ(fmLogo->Ind_Load->geometry(), QRect(256, 18, 140, 15));
}

TEST_F(LogoTest, TheLoadGaugeHasItsSettings)
{
    createProgramForms(false);
    const TTavGauge& g = *fmLogo->Ind_Load;
    EXPECT_EQ(g.geometry(), QRect(256, 18, 126, 15)); // widened when shown
    EXPECT_EQ(g.Kind(), tgkHorizontalBar);
    EXPECT_EQ(g.MinValue(), 0);
    EXPECT_EQ(g.MaxValue(), 100);
    EXPECT_EQ(g.Progress(), 0);
    EXPECT_FALSE(g.ShowText());
    EXPECT_EQ(g.Text(), u"%d%%"_s);
    EXPECT_EQ(g.BorderStyle(), bsNone);
    EXPECT_FALSE(g.Frame3D());
    EXPECT_EQ(g.BackColor(), clGrayText);
    EXPECT_EQ(g.ForeColor(), clNavy);
    EXPECT_EQ(g.Font().Name(), u"MS Sans Serif"_s);
    EXPECT_EQ(g.Font().Height(), -11);
    EXPECT_EQ(g.Font().Style(), TFontStyles(fsBold));
    EXPECT_EQ(g.Font().Color(), clAqua);
    EXPECT_EQ(g.Font().Charset(), DEFAULT_CHARSET);
    EXPECT_EQ(g.Font().ColorOnFilled(), clBlue);
    EXPECT_EQ(g.Font().ColorOnBackground(), clBlack);
    EXPECT_TRUE(g.Font().FixTextColor());
    EXPECT_FALSE(g.TransparentBack());
    EXPECT_TRUE(g.TransparentFore());
    EXPECT_FALSE(g.ForeAsBlocks);
    EXPECT_EQ(g.ForeBlockSize, 0);
    EXPECT_FALSE(g.TextInCenterFore());
    EXPECT_EQ(g.Edge, 0);
    EXPECT_EQ(g.Pie3DHeight, 0);
    EXPECT_EQ(g.Pie3DColor, clBlack);
    EXPECT_FALSE(g.RunningStrip);
    EXPECT_EQ(g.RuningStep, 0);
    EXPECT_FALSE(g.Loading());

    // The textures: a bead on khaki behind, a bead on pure green, its bottom-left pixel, in front.
    const TBitmap& back = g.TextureOnBack();
    const TBitmap& fore = g.TextureOnFore();
    EXPECT_EQ(back.Width(), 6);
    EXPECT_EQ(back.Height(), 15);
    EXPECT_EQ(fore.Width(), 6);
    EXPECT_EQ(fore.Height(), 15);
    // The front texture's bottom-left pixel is lime and its middle is not. The back's middle
    // differs from its own corner.
    EXPECT_EQ(fore.Pixel(0, 14), clLime);
    EXPECT_NE(fore.Pixel(2, 7), clLime);
    EXPECT_NE(back.Pixel(2, 7), back.Pixel(0, 14));
}

TEST_F(LogoTest, TheDoneWordReplacesLoadAtTick20AndTheSplashClosesAtTick31)
{
    createProgramForms(false);
    fmLogo->show();
    fmLogo->Timer_Work->stop();
    // Progress after each tick, from the first.
    const int progress[30] = {5,  10, 15, 20, 25, 28, 33, 38, 43, 48, 53, 58, 61, 66, 71,
                              76, 81, 86, 91, 96, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    // The handler is called directly with the timer stopped, so WorkTicks counts exactly these
    // calls.
    for (int tick = 1; tick <= 30; ++tick) {
        fmLogo->Timer_WorkTimer();
        EXPECT_EQ(fmLogo->WorkTicks, tick);
        EXPECT_EQ(fmLogo->Ind_Load->Progress(), progress[tick - 1]) << tick;
        EXPECT_EQ(fmLogo->Ind_Load->CurrentPercent(), progress[tick - 1]) << tick;
        EXPECT_EQ(fmLogo->Img_Load->isVisible(), tick < 20) << tick;
        EXPECT_EQ(fmLogo->Img_Done->isVisible(), tick >= 20) << tick;
        ASSERT_TRUE(fmLogo->isVisible()) << tick;
    }
    EXPECT_FALSE(fm->LogoDone);
    // The timer runs again before the 31st tick, so the test can see that this tick stops it.
    fmLogo->Timer_Work->start();
    fmLogo->Timer_WorkTimer();
    EXPECT_FALSE(fmLogo->isVisible());
    EXPECT_TRUE(fm->LogoDone);
    EXPECT_FALSE(fmLogo->Timer_Work->isActive());
    EXPECT_EQ(fmLogo->Ind_Load->Progress(), 99); // never 100
}

TEST_F(LogoTest, TheFirstShowWaitsForTheSplashWhileTheProgramWorksOnAndLaterShowsDoNot)
{
    // The listener starts by itself when the window is created.
    port = freePort();
    // With ServerAutoStart=1 the listener is already up before the splash shows.
    folder.writeIni("[ServerParams]\r\nServerPort=" + QByteArray::number(port) + "\r\nServerAutoStart=1\r\n");
    createProgramForms(false, /*keepTimer=*/true);
    ASSERT_TRUE(fm->Server.Active());
    // The defaults are the opposite of what is expected, so a timer that never fired fails every
    // check.
    struct Seen {
        bool splashVisible = false;
        bool logoDone = true;
        QString label = u"not seen"_s;
        int slotCount = 0;
        int entries = 0;
    } early, late;
    std::unique_ptr<TestClient> client;
    // These timers fire inside the splash's modal loop: at 300 ms a client connects, and at 2800
    // ms the splash is still up. At 100 ms a tick, the 31 ticks close it after about 3.1 s, hence
    // the 3000 ms bound.
    QTimer::singleShot(300ms, fm.get(), [&] {
        early = {fmLogo->isVisible(), fm->LogoDone, fm->Lbl1->text(), fm->lbClients->count(), entries()};
        client = TestClient::Connect(port, "127.0.0.5");
    });
    QTimer::singleShot(2800ms, fm.get(), [&] {
        late = {fmLogo->isVisible(), fm->LogoDone, fm->Lbl1->text(), fm->lbClients->count(), entries()};
    });
    QElapsedTimer clock;
    clock.start();
    fm->show(); // returns when the splash has closed
    const qint64 shownAfter = clock.elapsed();

    EXPECT_TRUE(early.splashVisible);
    EXPECT_FALSE(early.logoDone);
    EXPECT_NE(early.label, u"Clients network:"_s); // the language is applied after the splash
    EXPECT_EQ(early.slotCount, 16);                // the work timer ticks during the splash
    EXPECT_TRUE(late.splashVisible);
    EXPECT_EQ(late.entries, 1); // and the listener accepts
    EXPECT_GE(shownAfter, 3000);
    EXPECT_TRUE(fm->LogoDone);
    EXPECT_FALSE(fmLogo->isVisible());
    EXPECT_EQ(fmLogo->WorkTicks, 31);
    EXPECT_EQ(fm->Lbl1->text(), u"Clients network:"_s);

    // Back from the tray: no splash.
    fm->Sb_MinClick();
    fm->TrayIconDblClick();
    EXPECT_FALSE(fmLogo->isVisible());
    EXPECT_EQ(fmLogo->WorkTicks, 31);
}

TEST_F(LogoTest, OnlyALeftPressOnTheProductPictureDragsTheSplash)
{
    createProgramForms(false);
    fmLogo->show();
    fmLogo->Timer_Work->stop();
    const QPoint home = fmLogo->pos();

    // Left drags on the load picture, the gauge and the done picture, and a right drag on the
    // product picture, must all leave the splash where it was.
    drag(fmLogo->Img_Load, {3, 3}, {40, 25});
    drag(fmLogo->Ind_Load, {60, 7}, {40, 25});
    drag(fmLogo->Img_Done, {3, 3}, {40, 25});
    drag(fmLogo->Img_Logo, {100, 100}, {40, 25}, Qt::RightButton);
    EXPECT_EQ(fmLogo->pos(), home);

    // A left press on the product picture away from the pictures and gauge laid over it moves the
    // splash by exactly the drag offset.
    drag(fmLogo->Img_Logo, {100, 200}, {40, 25});
    EXPECT_EQ(fmLogo->pos(), home + QPoint(40, 25));
}

} // namespace
