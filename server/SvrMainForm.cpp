#include "SvrMainForm.h"

#include "Help.h"
#include "Logo.h"
#include "ServerRecords.h"
#include "application.h"
#include "cmn_utils.h"
#include "controls.h"
#include "dialogmainform.h"
#include "exception.h"
#include "inifile.h"
#include "layoutstore.h"
#include "memo.h"
#include "settingsstore.h"

#include <initializer_list>

std::shared_ptr<TClientList> ClientList;
const QString ServerSettingsKey = QStringLiteral("SoftWare\\Tovrin Softhaus\\Plakatix\\");
TfmMain* fmMain = nullptr;

namespace {

const QString ServerParamsSection = QStringLiteral("ServerParams");
const QString ServerPortKey = QStringLiteral("ServerPort");
const QString ServerAutoStartKey = QStringLiteral("ServerAutoStart");
const QString Quote = QStringLiteral("\"");

// An item of the slot list carries the entry of the connection that holds the slot, and
// that connection's serial number, so that an entry freed meanwhile is recognised.
constexpr int EntryRole = Qt::UserRole;
constexpr int SerialRole = Qt::UserRole + 1;

constexpr TColor IndicatorRunning = 0x0000FF;
constexpr TColor IndicatorStopped = 0xC08000;
constexpr TColor IndicatorPen = 0x805600;
constexpr TColor WindowColor = 0xB36A36;

// Empty until the interface language has first been applied.
QString indicatorHint(bool running)
{
    if (!fmHelp)
        return {};
    return running ? fmHelp->Txt_ServerStart : fmHelp->Txt_ServerStop;
}

template <class Widget>
Widget* place(Widget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

QPushButton* imageButton(QWidget* parent, const QString& caption, int left, int top, int width, int height)
{
    auto* button = place(new QPushButton(caption, parent), left, top, width, height);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

template <class Edit>
Edit* borderlessEdit(Edit* edit, int left, int top, int width, int height)
{
    place(edit, left, top, width, height);
    edit->setFrame(false);
    edit->setTextMargins(0, 0, 0, 0);
    return edit;
}

// Connects a Qt signal to a handler of the window so that its errors reach the default
// error handler.
template <class Sender, class Signal, class Handler>
void bind(Sender* sender, Signal signal, TfmMain* window, Handler handler)
{
    QObject::connect(sender, signal, window, [window, handler]() { Application::Guarded([&] { (window->*handler)(); }); });
}

} // namespace

TfmMain::TfmMain(QWidget* parent) : QWidget(parent), log_()
{
    CreateControls();
    log_ = std::make_shared<TServerLog>(meLog);
    FormCreate();
}

TfmMain::~TfmMain() { FormDestroy(); }

void TfmMain::CreateControls()
{
    setWindowTitle(QStringLiteral("Сервер"));
    setFixedSize(808, 608);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(11);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromTColor(WindowColor));
    setPalette(pal);
    setAutoFillBackground(true);

    Lbl1 = place(new QLabel(QStringLiteral("Сетевые клиенты"), this), 42, 118, 104, 13);
    lbClients = place(new QListWidget(this), 32, 136, 200, 270);
    lbClients->setSelectionMode(QAbstractItemView::SingleSelection);

    Lbl2 = place(new QLabel(QStringLiteral("Номер порта:"), this), 250, 118, 78, 13);
    edPort = borderlessEdit(new QLineEdit(QStringLiteral("5678"), this), 270, 140, 60, 14);
    cbAutoStart = place(new QCheckBox(QStringLiteral("AutoStart"), this), 248, 158, 79, 17);
    btStart = imageButton(this, QStringLiteral("Start"), 250, 180, 40, 21);
    btStop = imageButton(this, QStringLiteral("Stop"), 293, 180, 40, 21);
    btKickAll = imageButton(this, QStringLiteral("Kick all"), 250, 380, 66, 21);

    Lbl3 = place(new QLabel(QStringLiteral("Имя клиента:"), this), 422, 118, 78, 13);
    edClientName = borderlessEdit(new QLineEdit(this), 443, 140, 220, 14);
    edClientName->setReadOnly(true);
    Lbl4 = place(new QLabel(QStringLiteral("Тип дисплея"), this), 422, 164, 74, 13);
    laLeft1 = imageButton(this, QStringLiteral("<"), 422, 180, 17, 21);
    edDisplay = borderlessEdit(new TTagEdit(QStringLiteral("№ 1"), this), 443, 184, 30, 14);
    edDisplay->setReadOnly(true);
    edDisplay->Tag = 1;
    laRight1 = imageButton(this, QStringLiteral(">"), 479, 180, 17, 21);
    Img_Display = place(new TListImage(this), 508, 167, 260, 200);
    Img_Display->setListIndex(1);
    btKick = imageButton(this, QStringLiteral("Kick"), 422, 380, 66, 21);
    btSetup = imageButton(this, QStringLiteral("Setup"), 520, 380, 66, 21);
    btRefresh = imageButton(this, QStringLiteral("Send"), 620, 380, 66, 21);

    Panel_Indicator_Start = place(new QWidget(this), 750, 37, 22, 9);
    Indicator_Start = place(new TShape(Panel_Indicator_Start), 1, 1, 20, 7);
    Indicator_Start->setPenColor(ColorFromTColor(IndicatorPen));
    Indicator_Start->setBrushColor(ColorFromTColor(IndicatorStopped));

    // Below the window's visible area, as the window was designed.
    meLog = place(new TMemo(this), 226, 694, 138, 63);
    Button1 = place(new QPushButton(QStringLiteral("Play display"), this), 373, 724, 103, 25);

    bind(btStart, &QPushButton::clicked, this, &TfmMain::btStartClick);
    bind(btStop, &QPushButton::clicked, this, &TfmMain::btStopClick);
    bind(Img_Display, &TListImage::clicked, this, &TfmMain::btStopClick);
    bind(btKick, &QPushButton::clicked, this, &TfmMain::btKickClick);
    bind(btKickAll, &QPushButton::clicked, this, &TfmMain::btKickAllClick);
    bind(btRefresh, &QPushButton::clicked, this, &TfmMain::btRefreshClick);
    bind(btSetup, &QPushButton::clicked, this, &TfmMain::btSetupClick);
    bind(Button1, &QPushButton::clicked, this, &TfmMain::btPlayClick);
    bind(laLeft1, &QPushButton::clicked, this, &TfmMain::laLeft1Click);
    bind(laRight1, &QPushButton::clicked, this, &TfmMain::laRight1Click);
    bind(lbClients, &QListWidget::itemClicked, this, &TfmMain::lbClientsClick);
    bind(lbClients, &QListWidget::itemChanged, this, &TfmMain::lbClientsClickCheck);

    CreateCaptionButtons();
    CreateSettingsControls();
    CreateTray();

    Timer_Work = new QTimer(this);
    Timer_Work->setInterval(100);
    bind(Timer_Work, &QTimer::timeout, this, &TfmMain::Timer_WorkTimer);
    Timer_Work->start();
}

// ---- Creation and destruction ------------------------------------------------------------

void TfmMain::FormCreate()
{
    LogoDone = false;
    FirstActivation = true;
    ReadOptions();
    ApplicationHints::setShowHint(HintShow);
    Refreshing = false;

    ClientList = std::make_shared<TClientList>();
    Server.setEvents(TClientConnections::EventsOf(std::make_shared<TClientConnections>(ClientList, log_)));
    Server.setTerminateWaitTime(TerminateWaitTime);

    meLog->Clear();

    {
        const TIniFile ini(ProgramIniFileName());
        int port = ini.ReadInteger(ServerParamsSection, ServerPortKey, DefaultPort);
        if (port == 0)
            port = DefaultPort;
        edPort->setText(QString::number(port));
        cbAutoStart->setChecked(ini.ReadBool(ServerParamsSection, ServerAutoStartKey, false));
    }

    // The window is created and shown even when the listener cannot start.
    if (cbAutoStart->isChecked())
        Application::Guarded([this] { StartServer(); });
}

void TfmMain::FormDestroy()
{
    Timer_Work->stop();
    bool settingsSaved = true;
    try {
        TIniFile ini(ProgramIniFileName());
        ini.WriteInteger(ServerParamsSection, ServerPortKey, PortInEdit());
        ini.WriteBool(ServerParamsSection, ServerAutoStartKey, cbAutoStart->isChecked());
    } catch (const std::exception& e) {
        settingsSaved = false;
        Application::HandleException(e);
    }

    // Past the wait limit a connection thread still holds the client list and the log by
    // shared ownership; the log drops its lines once the memo has been detached.
    Server.Deactivate();
    log_->Detach();
    ClientList.reset();

    if (settingsSaved)
        WriteOptions();
}

void TfmMain::ReadOptions()
{
    // A value of another type ends the reading; whatever was not read by then stays off.
    LogOK = HintShow = MinFormShow = AutoRun = false;
    try {
        const TSettingsKey key(ServerSettingsKey, true);
        const auto read = [&key](const char* name, bool defaultValue) {
            const QString valueName = QString::fromLatin1(name);
            return key.ValueExists(valueName) ? key.ReadBool(valueName) : defaultValue;
        };
        LogOK = read("LogOK", true);
        HintShow = read("HintShow", true);
        MinFormShow = read("MinFormShow", false);
        AutoRun = read("AutoRun", false);
    } catch (...) {
    }
}

void TfmMain::WriteOptions() const
{
    try {
        TSettingsKey key(ServerSettingsKey, true);
        key.WriteBool(QStringLiteral("LogOK"), LogOK);
        key.WriteBool(QStringLiteral("HintShow"), HintShow);
        key.WriteBool(QStringLiteral("MinFormShow"), MinFormShow);
        key.WriteBool(QStringLiteral("AutoRun"), AutoRun);
    } catch (...) {
    }
}

void TfmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Application::Guarded([this] { FormShow(); });
}

