// The main window's way to the tray and back, the tray menu, the option switches, the
// run-at-log-on entry, the language arrows and the help files and web pages.
#include "Help.h"
#include "Logo.h"
#include "ShellTargets.h"
#include "TrayMenu.h"
#include "application.h"
#include "autostart.h"
#include "desktop.h"
#include "memo.h"
#include "popupmenu.h"
#include "settingsstore.h"
#include "shell.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

using namespace std::chrono_literals;

// A left click as the operator makes it, press and release inside the control.
void click(QWidget* widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

class TrayTest : public MainFormTest {
protected:
    void SetUp() override
    {
        Shell::setOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        createProgramForms();
        QObject::connect(fm.get(), &TfmMain::Closed, fm.get(), [this] { ++closed; });
    }
    void TearDown() override
    {
        MainFormTest::TearDown();
        Shell::setOpener({});
    }

    bool inTray() const { return fm->isHidden() && fm->TrayIcon->isVisible(); }
    bool shown() const { return fm->isVisible() && !fm->TrayIcon->isVisible(); }
    QString autostartEntry() const { return Autostart::EntryPath(AutostartScope::User, u"Plakatix"_s); }

    QList<QUrl> opened;
    int closed = 0;
};

TEST_F(TrayTest, TheWindowGoesToTheTrayAndBackAndItsShowSequenceRunsAgain)
{
    fm->show();
    ASSERT_TRUE(shown());
    click(fm->Sb_Min);
    ASSERT_TRUE(inTray());

    // While in the tray: the language changes and the listener starts from the tray menu.
    fmLogo->LangIndex = 1;
    start();
    fm->TrayIconDblClick();
    EXPECT_TRUE(shown());
    EXPECT_EQ(fm->Lbl1->text(), u"Сетевые клиенты:"_s);
    EXPECT_EQ(fm->Indicator_Start->toolTip(), u"Сервер: Старт"_s);
    EXPECT_EQ(fm->Indicator_Start->BrushColor(), QColor(255, 0, 0));

    // The start-minimised rule of the work timer goes the same way.
    fm->Sb_MinClick();
    EXPECT_TRUE(inTray());
    EXPECT_EQ(closed, 0);
}

// The icon is activated with a reason: only a double click brings the window back.
TEST_F(TrayTest, OnlyADoubleClickOnTheTrayIconBringsTheWindowBack)
{
    fm->show();
    fm->Sb_MinClick();
    ASSERT_TRUE(inTray());
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
        emit fm->TrayIcon->activated(reason);
        EXPECT_TRUE(inTray()) << reason;
    }
    emit fm->TrayIcon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(shown());
}

// Without a notification area an icon could bring nothing back: the window is minimised to
// the task bar instead, and its restoring runs the show sequence, which puts it back at the
// top centre. A notification area that comes later is used from then on.
TEST_F(TrayTest, WithoutANotificationAreaTheWindowIsMinimisedToTheTaskBar)
{
    bool trayAvailable = false;
    fm->TrayAvailable = [&] { return trayAvailable; };
    Desktop::setWidthForTests(1280);
    fm->show();
    fm->move(500, 300); // dragged away
    fmLogo->LangIndex = 1;
    click(fm->Sb_Min);
    EXPECT_TRUE(fm->isMinimized());
    EXPECT_TRUE(fm->isVisible()); // still in the window list
    EXPECT_FALSE(fm->TrayIcon->isVisible());

    fm->showNormal(); // the user restores it from the task bar
    EXPECT_FALSE(fm->isMinimized());
    EXPECT_EQ(fm->pos(), QPoint(236, 10));
    EXPECT_EQ(fm->Lbl1->text(), u"Сетевые клиенты:"_s);

    trayAvailable = true;
    fm->Sb_MinClick();
    EXPECT_TRUE(inTray());
    Desktop::setWidthForTests(0);
}

