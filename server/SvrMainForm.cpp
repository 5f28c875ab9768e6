#include "SvrMainForm.h"

#include "Help.h"
#include "Logo.h"
#include "ServerRecords.h"
#include "application.h"
#include "atomicfile.h"
#include "autostart.h"
#include "cmn_utils.h"
#include "controls.h"
#include "desktop.h"
#include "dialogmainform.h"
#include "exception.h"
#include "inifile.h"
#include "layoutstore.h"
#include "listclick.h"
#include "memo.h"
#include "settingsstore.h"
#include "windowdrag.h"

#include <QCursor>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QSystemTrayIcon>

#include <initializer_list>
#include <vector>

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
constexpr TColor FieldColor = 0xA15B12; // the panels, edits and the slot list
constexpr TColor FieldTextColor = 0xBBE1C8;
constexpr TColor SelectedSlotColor = 0x2FC5FA;
constexpr TColor NameColor = 0x26B9F0;
constexpr TColor NameShadowColor = 0x0E60C5;
constexpr int SlotItemHeight = 16;

// Controls placed by every show lie this far below their places until the first show.
constexpr int BelowTheWindow = 700;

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

QFont verdana(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void setColors(QWidget* control, TColor background, TColor text)
{
    QPalette pal = control->palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        pal.setColor(role, ColorFromTColor(background));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, ColorFromTColor(text));
    control->setPalette(pal);
}

// A text label: Verdana 11 pixels, pale green, underlined; on the field colour or on
// whatever lies behind it.
TTextLabel* textLabel(QWidget* parent, const QString& caption, int left, int top, int width, int height, bool opaque)
{
    auto* label = place(new TTextLabel(caption, parent), left, top, width, height);
    label->setTextFormat(Qt::PlainText);
    QFont font = verdana(11);
    font.setUnderline(true);
    label->setFont(font);
    setColors(label, FieldColor, FieldTextColor);
    label->setAutoFillBackground(opaque);
    return label;
}

TTitleLabel* title(QWidget* parent, const QString& caption, int pixels, bool bold, TColor fontColor, int left, int top,
                   int width, int height)
{
    auto* label = place(new TTitleLabel(caption, parent), left, top, width, height);
    label->setFont(verdana(pixels, bold));
    label->setFontColor(ColorFromTColor(fontColor));
    return label;
}

TListImage* image(QWidget* parent, const TBitmapList& list, int index, int left, int top, int width, int height,
                  bool hand)
{
    auto* control = place(new TListImage(list, index, parent), left, top, width, height);
    control->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return control;
}

template <class Edit>
Edit* borderlessEdit(Edit* edit, int left, int top, int width, int height)
{
    place(edit, left, top, width, height);
    edit->setFrame(false);
    edit->setTextMargins(0, 0, 0, 0);
    edit->setFont(verdana(11));
    setColors(edit, FieldColor, FieldTextColor);
    return edit;
}

// The slot list: field colour, pale green Verdana, rows of 16 pixels, the selected slot
// in amber with its text in the field colour.
class SlotRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), SlotItemHeight};
    }
    // The list makes its first row current when it takes the focus; the focus frame on that
    // row would read as a selection while the per-client controls stay hidden, so only a
    // selected row shows the focus.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem row(option);
        if (!(row.state & QStyle::State_Selected))
            row.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, row, index);
    }
};

void styleSlotList(QListWidget* list)
{
    list->setFrameShape(QFrame::NoFrame);
    list->setFont(verdana(11));
    list->setUniformItemSizes(true);
    list->setItemDelegate(new SlotRows(list));
    QPalette pal = list->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, ColorFromTColor(FieldColor));
        pal.setColor(group, QPalette::Window, ColorFromTColor(FieldColor));
        pal.setColor(group, QPalette::Text, ColorFromTColor(FieldTextColor));
        pal.setColor(group, QPalette::Highlight, ColorFromTColor(SelectedSlotColor));
        pal.setColor(group, QPalette::HighlightedText, ColorFromTColor(FieldColor));
    }
    list->setPalette(pal);
}

// Connects a Qt signal to a handler of the window so that its errors reach the default
// error handler.
template <class Sender, class Signal, class Handler>
void bind(Sender* sender, Signal signal, TfmMain* window, Handler handler)
{
    QObject::connect(sender, signal, window,
                     [window, handler]() { Application::Guarded([&] { (window->*handler)(); }); });
}

