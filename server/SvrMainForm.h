#pragma once
// The server's main window: listener, client slots, display types and the operator's
// actions on the connected display clients.
#include "ButtonBitmaps.h"
#include "ClientConnections.h"
#include "ClientDisplayStore.h"
#include "ClientList.h"
#include "ServerArtwork.h"
#include "ServerControls.h"
#include "ServerLog.h"
#include "desktop.h"
#include "tcpserver.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QSystemTrayIcon;
class TMemo;
class TMenuItem;
class TTrayMenu;

// Every open connection, in the order in which they were accepted. Created by the main
// window's creation and released by its destruction; connection threads hold it as well,
// so a thread that outlives the shutdown wait never finds it freed.
extern std::shared_ptr<TClientList> ClientList;

// The per-user settings key of the window options.
extern const QString ServerSettingsKey;

// The borderless, shaped main window draws its own caption strip. Its work timer
// refreshes the client slots, swaps the hover images of the image buttons by polling the
// cursor, and shows the per-client controls only while a slot is selected.
class TfmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultPort = 5678;
    static constexpr int WindowWidth = 808;
    static constexpr int WindowHeight = 608;
    static constexpr int TerminateWaitTime = 2000; // ms the shutdown waits for connection threads

    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // The display type stored for a client name; safe on any thread.
    static int LoadClientDisplayType(const QString& name) { return ::LoadClientDisplayType(name); }
    static void SaveClientDisplayType(const QString& name, int value) { ::SaveClientDisplayType(name, value); }

    // Appends one line to the log; callable from any thread, never waits for the main thread.
    void AddLog(const QString& line);

    void StartServer();
    void btStartClick();
    void btStopClick();

    void RefreshClients();
    void btKickClick();
    void btKickAllClick();
    void btRefreshClick();
    void btSendClick();

    void SelectDisplayType(int displayType);
    void lbClientsClick();
    void lbClientsClickCheck();
    void laLeft1Click();
    void laRight1Click();
    void btSetupClick();
    void btPlayClick();

    void Timer_WorkTimer();
    void FormShow();
    void ShowCaptionButtons();

    // Whether the cursor at `cursor` (screen pixels) hovers the control: strictly inside a
    // w x h rectangle at the control's place in the window, so that its leftmost column and
    // top row do not count while its rightmost column and bottom row do. Never while the
    // window is hidden.
    bool Hovered(const QWidget* control, int w, int h, QPoint cursor) const;

    // The tray, the option switches, the language arrows and the shell actions.
    void Sb_MinClick();
    void TrayIconDblClick();
    void TrayMenu_1Click();
    void TrayMenu_2Click();
    void TrayMenu_3Click();
    void TrayMenu_4Click();
    void TrayMenu_5Click();
    void Sb_CloseClick();
    void Sb_InternetClick();
    void Sb_HelpClick();
    void Cb_HintShowClick();
    void Cb_AutoRunClick();
    void Cb_MinFormShowClick();
    void Cb_LogOKClick();
    void UpdateOptionImages();
    void Sb_Lang_UpClick();
    void Sb_Lang_DownClick();

    // The listener.
    TcpServer Server;

    // Window options kept in the settings key.
    bool MinFormShow = false;
    bool AutoRun = false;
    bool HintShow = false;
    bool LogOK = false;

    // The cursor over an image button at the last tick.
    bool OverInternet = false;
    bool OverHelp = false;
    bool OverMin = false;
    bool OverClose = false;
    bool OverLangUp = false;
    bool OverLangDown = false;
    bool FirstActivation = true;
    bool LogoDone = false;
    bool Refreshing = false;

    // Where the cursor is, in screen pixels; tests put their own in place.
    std::function<QPoint()> CursorPos;
    // Whether the desktop has a notification area right now; tests put their own in place.
    std::function<bool()> TrayAvailable;
    // Whether a window manager runs, which can take a minimised window off the screen and
    // bring it back; tests put their own in place.
    std::function<bool()> WindowManagerRuns = [] { return Desktop::WindowManagerRuns(); };

    // Bitmap lists the image controls draw from.
    const TBitmapList& BitmapList_Btn;
    const TBitmapList& BitmapList_Display;

    // Controls.
    TTitleLabel* Label_Title_Name_Shadow = nullptr;
    TTitleLabel* Label_Title_Name = nullptr;
    TListImage* Sb_Help = nullptr;
    TListImage* Sb_Internet = nullptr;
    TListImage* Sb_Min = nullptr;
    TListImage* Sb_Close = nullptr;
    TPanelFill* Panel_Indicator_Start = nullptr;
    TShape* Indicator_Start = nullptr;
    TTitleLabel* Lbl_Title_1 = nullptr;
    QLabel* Lbl1 = nullptr;
    QListWidget* lbClients = nullptr;
    QLabel* Lbl2 = nullptr;
    TListImage* Img_Port_Fon1 = nullptr;
    TListImage* Img_Port_Fon2 = nullptr;
    TListImage* Img_Port_Fon3 = nullptr;
    QLineEdit* edPort = nullptr;
    QCheckBox* cbAutoStart = nullptr;
    TListImage* btStart = nullptr;
    TListImage* btStop = nullptr;
    TListImage* btKickAll = nullptr;
    QLabel* Lbl3 = nullptr;
    TListImage* Img_ClientName_Fon1 = nullptr;
    TListImage* Img_ClientName_Fon2 = nullptr;
    TListImage* Img_ClientName_Fon3 = nullptr;
    QLineEdit* edClientName = nullptr;
    QLabel* Lbl4 = nullptr;
    TListImage* laLeft1 = nullptr;
    TListImage* Img_Display_Fon2 = nullptr;
    TTagEdit* edDisplay = nullptr;
    TListImage* laRight1 = nullptr;
    TListImage* Img_Display = nullptr;
    TListImage* btKick = nullptr;
    TListImage* btSetup = nullptr;
    TListImage* btRefresh = nullptr;
    TTitleLabel* Lbl_Title_2 = nullptr;
    QLabel* Lbl_Lang = nullptr;
    TListImage* Sb_Lang_Up = nullptr;
    TListImage* Img_Lang_Fon = nullptr;
    QLineEdit* Edit_Lang = nullptr;
    TListImage* Sb_Lang_Down = nullptr;
    TListImage* Cb_MinFormShow = nullptr;
    TTextLabel* Lbl_MinFormShow = nullptr;
    TListImage* Cb_AutoRun = nullptr;
    TTextLabel* Lbl_AutoRun = nullptr;
    TListImage* Cb_HintShow = nullptr;
    TTextLabel* Lbl_HintShow = nullptr;
    TListImage* Cb_LogOK = nullptr;
    TTextLabel* Lbl_LogOK = nullptr;
    TMemo* meLog = nullptr;
    QPushButton* Button1 = nullptr;
    QTimer* Timer_Work = nullptr;

    QSystemTrayIcon* TrayIcon = nullptr;
    TTrayMenu* Menu_Tray = nullptr;
    TMenuItem* TrayMenu_1 = nullptr;
    TMenuItem* TrayMenu_2 = nullptr;
    TMenuItem* TrayMenu_3 = nullptr;
    TMenuItem* TrayMenu_4 = nullptr;
    TMenuItem* TrayMenu_5 = nullptr;