void TfmMain::FormShow()
{
    // The first showing waits for the splash, which closes itself after about 3.1 s.
    if (!LogoDone && fmLogo)
        fmLogo->ShowModal();
    if (fmHelp)
        fmHelp->ApplyLanguage();
    ShowListenerState();
    ApplicationHints::setShowHint(HintShow);
    UpdateOptionImages();
}

// ---- Listener ----------------------------------------------------------------------------

void TfmMain::AddLog(const QString& line) { log_->Add(line); }

int TfmMain::PortInEdit() const
{
    int port = DefaultPort;
    return parseIniInteger(edPort->text(), port) ? port : DefaultPort;
}

void TfmMain::ShowListenerState()
{
    const bool running = Server.Active();
    Indicator_Start->setBrushColor(ColorFromTColor(running ? IndicatorRunning : IndicatorStopped));
    Indicator_Start->setToolTip(indicatorHint(running));
}

void TfmMain::StartServer()
{
    if (Server.Active())
        return;
    const int port = PortInEdit();
    Server.setPort(port);
    Server.Activate();
    AddLog(QStringLiteral("Сервер запущен на порту ") + QString::number(port));
    ShowListenerState();
}

void TfmMain::btStartClick() { StartServer(); }

void TfmMain::btStopClick()
{
    if (!Server.Active())
        return;
    if (ClientList->Count() > 0)
        return;
    Server.Deactivate();
    AddLog(QStringLiteral("Сервер остановлен "));
    ShowListenerState();
}

