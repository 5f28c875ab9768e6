#include "CliMainForm.h"

#include "ClientLink.h"
#include "application.h"
#include "atomicfile.h"
#include "autostart.h"
#include "controls.h"
#include "dialogmainform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QScopeGuard>
#include <QScreen>

namespace CliMainForm {

TfmMain* fmMain = nullptr;

namespace {

// The display chain can be followed on standard error with
// QT_LOGGING_RULES="plakatix.client.display.info=true"; it is silent otherwise.
Q_LOGGING_CATEGORY(lcDisplay, "plakatix.client.display", QtWarningMsg)

const char* const AutoRunValueName = "Tarnwick Client";

void paint(QWidget* widget, const QColor& background, const QColor& text = {})
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    if (text.isValid()) {
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::WindowText, text);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void traceLayout(const char* what, int displayType)
{
    if (!lcDisplay().isInfoEnabled() || !fmDisplaySetup)
        return;
    QStringList texts;
    for (const auto* box : fmDisplaySetup->TextBoxes)
        texts << box->Text();
    qCInfo(lcDisplay).noquote() << what << "display type" << displayType << "pictures" << fmDisplaySetup->Images.size()
                                << "texts" << fmDisplaySetup->TextBoxes.size() << "videos"
                                << fmDisplaySetup->MediaPlayers.size() << "text:" << texts.join(QStringLiteral(" | "));
}

} // namespace

void SetAutoRun(const QString& programPath, const QString& valueName, bool enable)
{
    try {
        if (!Autostart::FolderExists(AutostartScope::Machine))
            return;
        if (!enable) {
            Autostart::RemoveEntry(AutostartScope::Machine, valueName);
            return;
        }
        if (Autostart::ReadEntry(AutostartScope::Machine, valueName) != programPath)
            Autostart::WriteEntry(AutostartScope::Machine, valueName, programPath);
    } catch (const std::exception&) {
        // Without the rights to the machine-wide entry the program runs as well.
    }
}

TfmMain::TfmMain(QWidget* parent)
    : QWidget(parent), meLog(new TMemo(this)), Timer1(new QTimer(this)), tmTerm(new QTimer(this)),
      link_(std::make_shared<TClientLink>(this))
{
    fmMain = this;
    setWindowTitle(QStringLiteral("Клиент"));
    // A dialog frame: fixed size, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(392, 216);
    paint(this, ColorFromTColor(0xB36A36));

    meLog->setGeometry(10, 0, 370, 129);
    meLog->setFrameShape(QFrame::NoFrame);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(11);
    meLog->setFont(font);
    paint(meLog, ColorFromTColor(0xA15B12), ColorFromTColor(0xC0C0C0));
    meLog->Add(QStringLiteral("meLog"));

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Both waits are promised as lower bounds (a tick a second, the end five seconds after a
    // final failure); a coarse timer may fire up to a twentieth of its interval early.
    Timer1->setTimerType(Qt::PreciseTimer);
    tmTerm->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(Timings().DisplayTimerMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Application::Guarded([this] { Timer1Timer(); }); });
    tmTerm->setInterval(Timings().TerminateDelayMs);
    connect(tmTerm, &QTimer::timeout, this, [this] { Application::Guarded([this] { tmTermTimer(); }); });

    FormCreate();
    Timer1->start();
}

TfmMain::~TfmMain()
{
    FormDestroy();
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::FormCreate()
{
    LayoutPending = false;
    CurrentDisplayType = -1;
    meLog->Clear();
    // What an earlier run, killed while it replaced one of its files, left beside them.
    RemoveReplaceLeftovers(SettingsFileName());
    RemoveReplaceLeftovers(LayoutFileName());
    ReadSettings(SettingsFileName());
    if (!ConnectToServer())
        ReportConnectFailure();
    SetAutoRun(Application::ExeName(), QString::fromLatin1(AutoRunValueName), false);
}

void TfmMain::FormDestroy()
{
    StopClientThread();
    // Closing the connection at the end is no lost connection, and a connection run under
    // way is abandoned.
    link_->Shutdown();
}

void TfmMain::AddLog(const QString& line) { meLog->Add(line); }

void TfmMain::SendCommand(const QString& command, const QString& text) { link_->SendCommand(command, text); }

bool TfmMain::ConnectToServer() { return link_->ConnectToServer(); }

void TfmMain::ClientDisconnected()
{
    CurrentDisplayType = -1;
    AddLog(QStringLiteral("Server not found"));
    if (link_->ClearClientHandleThread())
        AddLog(QStringLiteral("ClientHandleThread := nil"));
}

void TfmMain::ReportConnectFailure()
{
    AddLog(QStringLiteral("Connect error! Read ini-file"));
    if (!ShowClientError)
        ScheduleTerminate();
}

void TfmMain::ScheduleTerminate() { tmTerm->start(); }

void TfmMain::tmTermTimer() { Terminate(); }

void TfmMain::Terminate()
{
    // Every event loop of the main thread ends, a modal player's included.
    QCoreApplication::exit(0);
}

void TfmMain::StopClientThread() { link_->StopClientThread(); }

bool TfmMain::HasClientHandleThread() const { return link_->HasClientHandleThread(); }

int TfmMain::ConnectionAttempts() const { return link_->ConnectionAttempts(); }

void TfmMain::Timer1Timer()
{
    if (CurrentDisplayType < 1 || CurrentDisplayType > 8 || !LayoutPending)
        return;
    if (!fmDisplaySetup) {
        // A Qt timer never fires again while its own handler runs; armed anew it is a new
        // timer, whose ticks inside the player's modal loop rebuild the player in place.
        Timer1->start();
        ShowDisplay(1, ClientName);
        // Closed while a display type is known: the next tick opens it again.
        LayoutPending = true;
        return;
    }
    RebuildDisplay();
}

void TfmMain::RebuildDisplay()
{
    const int displayType = CurrentDisplayType;
    emit PlayerRebuilding(displayType);
    fmDisplaySetup->ClearLayout();
    fmDisplaySetup->BuildLayout();
    fmDisplaySetup->LoadLayout();
    LayoutPending = false;
    fmDisplaySetup->StartVideos();
    // After the videos were opened, so that the video is fitted with its own proportions.
    fmDisplaySetup->FormResize(nullptr);
    traceLayout("rebuilt", displayType);
    emit PlayerRebuilt(displayType);
}

void TfmMain::ShowDisplay(uint8_t mode, const QString& clientName)
{
    fmDisplaySetup = new TfmDisplaySetup(nullptr);
    auto release = qScopeGuard([] {
        delete fmDisplaySetup;
        fmDisplaySetup = nullptr;
    });
    fmDisplaySetup->Mode = mode;
    fmDisplaySetup->ClientName = clientName;
    fmDisplaySetup->BuildLayout();
    fmDisplaySetup->LoadLayout();
    fmDisplaySetup->tmClose->start();
    if (mode == 1)
        fmDisplaySetup->MakeFullScreen();
    traceLayout("opened", CurrentDisplayType);
    emit PlayerOpening(CurrentDisplayType);
    fmDisplaySetup->ShowModal();
}

} // namespace CliMainForm
