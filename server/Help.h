#pragma once
// The holder of the interface texts of the server's main window and tray menu, in English or
// Russian as the splash window's language index says.
#include "form.h"

#include <QString>

class TfmHelp : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;

    // Sets the text fields for the current language (an unknown index sets none) and writes
    // them into the captions, hints and edit text of the main window and the tray menu.
    void ApplyLanguage();

    QString Txt_LanguageName;
    QString Txt_Interface;
    QString Txt_ClientsNetwork;
    QString Txt_PortNumber;
    QString Txt_ClientName;
    QString Txt_DisplayType;
    QString Txt_Server;
    QString Txt_Settings;
    QString Txt_HelpHint;
    QString Txt_WebsiteHint;
    QString Txt_TrayHint;
    QString Txt_ExitHint;
    QString Txt_ProgramPageHint;
    QString Txt_ServerStart;
    QString Txt_ServerStop;
    QString Txt_HintShowHint;
    QString Txt_HintShow;
    QString Txt_AutoRunHint;
    QString Txt_AutoRun;
    QString Txt_MinFormShowHint;
    QString Txt_MinFormShow;
    QString Txt_LogOKHint;
    QString Txt_LogOK;

private:
    void SetEnglish();
    void SetRussian();
    void WriteReceivers() const;
};

extern TfmHelp* fmHelp;