// What an earlier run, killed while it replaced one of its files, left beside them.
void removeLeftoverFiles()
{
    RemoveReplaceLeftovers(ProgramIniFileName());
    try {
        RemoveReplaceLeftovers(TSettingsKey(ServerSettingsKey, false).ValuesFilePath());
    } catch (...) {
        // No key yet: nothing was ever written there.
    }
    try {
        RemoveReplaceLeftovers(Autostart::EntryPath(AutostartScope::User, Application::Title()));
    } catch (...) {
        // A title that names no entry file has no leftovers either.
    }
}

} // namespace

TfmMain::TfmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), CursorPos([] { return QCursor::pos(); }),
      TrayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); }), BitmapList_Btn(ServerArtwork::Buttons()),
      BitmapList_Display(ServerArtwork::Displays()), log_()
{
    CreateControls();
    log_ = std::make_shared<TServerLog>(meLog);
    FormCreate();
}

TfmMain::~TfmMain() { FormDestroy(); }

void TfmMain::CreateControls()
{
    setWindowTitle(QStringLiteral("Сервер"));
    // The artwork and the shadow depth of its shape, clipped to the shape.
    setFixedSize(WindowWidth, WindowHeight);
    setMask(ServerArtwork::WindowRegion());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromTColor(WindowColor));
    setPalette(pal);
    ApplicationHints::InstallStyle();

    const TBitmapList& btn = BitmapList_Btn;
    const int below = BelowTheWindow;

    // Caption strip; placed by every show.
    Label_Title_Name_Shadow =
        title(this, QStringLiteral("Plakatix"), 27, false, NameShadowColor, 9, 3 + below, 124, 34);
    Label_Title_Name = title(this, QStringLiteral("Plakatix"), 27, false, NameColor, 8, 2 + below, 124, 34);
    Sb_Help = image(this, btn, 1, 702, 5 + below, 22, 23, false);
    Sb_Internet = image(this, btn, 3, 726, 5 + below, 22, 23, false);
    Sb_Min = image(this, btn, 5, 750, 5 + below, 22, 23, false);
    Sb_Close = image(this, btn, 7, 774, 5 + below, 22, 23, false);
    Panel_Indicator_Start = place(new TPanelFill(ServerArtwork::IndicatorFrame(), this), 750, 37 + below, 22, 9);
    Indicator_Start = place(new TShape(Panel_Indicator_Start), 1, 1, 20, 7);
    Indicator_Start->setPenColor(ColorFromTColor(IndicatorPen));
    Indicator_Start->setBrushColor(ColorFromTColor(IndicatorStopped));

    Lbl_Title_1 = title(this, QStringLiteral("Сервер:"), 19, true, WindowColor, 15, 60, 89, 25);

    // The listener and the client slots.
    Lbl1 = textLabel(this, QStringLiteral("Сетевые клиенты"), 42, 118, 104, 13, true);
    lbClients = place(new QListWidget(this), 32, 136, 200, 270);
    lbClients->setSelectionMode(QAbstractItemView::SingleSelection);
    styleSlotList(lbClients);
    Lbl2 = textLabel(this, QStringLiteral("Номер порта:"), 250, 118, 78, 13, true);
    Img_Port_Fon1 = image(this, btn, 48, 250, 136, 17, 21, false);
    Img_Port_Fon2 = image(this, btn, 54, 267, 136, 87, 21, false);
    Img_Port_Fon2->setStretch(true);
    Img_Port_Fon3 = image(this, btn, 49, 350, 136, 17, 21, false);
    edPort = borderlessEdit(new QLineEdit(QStringLiteral("5678"), this), 270, 140, 60, 14);
    cbAutoStart = place(new QCheckBox(QStringLiteral("AutoStart"), this), 248, 158, 79, 17);
    cbAutoStart->setFont(verdana(11));
    setColors(cbAutoStart, FieldColor, FieldTextColor);
    cbAutoStart->setAutoFillBackground(true);
    btStart = image(this, btn, 44, 250, 180, 40, 21, true);
    btStop = image(this, btn, 42, 293, 180, 40, 21, true);
    btKickAll = image(this, btn, 61, 250, 380, 66, 21, true);

    // The selected client.
    Lbl3 = textLabel(this, QStringLiteral("Имя клиента:"), 422, 118, 78, 13, true);
    Img_ClientName_Fon1 = image(this, btn, 48, 422, 136, 17, 21, false);
    Img_ClientName_Fon2 = image(this, btn, 54, 439, 136, 312, 21, false);
    Img_ClientName_Fon2->setStretch(true);
    Img_ClientName_Fon3 = image(this, btn, 49, 751, 136, 17, 21, false);
    edClientName = borderlessEdit(new QLineEdit(this), 443, 140, 220, 14);
    edClientName->setReadOnly(true);
    Lbl4 = textLabel(this, QStringLiteral("Тип дисплея"), 422, 164, 74, 13, true);
    laLeft1 = image(this, btn, 52, 422, 180, 17, 21, true);
    Img_Display_Fon2 = image(this, btn, 54, 439, 180, 40, 21, true);
    edDisplay = borderlessEdit(new TTagEdit(QStringLiteral("№ 1"), this), 443, 184, 30, 14);
    edDisplay->setReadOnly(true);
    edDisplay->Tag = 1;
    laRight1 = image(this, btn, 50, 479, 180, 17, 21, true);
    Img_Display = image(this, BitmapList_Display, 1, 508, 167, 260, 200, true);
    btKick = image(this, btn, 65, 422, 380, 66, 21, true);
    btSetup = image(this, btn, 69, 520, 380, 66, 21, true);
    btRefresh = image(this, btn, 73, 620, 380, 66, 21, true);

    // Settings.
    Lbl_Title_2 = title(this, QStringLiteral("Настройки:"), 19, true, 0xC0C0C0, 22, 420, 127, 25);
    Lbl_Lang = textLabel(this, QString(), 42, 474, 68, 13, false);
    Sb_Lang_Up = image(this, btn, 52, 30, 490, 17, 21, true);
    Img_Lang_Fon = image(this, btn, 54, 47, 490, 63, 21, true);
    Edit_Lang = borderlessEdit(new QLineEdit(this), 52, 494, 53, 14);
    Edit_Lang->setReadOnly(true);
    Edit_Lang->setCursor(Qt::ForbiddenCursor);
    Sb_Lang_Down = image(this, btn, 50, 110, 490, 17, 21, true);
    Cb_MinFormShow = image(this, btn, 21, 250, 470, 23, 23, true);
    Lbl_MinFormShow = textLabel(this, QString(), 276, 474, 79, 13, false);
    Cb_AutoRun = image(this, btn, 21, 250, 500, 23, 23, true);
    Lbl_AutoRun = textLabel(this, QString(), 276, 504, 67, 13, false);
    Cb_HintShow = image(this, btn, 21, 422, 470, 23, 23, true);
    Lbl_HintShow = textLabel(this, QString(), 448, 474, 63, 13, false);
    Cb_LogOK = image(this, btn, 21, 422, 500, 23, 23, false);
    Lbl_LogOK = textLabel(this, QString(), 448, 504, 64, 13, false);
    Cb_LogOK->hide();
    Lbl_LogOK->hide();

    // Below the window's visible area, as the window was designed.
    meLog = place(new TMemo(this), 226, 694, 138, 63);
    Button1 = place(new QPushButton(QStringLiteral("Play display"), this), 373, 724, 103, 25);

    // The name in front of everything, its shadow behind.
    Label_Title_Name->raise();
    Label_Title_Name_Shadow->lower();

    bind(btStart, &QAbstractButton::clicked, this, &TfmMain::btStartClick);
    bind(btStop, &QAbstractButton::clicked, this, &TfmMain::btStopClick);
    bind(Img_Display, &QAbstractButton::clicked, this, &TfmMain::btStopClick);
    bind(btKick, &QAbstractButton::clicked, this, &TfmMain::btKickClick);
    bind(btKickAll, &QAbstractButton::clicked, this, &TfmMain::btKickAllClick);
    bind(btRefresh, &QAbstractButton::clicked, this, &TfmMain::btRefreshClick);
    bind(btSetup, &QAbstractButton::clicked, this, &TfmMain::btSetupClick);
    bind(Button1, &QPushButton::clicked, this, &TfmMain::btPlayClick);
    bind(laLeft1, &QAbstractButton::clicked, this, &TfmMain::laLeft1Click);
    bind(laRight1, &QAbstractButton::clicked, this, &TfmMain::laRight1Click);
    // Every change of the selection, by mouse or keyboard, shows the slot that is selected.
    OnListClick(lbClients, this, [this] { Application::Guarded([this] { lbClientsClick(); }); });
    bind(lbClients, &QListWidget::itemChanged, this, &TfmMain::lbClientsClickCheck);

    BindCaptionButtons();
    BindSettingsControls();
    CreateTray();
    // Any point of the background that no control covers drags the window.
    TWindowDrag::AttachToBackground(this);

    Timer_Work = new QTimer(this);
    Timer_Work->setInterval(100);
    bind(Timer_Work, &QTimer::timeout, this, &TfmMain::Timer_WorkTimer);
    Timer_Work->start();
}