// Where no window manager runs either, nothing would take a minimised window off the screen
// or bring it back: the button leaves the window as it is, in use, its buttons lighting
// under the cursor.
TEST_F(TrayTest, WithoutAWindowManagerTheMinimiseButtonLeavesTheWindowInUse)
{
    fm->TrayAvailable = [] { return false; };
    fm->WindowManagerRuns = [] { return false; };
    fm->show();
    click(fm->Sb_Min);
    EXPECT_FALSE(fm->isMinimized());
    EXPECT_EQ(fm->windowState(), Qt::WindowNoState);
    EXPECT_TRUE(fm->isVisible());
    EXPECT_FALSE(fm->TrayIcon->isVisible());
    const QPoint over = fm->Sb_Min->mapToGlobal(QPoint(5, 5));
    fm->CursorPos = [over] { return over; };
    fm->Timer_WorkTimer();
    EXPECT_TRUE(fm->OverMin);
    EXPECT_EQ(fm->Sb_Min->ListIndex(), 4);
}

TEST_F(TrayTest, TheWorkTimerAndTheListenerGoOnWhileTheWindowIsInTheTray)
{
    destroy();
    createProgramForms(true, /*keepTimer=*/true);
    fm->show();
    fm->Sb_MinClick();
    start();
    auto client = registered("127.0.0.2", u"Client 3"_s);
    EXPECT_TRUE(waitUntil([&] { return checkedSlots() == QStringList{u"Client 3"_s}; }));
    EXPECT_TRUE(inTray());
}

TEST_F(TrayTest, CloseButtonAndExitItemEndTheProgramInEitherState)
{
    fm->show();
    click(fm->Sb_Close);
    EXPECT_EQ(closed, 1);

    fm->show();
    fm->Sb_MinClick();
    fm->TrayMenu_5->trigger();
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(fm->isHidden());
}

TEST_F(TrayTest, TrayIconAndItsMenu)
{
    EXPECT_FALSE(fm->TrayIcon->isVisible());
    EXPECT_EQ(fm->TrayIcon->toolTip(), u"Plakatix"_s);
    EXPECT_EQ(fm->TrayIcon->contextMenu(), fm->Menu_Tray);
    EXPECT_EQ(fm->TrayIcon->icon().availableSizes(), QList<QSize>{QSize(32, 32)});
    const QList<QAction*> items{fm->TrayMenu_1, fm->TrayMenu_2, fm->TrayMenu_3, fm->TrayMenu_4, fm->TrayMenu_5};
    EXPECT_EQ(fm->Menu_Tray->actions(), items);
    for (QAction* item : items)
        EXPECT_EQ(item->icon().availableSizes(), QList<QSize>{QSize(11, 11)}) << item->text().toStdString();
}

TEST_F(TrayTest, TheMenuDrawsItsCaptionStripBesideItsItems)
{
    fmHelp->ApplyLanguage();
    fm->Menu_Tray->ensurePolished();
    fm->Menu_Tray->adjustSize();
    const QSize size = fm->Menu_Tray->sizeHint();
    ASSERT_GT(size.height(), 5 * 11);
    fm->Menu_Tray->resize(size);
    QImage image(size, QImage::Format_RGB32);
    fm->Menu_Tray->render(&image);

    // Every item lies right of the strip.
    for (QAction* item : fm->Menu_Tray->actions())
        EXPECT_GE(fm->Menu_Tray->actionGeometry(item).left(), TTrayMenu::StripWidth);
    // The gradient runs from $7D3D02 at the caption's end to $FFBE37 at the top, in bands.
    EXPECT_EQ(TTrayMenu::StripColor(0), QColor(0x02, 0x3D, 0x7D));
    EXPECT_EQ(TTrayMenu::StripColor(TTrayMenu::GradientColors - 1), QColor(0x37, 0xBE, 0xFF));
    EXPECT_EQ(QColor(image.pixel(TTrayMenu::StripWidth - 1, size.height() - 1)), TTrayMenu::StripColor(0));
    EXPECT_EQ(QColor(image.pixel(TTrayMenu::StripWidth - 1, 0)), TTrayMenu::StripColor(TTrayMenu::GradientColors - 1));
    // The caption is written in the strip's lower part, in $FFEDD7.
    int captionPixels = 0;
    int captionTop = size.height();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < TTrayMenu::StripWidth; ++x)
            if (QColor(image.pixel(x, y)) == QColor(0xD7, 0xED, 0xFF)) {
                ++captionPixels;
                captionTop = std::min(captionTop, y);
            }
    EXPECT_GT(captionPixels, 20);
    EXPECT_GT(captionTop, size.height() - 80); // "Plakatix" in 13 pixel Verdana is shorter than that
}