signals:
    // The window was closed: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void BindSettingsControls();
    void BindCaptionButtons();
    void CreateTray();
    void OpenHomePage();
    void OpenProgramPage();
    void SwitchLanguage();
    void FormCreate();
    void FormDestroy();
    void ReadOptions();
    void WriteOptions() const;
    void ShowListenerState();
    int PortInEdit() const;

    // Runs action on the item's entry under ClientList's lock when that entry is still in
    // the list; an item whose connection has ended is passed over.
    template <class Action>
    bool WithItemEntry(const QListWidgetItem* item, Action action);
    // The records the operator sends, as one walk over the items that `chosen` picks, in
    // their order: ClientList's lock is taken once, and it and all the walk's writes are
    // waited for until one deadline, a record write's time limit from the start.
    // action(walk, entry) runs on the entry of each picked item that is still in the list and
    // writes through the walk. A client that fails does not stop the walk: the first failure
    // is thrown when the walk is over and the lock has been released.
    template <class Chosen, class Action>
    void WalkItems(Chosen chosen, Action action);
    static void SetItemEntry(QListWidgetItem* item, const TClientEntry* entry);
    int FindSlot(const QString& name) const;

    std::shared_ptr<TServerLog> log_;
    // The window system has taken the minimised window off the screen.
    bool unmappedWhileMinimised_ = false;
};

extern TfmMain* fmMain;