// ---- Creation and destruction ------------------------------------------------------------

void TfmMain::FormCreate()
{
    removeLeftoverFiles();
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
    // The window manager mapping the window again is no show of the program's.
    if (event->spontaneous())
        return;
    Application::Guarded([this] { FormShow(); });
    // A window the program shows is the active one, so that the start-minimised rule can
    // fire; without a window manager nobody else would make it so.
    activateWindow();
}

void TfmMain::FormShow()
{
    // 1. The first showing waits for the splash, which closes itself after about 3.1 s and
    //    sets LogoDone.
    if (!LogoDone && fmLogo)
        fmLogo->ShowModal();
    // 2. Captions and hints in the interface language.
    if (fmHelp)
        fmHelp->ApplyLanguage();

    // 3. Borderless, at the top centre of the whole desktop (a narrower desktop gives a
    //    negative left edge; the quotient is cut toward zero).
    Desktop::MoveWindow(this, QPoint((Desktop::Width() - width()) / 2, 10));
    // 4, 5. Section titles.
    Lbl_Title_1->setVisible(true);
    Lbl_Title_1->setFontColor(ColorFromTColor(WindowColor));
    Lbl_Title_1->move(15, 60);
    Lbl_Title_2->setVisible(true);
    Lbl_Title_2->move(22, 420);
    // 6. Caption buttons.
    int i = 0;
    for (TListImage* button : {Sb_Help, Sb_Internet, Sb_Min, Sb_Close}) {
        button->setVisible(true);
        button->setGeometry(702 + 24 * i, 5, 22, 23);
        ++i;
    }
    // 7, 8. The product name in front of everything, its shadow behind, a pixel off.
    Label_Title_Name->setVisible(true);
    Label_Title_Name->raise();
    Label_Title_Name->setFontColor(ColorFromTColor(NameColor));
    Label_Title_Name->move(8, 2);
    Label_Title_Name_Shadow->setVisible(true);
    Label_Title_Name_Shadow->lower();
    Label_Title_Name_Shadow->setFontColor(ColorFromTColor(NameShadowColor));
    Label_Title_Name_Shadow->move(9, 3);
    // 9, 10. The listener indicator in the listener's real state.
    Panel_Indicator_Start->setVisible(true);
    Panel_Indicator_Start->setGeometry(750, 37, 22, 9);
    Indicator_Start->setVisible(true);
    Indicator_Start->setGeometry(1, 1, 20, 7);
    ShowListenerState();
    // 11. Hints of the whole program.
    ApplicationHints::setShowHint(HintShow);
    // 12. The option check images.
    UpdateOptionImages();
}