TEST_F(TrayTest, TheMenuStartsAndStopsTheListenerAsTheButtonsDo)
{
    fmHelp->ApplyLanguage();
    fm->edPort->setText(u"0"_s);
    fm->TrayMenu_1->trigger();
    ASSERT_TRUE(fm->Server.Active());
    port = fm->Server.BoundPort();
    fm->TrayMenu_1->trigger(); // a running listener is not started again
    EXPECT_EQ(logLines().size(), 1);
    EXPECT_EQ(fm->Indicator_Start->toolTip(), u"Server: Start"_s);

    {
        auto client = connect("127.0.0.2");
        fm->TrayMenu_2->trigger(); // refused while a connection is open
        EXPECT_TRUE(fm->Server.Active());
    }
    ASSERT_TRUE(waitUntil([&] { return entries() == 0; }));
    fm->TrayMenu_2->trigger();
    EXPECT_FALSE(fm->Server.Active());
    EXPECT_EQ(logLines().last(), u"Сервер остановлен "_s);
    EXPECT_EQ(fm->Indicator_Start->toolTip(), u"Server: Stop"_s);
    EXPECT_TRUE(folder.errors.isEmpty());
}

TEST_F(TrayTest, HelpFilesAndWebPagesFollowTheLanguageAndAnotherIndexOpensNothing)
{
    const QUrl helpEnglish = QUrl::fromLocalFile(QDir::current().absoluteFilePath(u"Help_e.txt"_s));
    const QUrl helpRussian = QUrl::fromLocalFile(QDir::current().absoluteFilePath(u"Help_r.txt"_s));
    const struct {
        int index;
        QList<QUrl> expected;
    } cases[] = {
        {0,
         {helpEnglish, QUrl(ShellTargets::HomePageEnglish), QUrl(ShellTargets::HomePageEnglish),
          QUrl(ShellTargets::ProgramPageEnglish)}},
        {1,
         {helpRussian, QUrl(ShellTargets::HomePageRussian), QUrl(ShellTargets::HomePageRussian),
          QUrl(ShellTargets::ProgramPageRussian)}},
        {5, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        opened.clear();
        fmLogo->LangIndex = c.index;
        click(fm->Sb_Help);
        click(fm->Sb_Internet);
        fm->TrayMenu_3->trigger();
        fm->TrayMenu_4->trigger();
        EXPECT_EQ(opened, c.expected) << "index " << c.index;
    }
    EXPECT_NE(ShellTargets::HomePageEnglish, ShellTargets::HomePageRussian);
    EXPECT_NE(ShellTargets::ProgramPageEnglish, ShellTargets::ProgramPageRussian);
    EXPECT_NE(ShellTargets::HomePageEnglish, ShellTargets::ProgramPageEnglish);
}

// A click that the desktop cannot hand on leaves a line in the log naming its target: an
// opener that refuses, and the platform's own desktop services where nothing can be found to
// open with (the X display test does the same on a real desktop).
TEST_F(TrayTest, WhatTheDesktopCannotOpenIsNamedInTheLog)
{
    const QString helpFile = QDir::current().absoluteFilePath(u"Help_e.txt"_s);
    const QStringList named{helpFile, ShellTargets::HomePageEnglish, ShellTargets::HomePageEnglish,
                            ShellTargets::ProgramPageEnglish};
    const auto clickAll = [this] {
        click(fm->Sb_Help);
        click(fm->Sb_Internet);
        fm->TrayMenu_3->trigger();
        fm->TrayMenu_4->trigger();
    };
    const auto notOpened = [this] {
        QStringList targets;
        for (const QString& line : logLines()) {
            const qsizetype at = line.indexOf(u" Cannot open \""_s);
            if (at >= 0 && line.endsWith(u'"'))
                targets << line.mid(at + 14, line.size() - at - 15);
        }
        return targets;
    };
    fmLogo->LangIndex = 0;

    // Taken by the desktop: nothing to say.
    clickAll();
    EXPECT_EQ(opened.size(), 4);
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u"; "_s).toStdString();

    Shell::setOpener([this](const QUrl& url) {
        opened << url;
        return false;
    });
    clickAll();
    EXPECT_EQ(notOpened(), named);

    // The desktop services themselves, with no program to open anything on the search path.
    fm->meLog->Clear();
    Shell::setOpener({});
    const QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    const QByteArray defaultBrowser = qgetenv("DEFAULT_BROWSER");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    clickAll();
    qputenv("PATH", path);
    if (!browser.isEmpty())
        qputenv("BROWSER", browser);
    if (!defaultBrowser.isEmpty())
        qputenv("DEFAULT_BROWSER", defaultBrowser);
    EXPECT_EQ(notOpened(), named);
}

