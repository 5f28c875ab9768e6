/*
 * Holds the server window's interface texts in English and Russian and writes them into the main
 * window's controls and tray menu. ApplyLanguage reads the language index kept by the splash form,
 * fills the Txt_ fields through SetEnglish or SetRussian, and then WriteReceivers copies them into
 * captions, tool tips and status tips. Both fmLogo and fmMain are dereferenced without a check, so
 * both must exist before the first call. The fields persist between calls, so an unknown index
 * writes whatever texts were set last.
 */
#include "Help.h"

#include "Logo.h"
#include "SvrMainForm.h"

#include "popupmenu.h"

#include <QLabel>

TfmHelp* fmHelp = nullptr;

namespace {

// A plain label sizes itself to its caption, keeping its place and height.
void setLabelCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    // Only the width follows the new text; the label's position and its set height stay as they
    // were.
    label->resize(label->sizeHint().width(), label->height());
}

// A tray menu item shows one string in three places: its caption, its hover hint and its status
// line.
void setCaptionAndHint(QAction* item, const QString& text)
{
    item->setText(text);
    item->setToolTip(text);
    item->setStatusTip(text);
}

} // namespace

void TfmHelp::ApplyLanguage()
{
    // Read from the splash form, which loads the index from the settings when it is constructed;
    // fmLogo must already exist here.
    const int index = fmLogo->LangIndex;
    // Two separate tests: any other index leaves the texts as they were.
    if (index == 0)
        SetEnglish();
    if (index == 1)
        SetRussian();
    // Runs even when neither language matched. On a first call with an unknown index, every
    // receiver gets an empty string.
    WriteReceivers();
}

// Some pairs share a text here, such as the hint and the caption of the hint check box, while the
// Russian set gives them different texts.
void TfmHelp::SetEnglish()
{
    Txt_LanguageName = QStringLiteral("English");
    Txt_Interface = QStringLiteral("Interface");
    Txt_ClientsNetwork = QStringLiteral("Clients network:");
    Txt_PortNumber = QStringLiteral("Port number:");
    Txt_ClientName = QStringLiteral("Client name:");
    Txt_DisplayType = QStringLiteral("Display type:");
    Txt_Server = QStringLiteral("Server");
    Txt_Settings = QStringLiteral("Settings");
    Txt_HelpHint = QStringLiteral("See help file");
    Txt_WebsiteHint = QStringLiteral("Go to our website");
    Txt_TrayHint = QStringLiteral("Minimize to tray");
    Txt_ExitHint = QStringLiteral("Exit the program");
    Txt_ProgramPageHint = QStringLiteral("Visit the program page");
    Txt_ServerStart = QStringLiteral("Server: Start");
    Txt_ServerStop = QStringLiteral("Server: Stop");
    Txt_HintShowHint = QStringLiteral("Show hints");
    Txt_HintShow = QStringLiteral("Show hints");
    Txt_AutoRunHint = QStringLiteral("Autorun program at the start of Windows");
    Txt_AutoRun = QStringLiteral("Autorun");
    Txt_MinFormShowHint = QStringLiteral("Auto minimization program at the start");
    Txt_MinFormShow = QStringLiteral("Auto minimization");
    Txt_LogOKHint = QStringLiteral("Write the log file when changes occur");
    Txt_LogOK = QStringLiteral("Write the log file if changes only");
}