// ---- Client slots ------------------------------------------------------------------------

int TfmMain::FindSlot(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < lbClients->count(); ++i)
        if (lbClients->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TfmMain::SetItemEntry(QListWidgetItem* item, const TClientEntry* entry)
{
    item->setData(EntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
    item->setData(SerialRole, QVariant::fromValue(static_cast<qulonglong>(entry ? entry->Serial : 0)));
}

template <class Action>
bool TfmMain::WithItemEntry(const QListWidgetItem* item, Action action)
{
    auto* entry = reinterpret_cast<TClientEntry*>(item->data(EntryRole).value<quintptr>());
    if (!entry)
        return false;
    const uint64_t serial = item->data(SerialRole).value<qulonglong>();
    auto locked = ClientList->LockList();
    if (!locked.Holds(entry, serial))
        return false;
    action(*entry);
    return true;
}

void TfmMain::RefreshClients()
{
    if (Refreshing)
        return;
    Refreshing = true;
    struct ClearOnExit {
        bool& flag;
        ~ClearOnExit() { flag = false; }
    } clearOnExit{Refreshing};

    try {
        int marked = 0;
        for (int i = 0; i < lbClients->count(); ++i)
            if (lbClients->item(i)->checkState() == Qt::Checked)
                ++marked;
        int matched = 0;
        {
            auto locked = ClientList->LockList();
            for (const TClientEntry* e : locked.Entries())
                if (FindSlot(e->Name) >= 0)
                    ++matched;
        }
        if (lbClients->count() == 0)
            marked = 600;
        if (marked == matched || marked + matched <= 0)
            return;

        lbClients->clear();
        for (const QString& name : ClientSlotNames) {
            auto* item = new QListWidgetItem(name);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            SetItemEntry(item, nullptr);
            lbClients->addItem(item);
        }
        auto locked = ClientList->LockList();
        for (const TClientEntry* e : locked.Entries()) {
            const int slot = FindSlot(e->Name);
            if (slot >= 0) {
                QListWidgetItem* item = lbClients->item(slot);
                item->setCheckState(Qt::Checked);
                SetItemEntry(item, e);
            } else {
                e->Write(KickRecord(e->PeerIP));
            }
        }
    } catch (const std::exception& e) {
        AddLog(LogTime() + QStringLiteral(" error at RefreshClients: ") + exceptionMessage(e));
    }
}

void TfmMain::btKickClick()
{
    for (int i = 0; i < lbClients->count(); ++i) {
        const QListWidgetItem* item = lbClients->item(i);
        if (item->isSelected())
            WithItemEntry(item, [](const TClientEntry& e) { e.Write(KickRecord(e.PeerIP)); });
    }
    edClientName->clear();
}

void TfmMain::btKickAllClick()
{
    for (int i = 0; i < lbClients->count(); ++i) {
        WithItemEntry(lbClients->item(i), [this](const TClientEntry& e) {
            e.Write(KickRecord(e.PeerIP));
            AddLog(LogTime() + QStringLiteral(" KICK ") + Quote + e.PeerIP + Quote);
        });
    }
    edClientName->clear();
}

void TfmMain::btRefreshClick()
{
    for (int i = 0; i < lbClients->count(); ++i) {
        const QListWidgetItem* item = lbClients->item(i);
        if (item->isSelected())
            WithItemEntry(item, [](const TClientEntry& e) { e.Write(DisplayTypeRecord(e.PeerIP, e.Name)); });
    }
}

void TfmMain::btSendClick()
{
    for (int i = 0; i < lbClients->count(); ++i) {
        const QListWidgetItem* item = lbClients->item(i);
        if (item->isSelected())
            WithItemEntry(item, [](const TClientEntry& e) { e.Write(EmptyMessageRecord(e.PeerIP)); });
    }
}

// ---- Display type and layout editor ------------------------------------------------------

void TfmMain::SelectDisplayType(int displayType)
{
    edDisplay->Tag = displayType;
    edDisplay->setText(QStringLiteral("№ ") + QString::number(displayType));
    SaveClientDisplayType(edClientName->text(), displayType);
    Img_Display->setListIndex(displayType);
}

void TfmMain::lbClientsClick()
{
    for (int i = 0; i < lbClients->count(); ++i) {
        const QListWidgetItem* item = lbClients->item(i);
        if (!item->isSelected())
            continue;
        edClientName->setText(item->text());
        SelectDisplayType(LoadClientDisplayType(item->text()));
        QString registeredName;
        if (WithItemEntry(item, [&registeredName](const TClientEntry& e) { registeredName = e.Name; }))
            edClientName->setText(registeredName);
    }
}

void TfmMain::lbClientsClickCheck()
{
    // The check marks follow the connections; the next refresh puts them back.
}

void TfmMain::laLeft1Click()
{
    int displayType = edDisplay->Tag - 1;
    if (displayType == 0)
        displayType = 8;
    SelectDisplayType(displayType);
}

void TfmMain::laRight1Click()
{
    int displayType = edDisplay->Tag + 1;
    if (displayType == 9)
        displayType = 1;
    SelectDisplayType(displayType);
}

void TfmMain::btSetupClick()
{
    CurrentDisplayType = edDisplay->Tag;
    if (CurrentDisplayType > 0 && !edClientName->text().isEmpty())
        TfmDisplaySetup::ShowEditor(edClientName->text());
}

void TfmMain::btPlayClick()
{
    CurrentDisplayType = edDisplay->Tag;
    TfmDisplaySetup::ShowPlayer(2, edClientName->text());
}

// ---- Work timer --------------------------------------------------------------------------

void TfmMain::Timer_WorkTimer()
{
    RefreshClients();
    // Start minimised: once, at the first tick at which the window is the active one.
    if (FirstActivation && isActiveWindow()) {
        if (MinFormShow)
            Sb_MinClick();
        FirstActivation = false;
    }
    // A slot counts as chosen only while it is selected: the list's current row can stay set
    // without a selection (keyboard focus, a deselecting Ctrl+click).
    const bool selected = !lbClients->selectedItems().isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{Img_Display, Lbl4, edDisplay, laLeft1, laRight1, btKick, btSetup,
                                                      btRefresh})
        w->setVisible(selected);
}