TEST_F(TrayTest, OptionSwitchesTurnOnAndOffByTheirImageAndTheirLabel)
{
    fm->show();
    const struct {
        const char* name;
        bool TfmMain::*flag;
        TListImage* TfmMain::*check;
        TTextLabel* TfmMain::*label;
    } options[] = {
        {"HintShow", &TfmMain::HintShow, &TfmMain::Cb_HintShow, &TfmMain::Lbl_HintShow},
        {"MinFormShow", &TfmMain::MinFormShow, &TfmMain::Cb_MinFormShow, &TfmMain::Lbl_MinFormShow},
        {"LogOK", &TfmMain::LogOK, &TfmMain::Cb_LogOK, &TfmMain::Lbl_LogOK},
    };
    for (const auto& o : options) {
        TfmMain& f = *fm;
        const bool before = f.*o.flag;
        EXPECT_EQ((f.*o.check)->ListIndex(), before ? CheckImageOn : CheckImageOff) << o.name;
        click(f.*o.check);
        EXPECT_EQ(f.*o.flag, !before) << o.name;
        EXPECT_EQ((f.*o.check)->ListIndex(), !before ? CheckImageOn : CheckImageOff) << o.name;
        click(f.*o.label);
        EXPECT_EQ(f.*o.flag, before) << o.name;
        EXPECT_EQ((f.*o.check)->ListIndex(), before ? CheckImageOn : CheckImageOff) << o.name;
    }
    // The operator cannot reach LogOK.
    EXPECT_TRUE(fm->Cb_LogOK->isHidden());
    EXPECT_TRUE(fm->Lbl_LogOK->isHidden());
}

TEST_F(TrayTest, HintShowTurnsEveryHintOfTheProgramOnAndOff)
{
    ASSERT_TRUE(fm->HintShow);
    fm->Cb_HintShowClick();
    EXPECT_FALSE(ApplicationHints::ShowHint());
    fm->Cb_HintShowClick();
    EXPECT_TRUE(ApplicationHints::ShowHint());
}

TEST_F(TrayTest, SwitchedOptionsAreStoredOnlyAtTheNormalEnd)
{
    fm->Cb_HintShowClick();
    fm->Cb_MinFormShowClick();
    const TSettingsKey key(ServerSettingsKey, true);
    EXPECT_FALSE(key.ValueExists(u"HintShow"_s));
    EXPECT_FALSE(key.ValueExists(u"MinFormShow"_s));
    destroy();
    EXPECT_EQ(key.ReadInteger(u"HintShow"_s), 0);
    EXPECT_EQ(key.ReadInteger(u"MinFormShow"_s), 1);
    EXPECT_EQ(key.ReadInteger(u"LogOK"_s), 1);
}

