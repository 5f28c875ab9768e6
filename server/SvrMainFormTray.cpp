// The main window's way to the tray and back, its tray menu, the option switches, the
// language arrows and what it hands to the desktop (help files and web pages).
#include "Help.h"
#include "Logo.h"
#include "ServerLog.h"
#include "ShellTargets.h"
#include "SvrMainForm.h"
#include "TrayMenu.h"

#include "application.h"
#include "autostart.h"
#include "controls.h"
#include "exception.h"
#include "popupmenu.h"
#include "shell.h"

#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace {

template <class Sender, class Signal>
void bindClick(Sender* sender, Signal signal, TfmMain* window, void (TfmMain::*handler)())
{
    QObject::connect(sender, signal, window,
                     [window, handler] { Application::Guarded([&] { (window->*handler)(); }); });
}

TMenuItem* trayItem(TTrayMenu* menu, const QString& glyph, TfmMain* window, void (TfmMain::*handler)())
{
    auto* item = new TMenuItem(QString(), menu);
    item->setIcon(QIcon(QPixmap(glyph)));
    item->OnClick = [window, handler](QObject*) { (window->*handler)(); };
    menu->addAction(item);
    return item;
}

// What the desktop could not be asked to show goes to the log: without an opener (no
// xdg-utils, no desktop session) a click would otherwise do nothing anyone can see.
void logNotOpened(TfmMain* window, const QString& target)
{
    window->AddLog(LogTime() + QStringLiteral(" Cannot open \"") + target + QStringLiteral("\""));
}

void openWebPage(TfmMain* window, const QString& address)
{
    if (!Shell::OpenUrl(address))
        logNotOpened(window, address);
}

void openHelpFile(TfmMain* window, const QString& fileName)
{
    if (!Shell::OpenDocument(fileName))
        logNotOpened(window, Shell::DocumentPath(fileName));
}

} // namespace

// ---- Controls ----------------------------------------------------------------------------

void TfmMain::BindCaptionButtons()
{
    bindClick(Sb_Help, &TListImage::clicked, this, &TfmMain::Sb_HelpClick);
    bindClick(Sb_Internet, &TListImage::clicked, this, &TfmMain::Sb_InternetClick);
    bindClick(Sb_Min, &TListImage::clicked, this, &TfmMain::Sb_MinClick);
    bindClick(Sb_Close, &TListImage::clicked, this, &TfmMain::Sb_CloseClick);
}

void TfmMain::BindSettingsControls()
{
    bindClick(Sb_Lang_Up, &TListImage::clicked, this, &TfmMain::Sb_Lang_UpClick);
    bindClick(Sb_Lang_Down, &TListImage::clicked, this, &TfmMain::Sb_Lang_DownClick);
    const struct {
        TListImage* check;
        TTextLabel* label;
        void (TfmMain::*handler)();
    } options[] = {
        {Cb_MinFormShow, Lbl_MinFormShow, &TfmMain::Cb_MinFormShowClick},
        {Cb_AutoRun, Lbl_AutoRun, &TfmMain::Cb_AutoRunClick},
        {Cb_HintShow, Lbl_HintShow, &TfmMain::Cb_HintShowClick},
        {Cb_LogOK, Lbl_LogOK, &TfmMain::Cb_LogOKClick},
    };
    for (const auto& option : options) {
        bindClick(option.check, &TListImage::clicked, this, option.handler);
        bindClick(option.label, &TTextLabel::clicked, this, option.handler);
    }
}

void TfmMain::CreateTray()
{
    Menu_Tray = new TTrayMenu(this);
    TrayMenu_1 = trayItem(Menu_Tray, QStringLiteral(":/tray/start.png"), this, &TfmMain::TrayMenu_1Click);
    TrayMenu_2 = trayItem(Menu_Tray, QStringLiteral(":/tray/stop.png"), this, &TfmMain::TrayMenu_2Click);
    TrayMenu_3 = trayItem(Menu_Tray, QStringLiteral(":/tray/home.png"), this, &TfmMain::TrayMenu_3Click);
    TrayMenu_4 = trayItem(Menu_Tray, QStringLiteral(":/tray/page.png"), this, &TfmMain::TrayMenu_4Click);
    TrayMenu_5 = trayItem(Menu_Tray, QStringLiteral(":/tray/exit.png"), this, &TfmMain::TrayMenu_5Click);

    TrayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/tray/tray.png")), this);
    TrayIcon->setToolTip(QStringLiteral("Plakatix"));
    TrayIcon->setContextMenu(Menu_Tray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            Application::Guarded([this] { TrayIconDblClick(); });
    });
}

// ---- The two window states -----------------------------------------------------------------

void TfmMain::Sb_MinClick()
{
    // Where no notification area runs, an icon would never show and a hidden window could
    // not be brought back: the window is minimised to the task bar instead, and stays in the
    // window list. Where no window manager runs either, nothing would take it off the screen
    // or give it back: it stays as it is, in use.
    if (!TrayAvailable()) {
        if (WindowManagerRuns())
            showMinimized();
        return;
    }
    TrayIcon->show();
    // A hidden window has no task-bar entry.
    hide();
}

void TfmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isVisible())
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (windowState() & Qt::WindowMinimized) {
        unmappedWhileMinimised_ = false;
        if (QWindow* window = windowHandle())
            window->installEventFilter(this);
        return;
    }
    // Restored from the task bar: back at the top centre, as after every show.
    if (change->oldState() & Qt::WindowMinimized)
        Application::Guarded([this] { FormShow(); });
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The library learns of a restore from the window manager's note on the window, which it
    // reads when it gets round to it: a restore that follows the minimise closely leaves the
    // note saying "shown" both times, and the window on the screen stays minimised for the
    // library (never hovered, never placed again). Being mapped again after having been
    // taken off the screen is the restore, whatever the note said.
    QWindow* window = windowHandle();
    if (watched == window && event->type() == QEvent::Expose && (windowState() & Qt::WindowMinimized)) {
        if (!window->isExposed())
            unmappedWhileMinimised_ = true;
        else if (unmappedWhileMinimised_) {
            unmappedWhileMinimised_ = false;
            setWindowState(windowState() & ~Qt::WindowMinimized);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfmMain::TrayIconDblClick()
{
    show(); // runs the show sequence again
    TrayIcon->hide();
}

void TfmMain::Sb_CloseClick() { close(); }

void TfmMain::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

// ---- Tray menu -----------------------------------------------------------------------------

void TfmMain::TrayMenu_1Click() { StartServer(); }
void TfmMain::TrayMenu_2Click() { btStopClick(); }
void TfmMain::TrayMenu_3Click() { OpenHomePage(); }
void TfmMain::TrayMenu_4Click() { OpenProgramPage(); }
void TfmMain::TrayMenu_5Click() { close(); }

// ---- Shell actions -------------------------------------------------------------------------

// Each chooses by the language with two separate tests: any other index opens nothing.
void TfmMain::OpenHomePage()
{
    if (fmLogo->LangIndex == 0)
        openWebPage(this, ShellTargets::HomePageEnglish);
    if (fmLogo->LangIndex == 1)
        openWebPage(this, ShellTargets::HomePageRussian);
}

void TfmMain::OpenProgramPage()
{
    if (fmLogo->LangIndex == 0)
        openWebPage(this, ShellTargets::ProgramPageEnglish);
    if (fmLogo->LangIndex == 1)
        openWebPage(this, ShellTargets::ProgramPageRussian);
}

void TfmMain::Sb_InternetClick() { OpenHomePage(); }

void TfmMain::Sb_HelpClick()
{
    if (fmLogo->LangIndex == 0)
        openHelpFile(this, ShellTargets::HelpFileEnglish);
    if (fmLogo->LangIndex == 1)
        openHelpFile(this, ShellTargets::HelpFileRussian);
}

// ---- Option switches -----------------------------------------------------------------------

void TfmMain::Cb_HintShowClick()
{
    HintShow = !HintShow;
    ApplicationHints::setShowHint(HintShow);
    UpdateOptionImages();
}

void TfmMain::Cb_MinFormShowClick()
{
    MinFormShow = !MinFormShow;
    UpdateOptionImages();
}

void TfmMain::Cb_LogOKClick()
{
    LogOK = !LogOK;
    UpdateOptionImages();
}

void TfmMain::Cb_AutoRunClick()
{
    AutoRun = !AutoRun;
    // The per-user run-at-log-on place always exists where the switch comes from, so its
    // folder is made when missing; a write that still fails is a failed write.
    const QString name = Application::Title();
    if (AutoRun) {
        try {
            Autostart::CreateFolder(AutostartScope::User);
        } catch (...) {
        }
        try {
            Autostart::WriteEntry(AutostartScope::User, name, Application::ExeName());
        } catch (const std::exception&) {
            throw Exception(QStringLiteral("Failed to set data for '%1'").arg(name));
        }
    } else {
        try {
            Autostart::RemoveEntry(AutostartScope::User, name);
        } catch (...) {
        }
    }
    UpdateOptionImages();
}

void TfmMain::UpdateOptionImages()
{
    Cb_HintShow->setListIndex(HintShow ? CheckImageOn : CheckImageOff);
    Cb_AutoRun->setListIndex(AutoRun ? CheckImageOn : CheckImageOff);
    Cb_MinFormShow->setListIndex(MinFormShow ? CheckImageOn : CheckImageOff);
    Cb_LogOK->setListIndex(LogOK ? CheckImageOn : CheckImageOff);
}

// ---- Language arrows -----------------------------------------------------------------------

void TfmMain::SwitchLanguage()
{
    fmLogo->LangIndex = fmLogo->LangIndex == 0 ? 1 : 0;
    fmHelp->ApplyLanguage();
    fmLogo->SaveLanguage();
}

void TfmMain::Sb_Lang_UpClick() { SwitchLanguage(); }
void TfmMain::Sb_Lang_DownClick() { SwitchLanguage(); }