void TfmMain::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromTColor(WindowColor));
    painter.drawImage(0, 0, ServerArtwork::WindowBackground());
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

template <class Chosen, class Action>
void TfmMain::WalkItems(Chosen chosen, Action action)
{
    struct Item {
        TClientEntry* entry;
        uint64_t serial;
    };
    std::vector<Item> items;
    for (int i = 0; i < lbClients->count(); ++i) {
        const QListWidgetItem* item = lbClients->item(i);
        auto* entry = reinterpret_cast<TClientEntry*>(item->data(EntryRole).value<quintptr>());
        if (entry && chosen(*item))
            items.push_back({entry, item->data(SerialRole).value<qulonglong>()});
    }
    if (items.empty())
        return;
    TClientWalk walk(TClientConnections::RecordWriteTimeLimit);
    {
        auto locked = walk.Lock(*ClientList);
        if (!locked)
            throw Exception(QStringLiteral("The client list stayed busy; try again"));
        for (const Item& item : items)
            if (locked->Holds(item.entry, item.serial))
                action(walk, *item.entry);
    }
    walk.ThrowFirstFailure();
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
            // A connection's walk holds the list for a moment; one held up by a display that
            // has stopped reading holds it for up to a record write's time limit. Then the
            // count waits for a later tick and the window goes on.
            auto locked = ClientList->TryLockList(std::chrono::milliseconds(250));
            if (!locked)
                return;
            for (const TClientEntry* e : locked->Entries())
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
        // The wait for the list and the kicks share one deadline: displays that have stopped
        // reading hold the window for one write limit together. Every one of them is kicked
        // and closed, and the first failure is logged once the list is free again. A list
        // held all that time leaves the slots empty until a later tick rebuilds them.
        TClientWalk walk(TClientConnections::RecordWriteTimeLimit);
        {
            auto locked = walk.Lock(*ClientList);
            if (!locked)
                return;
            for (const TClientEntry* e : locked->Entries()) {
                const int slot = FindSlot(e->Name);
                if (slot >= 0) {
                    QListWidgetItem* item = lbClients->item(slot);
                    item->setCheckState(Qt::Checked);
                    SetItemEntry(item, e);
                } else {
                    walk.Serve(*e, KickRecord(e->PeerIP));
                }
            }
        }
        walk.ThrowFirstFailure();
    } catch (const std::exception& e) {
        AddLog(LogTime() + QStringLiteral(" error at RefreshClients: ") + exceptionMessage(e));
    }
}