TEST_F(TrayTest, RunAtLogOnWritesAnAutostartEntryAndRemovesItAgain)
{
    ASSERT_FALSE(QFileInfo::exists(Autostart::Folder(AutostartScope::User)));
    click(fm->Cb_AutoRun);
    EXPECT_TRUE(fm->AutoRun);
    EXPECT_EQ(fm->Cb_AutoRun->ListIndex(), CheckImageOn);
    // The per-user folder is made when missing; the entry is named after the application.
    QFile entry(autostartEntry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    entry.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nType=Application\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nName=Plakatix\n")) << text.constData();
    EXPECT_EQ(Autostart::ReadEntry(AutostartScope::User, u"Plakatix"_s), Application::ExeName());
    EXPECT_TRUE(text.contains("\nExec=\"" + Application::ExeName().toUtf8() + "\"\n")) << text.constData();

    click(fm->Lbl_AutoRun);
    EXPECT_FALSE(fm->AutoRun);
    EXPECT_EQ(fm->Cb_AutoRun->ListIndex(), CheckImageOff);
    EXPECT_FALSE(QFileInfo::exists(autostartEntry()));

    // Switching on and off again when the entry was removed by someone else says nothing,
    // and the check image shows the option, not the entry.
    fm->Cb_AutoRunClick();
    ASSERT_TRUE(QFile::remove(autostartEntry()));
    EXPECT_EQ(fm->Cb_AutoRun->ListIndex(), CheckImageOn);
    fm->Cb_AutoRunClick();
    EXPECT_TRUE(folder.errors.isEmpty()) << folder.errors.join(u"; "_s).toStdString();

    // Written and removed at once: the settings key knows nothing of it until the end.
    EXPECT_FALSE(TSettingsKey(ServerSettingsKey, true).ValueExists(u"AutoRun"_s));
}

TEST_F(TrayTest, AnAutostartEntryThatCannotBeWrittenReachesTheErrorHandler)
{
    fm->show();
    // A file where the autostart folder should be: the folder can neither be made nor used.
    QFile blocker(Autostart::Folder(AutostartScope::User));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    click(fm->Cb_AutoRun);
    EXPECT_EQ(folder.errors, QStringList{u"Failed to set data for 'Plakatix'"_s});
    EXPECT_TRUE(fm->AutoRun);
    EXPECT_EQ(fm->Cb_AutoRun->ListIndex(), CheckImageOff); // not refreshed by the failed click
    destroy();
    EXPECT_EQ(TSettingsKey(ServerSettingsKey, true).ReadInteger(u"AutoRun"_s), 1);

    // Switching off where there is nothing to remove is silent.
    folder.errors.clear();
    createProgramForms();
    ASSERT_TRUE(fm->AutoRun);
    fm->Cb_AutoRunClick();
    EXPECT_FALSE(fm->AutoRun);
    EXPECT_TRUE(folder.errors.isEmpty());
}

TEST_F(TrayTest, LanguageArrowsToggleApplyAndSaveAtOnce)
{
    fm->show();
    EXPECT_EQ(fm->Indicator_Start->toolTip(), u"Server: Stop"_s);
    const struct {
        TListImage* TfmMain::*arrow;
        int before;
        int after;
        const char* labelAfter;
    } cases[] = {
        {&TfmMain::Sb_Lang_Up, 0, 1, "Сетевые клиенты:"},   {&TfmMain::Sb_Lang_Down, 1, 0, "Clients network:"},
        {&TfmMain::Sb_Lang_Down, 0, 1, "Сетевые клиенты:"}, {&TfmMain::Sb_Lang_Up, 1, 0, "Clients network:"},
        {&TfmMain::Sb_Lang_Up, 5, 0, "Clients network:"},   {&TfmMain::Sb_Lang_Down, -3, 0, "Clients network:"},
    };
    for (const auto& c : cases) {
        fmLogo->LangIndex = c.before;
        click((*fm).*c.arrow);
        EXPECT_EQ(fmLogo->LangIndex, c.after);
        EXPECT_EQ(fm->Lbl1->text(), QString::fromUtf8(c.labelAfter));
        EXPECT_EQ(TSettingsKey(ServerSettingsKey, true).ReadInteger(TfmLogo::LanguageValue), c.after);
    }
    // The indicator keeps its hint until the listener changes or the window is shown again.
    fmLogo->LangIndex = 0;
    click(fm->Sb_Lang_Up);
    EXPECT_EQ(fm->Indicator_Start->toolTip(), u"Server: Stop"_s);
    start();
    EXPECT_EQ(fm->Indicator_Start->toolTip(), u"Сервер: Старт"_s);
}

TEST_F(TrayTest, StartMinimisedSendsTheWindowToTheTrayOnceAtItsFirstActivation)
{
    fm->MinFormShow = true;
    fm->Timer_WorkTimer(); // not shown, not active: the rule waits
    EXPECT_TRUE(fm->FirstActivation);
    fm->show();
    fm->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return fm->isActiveWindow(); }));
    fm->Timer_WorkTimer();
    EXPECT_TRUE(inTray());
    EXPECT_FALSE(fm->FirstActivation);

    // Without the option the rule is used up all the same: switching it on later does nothing.
    destroy();
    createProgramForms();
    fm->MinFormShow = false; // the first window stored it on
    fm->show();
    fm->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return fm->isActiveWindow(); }));
    fm->Timer_WorkTimer();
    EXPECT_FALSE(fm->FirstActivation);
    fm->MinFormShow = true;
    fm->Timer_WorkTimer();
    EXPECT_TRUE(shown()); // at most once in the program's life
}

} // namespace
