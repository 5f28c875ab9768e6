// The main window's way to the tray and back, its tray menu, the option switches, the
// language arrows and what it hands to the desktop (help files and web pages).
#include "Help.h"
#include "Logo.h"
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

namespace {

constexpr TColor PanelColor = 0xA15B12;
constexpr TColor TextColor = 0xBBE1C8;
constexpr TColor Title1Color = 0xB36A36;
constexpr TColor Title2Color = 0xC0C0C0; // clSilver

QFont verdana(int pixelSize, bool bold = false, bool underline = false)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

void setTextColor(QWidget* widget, TColor color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, ColorFromTColor(color));
    pal.setColor(QPalette::Text, ColorFromTColor(color));
    widget->setPalette(pal);
}

template <class Label>
Label* textLabel(QWidget* parent, int left, int top, int width, int height)
{
    auto* label = new Label(parent);
    label->setGeometry(left, top, width, height);
    label->setFont(verdana(11, false, true));
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, TextColor);
    return label;
}

QLabel* titleLabel(QWidget* parent, int left, int top, int width, int height, TColor color)
{
    auto* label = new QLabel(parent);
    label->setGeometry(left, top, width, height);
    label->setFont(verdana(19, true));
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, color);
    return label;
}

TListImage* listImage(QWidget* parent, const TBitmapList& list, int index, int left, int top, int width, int height)
{
    auto* image = new TListImage(parent, &list);
    image->setGeometry(left, top, width, height);
    image->setListIndex(index);
    return image;
}

template <class Sender, class Signal>
void bindClick(Sender* sender, Signal signal, TfmMain* window, void (TfmMain::*handler)())
{
    QObject::connect(sender, signal, window, [window, handler] { Application::Guarded([&] { (window->*handler)(); }); });
}

TMenuItem* trayItem(TTrayMenu* menu, const QString& glyph, TfmMain* window, void (TfmMain::*handler)())
{
    auto* item = new TMenuItem(QString(), menu);
    item->setIcon(QIcon(QPixmap(glyph)));
    item->OnClick = [window, handler](QObject*) { (window->*handler)(); };
    menu->addAction(item);
    return item;
}

} // namespace

// ---- Controls ----------------------------------------------------------------------------

void TfmMain::CreateCaptionButtons()
{
    FillButtonBitmaps(BitmapList_Btn);
    Sb_Help = listImage(this, BitmapList_Btn, 1, 702, 5, 22, 23);
    Sb_Internet = listImage(this, BitmapList_Btn, 3, 726, 5, 22, 23);
    Sb_Min = listImage(this, BitmapList_Btn, 5, 750, 5, 22, 23);
    Sb_Close = listImage(this, BitmapList_Btn, 7, 774, 5, 22, 23);
    for (TListImage* button : {Sb_Help, Sb_Internet, Sb_Min, Sb_Close})
        button->setCursor(Qt::ArrowCursor);
    bindClick(Sb_Help, &TListImage::clicked, this, &TfmMain::Sb_HelpClick);
    bindClick(Sb_Internet, &TListImage::clicked, this, &TfmMain::Sb_InternetClick);
    bindClick(Sb_Min, &TListImage::clicked, this, &TfmMain::Sb_MinClick);
    bindClick(Sb_Close, &TListImage::clicked, this, &TfmMain::Sb_CloseClick);
}

void TfmMain::CreateSettingsControls()
{
    Lbl_Title_1 = titleLabel(this, 15, 60, 89, 25, Title1Color);
    Lbl_Title_2 = titleLabel(this, 22, 420, 127, 25, Title2Color);

    Lbl_Lang = textLabel<QLabel>(this, 42, 474, 68, 13);
    Sb_Lang_Up = listImage(this, BitmapList_Btn, 52, 30, 490, 17, 21);
    Img_Lang_Fon = listImage(this, BitmapList_Btn, 54, 47, 490, 63, 21);
    Edit_Lang = new QLineEdit(this);
    Edit_Lang->setGeometry(52, 494, 53, 14);
    Edit_Lang->setReadOnly(true);
    Edit_Lang->setFrame(false);
    Edit_Lang->setTextMargins(0, 0, 0, 0);
    Edit_Lang->setCursor(Qt::ForbiddenCursor);
    Edit_Lang->setFont(verdana(11));
    QPalette pal = Edit_Lang->palette();
    pal.setColor(QPalette::Base, ColorFromTColor(PanelColor));
    pal.setColor(QPalette::Text, ColorFromTColor(TextColor));
    Edit_Lang->setPalette(pal);
    Sb_Lang_Down = listImage(this, BitmapList_Btn, 50, 110, 490, 17, 21);
    bindClick(Sb_Lang_Up, &TListImage::clicked, this, &TfmMain::Sb_Lang_UpClick);
    bindClick(Sb_Lang_Down, &TListImage::clicked, this, &TfmMain::Sb_Lang_DownClick);

    const struct {
        TListImage*& check;
        TTextLabel*& label;
        int left, top, labelWidth;
        void (TfmMain::*handler)();
    } options[] = {
        {Cb_MinFormShow, Lbl_MinFormShow, 250, 470, 79, &TfmMain::Cb_MinFormShowClick},
        {Cb_AutoRun, Lbl_AutoRun, 250, 500, 67, &TfmMain::Cb_AutoRunClick},
        {Cb_HintShow, Lbl_HintShow, 422, 470, 63, &TfmMain::Cb_HintShowClick},
        {Cb_LogOK, Lbl_LogOK, 422, 500, 64, &TfmMain::Cb_LogOKClick},
    };
    for (const auto& option : options) {
        option.check = listImage(this, BitmapList_Btn, CheckImageOff, option.left, option.top, 23, 23);
        option.label = textLabel<TTextLabel>(this, option.left + 26, option.top + 4, option.labelWidth, 13);
        bindClick(option.check, &TListImage::clicked, this, option.handler);
        bindClick(option.label, &TTextLabel::clicked, this, option.handler);
    }
    // The operator cannot change this option.
    Cb_LogOK->hide();
    Lbl_LogOK->hide();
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
    TrayIcon->show();
    // A hidden window has no task-bar entry.
    hide();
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
void TfmMain::OpenHomePage() const
{
    if (fmLogo->LangIndex == 0)
        Shell::OpenUrl(ShellTargets::HomePageEnglish);
    if (fmLogo->LangIndex == 1)
        Shell::OpenUrl(ShellTargets::HomePageRussian);
}

void TfmMain::OpenProgramPage() const
{
    if (fmLogo->LangIndex == 0)
        Shell::OpenUrl(ShellTargets::ProgramPageEnglish);
    if (fmLogo->LangIndex == 1)
        Shell::OpenUrl(ShellTargets::ProgramPageRussian);
}

void TfmMain::Sb_InternetClick() { OpenHomePage(); }

void TfmMain::Sb_HelpClick()
{
    if (fmLogo->LangIndex == 0)
        Shell::OpenDocument(ShellTargets::HelpFileEnglish);
    if (fmLogo->LangIndex == 1)
        Shell::OpenDocument(ShellTargets::HelpFileRussian);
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