namespace {

bool isSelected(const QListWidgetItem& item) { return item.isSelected(); }

} // namespace

void TfmMain::btKickClick()
{
    WalkItems(isSelected, [](TClientWalk& walk, const TClientEntry& e) { walk.Serve(e, KickRecord(e.PeerIP)); });
    edClientName->clear();
}

void TfmMain::btKickAllClick()
{
    WalkItems([](const QListWidgetItem&) { return true; },
              [this](TClientWalk& walk, const TClientEntry& e) {
                  if (walk.Serve(e, KickRecord(e.PeerIP)))
                      AddLog(LogTime() + QStringLiteral(" KICK ") + Quote + e.PeerIP + Quote);
              });
    edClientName->clear();
}

void TfmMain::btRefreshClick()
{
    WalkItems(isSelected,
              [](TClientWalk& walk, const TClientEntry& e) { walk.Serve(e, DisplayTypeRecord(e.PeerIP, e.Name)); });
}

void TfmMain::btSendClick()
{
    WalkItems(isSelected,
              [](TClientWalk& walk, const TClientEntry& e) { walk.Serve(e, EmptyMessageRecord(e.PeerIP)); });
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

bool TfmMain::Hovered(const QWidget* control, int w, int h, QPoint cursor) const
{
    if (!isVisible() || isMinimized())
        return false;
    const int left = x() + control->x();
    const int top = y() + control->y();
    return left < cursor.x() && cursor.x() < left + w && top < cursor.y() && cursor.y() < top + h;
}

void TfmMain::ShowCaptionButtons()
{
    for (TListImage* button : {Sb_Help, Sb_Internet, Sb_Min, Sb_Close})
        button->setVisible(true);
}

void TfmMain::Timer_WorkTimer()
{
    RefreshClients();

    // Start minimised: once, at the first tick at which the window is the active one.
    if (FirstActivation && isActiveWindow()) {
        if (MinFormShow)
            Sb_MinClick();
        FirstActivation = false;
    }

    const QPoint cursor = CursorPos();
    OverLangUp = Hovered(Sb_Lang_Up, Sb_Lang_Up->width(), Sb_Lang_Up->height(), cursor);
    Sb_Lang_Up->setListIndex(OverLangUp ? 53 : 52);
    OverLangDown = Hovered(Sb_Lang_Down, Sb_Lang_Down->width(), Sb_Lang_Down->height(), cursor);
    Sb_Lang_Down->setListIndex(OverLangDown ? 51 : 50);

    ShowCaptionButtons();
    // The caption buttons count with the size every show gives them.
    OverHelp = Hovered(Sb_Help, 22, 23, cursor);
    OverInternet = Hovered(Sb_Internet, 22, 23, cursor);
    OverMin = Hovered(Sb_Min, 22, 23, cursor);
    OverClose = Hovered(Sb_Close, 22, 23, cursor);
    Sb_Help->setListIndex(OverHelp ? 0 : 1);
    Sb_Internet->setListIndex(OverInternet ? 2 : 3);
    Sb_Min->setListIndex(OverMin ? 4 : 5);
    Sb_Close->setListIndex(OverClose ? 6 : 7);

    // A slot counts as chosen only while it is selected: the list's current row can stay set
    // without a selection (keyboard focus, a deselecting Ctrl+click).
    const bool selected = !lbClients->selectedItems().isEmpty();
    for (QWidget* w :
         {static_cast<QWidget*>(Img_Display_Fon2), static_cast<QWidget*>(Img_Display), static_cast<QWidget*>(Lbl4),
          static_cast<QWidget*>(edDisplay), static_cast<QWidget*>(laLeft1), static_cast<QWidget*>(laRight1),
          static_cast<QWidget*>(btKick), static_cast<QWidget*>(btSetup), static_cast<QWidget*>(btRefresh)})
        w->setVisible(selected);
}