void TfmHelp::SetRussian()
{
    Txt_LanguageName = QStringLiteral("Русский");
    Txt_Interface = QStringLiteral("Интерфейс");
    Txt_ClientsNetwork = QStringLiteral("Сетевые клиенты:");
    Txt_PortNumber = QStringLiteral("Номер порта:");
    Txt_ClientName = QStringLiteral("Имя клиента:");
    Txt_DisplayType = QStringLiteral("Тип дисплея:");
    Txt_Server = QStringLiteral("Сервер");
    Txt_Settings = QStringLiteral("Настройки");
    Txt_HelpHint = QStringLiteral("Показать файл помощи");
    Txt_WebsiteHint = QStringLiteral("Перейти на наш сайт");
    Txt_TrayHint = QStringLiteral("Свернуть программу в Tray");
    Txt_ExitHint = QStringLiteral("Выйти из программы");
    Txt_ProgramPageHint = QStringLiteral("Посетить страницу программы");
    Txt_ServerStart = QStringLiteral("Сервер: Старт");
    Txt_ServerStop = QStringLiteral("Сервер: Стоп");
    Txt_HintShowHint = QStringLiteral("Показывать всплывающие подсказки");
    Txt_HintShow = QStringLiteral("Показывать подсказки");
    Txt_AutoRunHint = QStringLiteral("Автозапуск программы при старте Windows");
    Txt_AutoRun = QStringLiteral("Автозапуск");
    Txt_MinFormShowHint = QStringLiteral("Авто минимизация программы при запуске");
    Txt_MinFormShow = QStringLiteral("Минимизация");
    Txt_LogOKHint = QStringLiteral("Писать лог-файл только при наличии изменений");
    Txt_LogOK = QStringLiteral("Писать лог-файл только при изменениях");
}

// Touches only the main window's controls; each one named here must already have been created on
// fmMain.
void TfmHelp::WriteReceivers() const
{
    TfmMain& fm = *fmMain;
    fm.Edit_Lang->setText(Txt_LanguageName);
    // This is the only label that gets its colon added here; the other label texts carry their own
    // colon.
    setLabelCaption(fm.Lbl_Lang, Txt_Interface + QStringLiteral(":"));
    setLabelCaption(fm.Lbl1, Txt_ClientsNetwork);
    setLabelCaption(fm.Lbl2, Txt_PortNumber);
    setLabelCaption(fm.Lbl3, Txt_ClientName);
    setLabelCaption(fm.Lbl4, Txt_DisplayType);
    // Title labels take the new text without being resized, unlike the labels above.
    fm.Lbl_Title_1->setText(Txt_Server);
    fm.Lbl_Title_2->setText(Txt_Settings);

    fm.Sb_Help->setToolTip(Txt_HelpHint);
    fm.Sb_Internet->setToolTip(Txt_WebsiteHint);
    fm.Sb_Min->setToolTip(Txt_TrayHint);
    fm.Sb_Close->setToolTip(Txt_ExitHint);

    // The website and exit hints are reused as tray captions, so any change to them also changes
    // the menu.
    setCaptionAndHint(fm.TrayMenu_1, Txt_ServerStart);
    setCaptionAndHint(fm.TrayMenu_2, Txt_ServerStop);
    setCaptionAndHint(fm.TrayMenu_3, Txt_WebsiteHint);
    setCaptionAndHint(fm.TrayMenu_4, Txt_ProgramPageHint);
    setCaptionAndHint(fm.TrayMenu_5, Txt_ExitHint);

    // The label and its check box get the same hint, so hovering over either one shows it.
    setLabelCaption(fm.Lbl_HintShow, Txt_HintShow);
    fm.Lbl_HintShow->setToolTip(Txt_HintShowHint);
    fm.Cb_HintShow->setToolTip(Txt_HintShowHint);
    setLabelCaption(fm.Lbl_AutoRun, Txt_AutoRun);
    fm.Lbl_AutoRun->setToolTip(Txt_AutoRunHint);
    fm.Cb_AutoRun->setToolTip(Txt_AutoRunHint);
    setLabelCaption(fm.Lbl_MinFormShow, Txt_MinFormShow);
    fm.Lbl_MinFormShow->setToolTip(Txt_MinFormShowHint);
    fm.Cb_MinFormShow->setToolTip(Txt_MinFormShowHint);
    setLabelCaption(fm.Lbl_LogOK, Txt_LogOK);
    fm.Lbl_LogOK->setToolTip(Txt_LogOKHint);
    fm.Cb_LogOK->setToolTip(Txt_LogOKHint);
}
