#pragma once
// The display client's main window: its log, its connection to the server with retries,
// and the display timer that opens the full-screen player or rebuilds it in place.
#include "ClientSettings.h"
#include "memo.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace CliMainForm {

class TClientLink;

// Keeps the machine-wide run-at-log-on entry of the program as asked: enable False removes
// it, enable True makes it start the program at the path. Only where the machine-wide
// autostart folder exists; every error (no rights, no entry) is ignored.
void SetAutoRun(const QString& programPath, const QString& valueName, bool enable);

class TfmMain : public QWidget {
    Q_OBJECT
public:
    // Reads the settings and connects (retrying, blocking) before it returns; the window is
    // shown by the caller afterwards.
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    TMemo* meLog;
    // The display timer, running from the start.
    QTimer* Timer1;
    // Ends the program at its first tick once started.
    QTimer* tmTerm;

    // Main thread only.
    void AddLog(const QString& line);
    // Sends one record to the server; throws Exception when it cannot be written.
    void SendCommand(const QString& command, const QString& text);
    // One connection run; true when connected and registered.
    bool ConnectToServer();
    // The main-thread part of the reaction to a lost connection: the display type is
    // forgotten and the reader reference cleared, with their log lines. The connection
    // attempts follow off the main thread, on the reader that lost the connection.
    void ClientDisconnected();
    // "Connect error! Read ini-file", and the end 5 s later unless errors are to be shown.
    void ReportConnectFailure();
    void ScheduleTerminate();
    void StopClientThread();
    // Ends the program's event loops, the player's included.
    void Terminate();
    // Creates, shows modally and frees one layout form; returns when it has closed.
    void ShowDisplay(uint8_t mode, const QString& clientName);

    bool HasClientHandleThread() const;
    int ConnectionAttempts() const;

signals:
    // Observation points of the display chain, for tracing and measuring.
    void RecordArrived(const QString& command);
    void LayoutStored(int displayType);
    void PlayerOpening(int displayType);
    void PlayerRebuilding(int displayType);
    void PlayerRebuilt(int displayType);

private:
    void FormCreate();
    void FormDestroy();
    void Timer1Timer();
    void tmTermTimer();
    void RebuildDisplay();

    std::shared_ptr<TClientLink> link_;
};

// The main window of the running program.
extern TfmMain* fmMain;

} // namespace CliMainForm
