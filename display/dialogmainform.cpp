/*
 * Builds, loads, saves and shows one screen layout in one of three modes: 0 is the editor with
 * editable texts, 1 the full-screen player and 2 the fixed-size preview. ShowEditor and ShowPlayer
 * create a form, which OpenFormScope registers in fmDisplaySetup and frees. They set Mode and
 * ClientName, then call BuildLayout, LoadLayout and ShowModal in that order. BuildLayout creates
 * panels, players, text boxes and images for CurrentDisplayType in a fixed order, and FormResize
 * and the store methods find each element by its index in those lists. SaveLayout and LoadLayout
 * use one ini section per client and type, and IniFile points to their ini object only while they
 * run.
 */
#include "dialogmainform.h"

#include "application.h"
#include "cmn_utils.h"
#include "exception.h"
#include "inifile.h"
#include "layoutgeometry.h"
#include "layoutstore.h"
#include "picture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QScreen>

#include <memory>

// Set and cleared by OpenFormScope; null outside ShowEditor and ShowPlayer.
TfmDisplaySetup* fmDisplaySetup = nullptr;
// The layout number, 1 to 9, that BuildLayout and FormResize switch on; any other value gives an
// empty form. It also names the form and picks the ini section.
int CurrentDisplayType = 0;
// Cleared by every new form in FormCreate.
bool LayoutPending = false;
// Non-null only while SaveLayout or LoadLayout runs, through IniFileScope.
TIniFile* IniFile = nullptr;

namespace {
// The background of every panel and text box of a layout.
constexpr TColor LayoutColor = 0xB36A36;
// Height of the top banner of types 2, 3, 4, 6, 7 and 8 and of the bottom banner of types 4 and 8.
constexpr int BannerHeight = 80;
// Fixed width that FormResize gives the right-hand text column, panel 2.
constexpr int ColumnWidth = 300;
// Outer size of the form in the editor, set in FormShow.
constexpr int EditorWidth = 800;
constexpr int EditorHeight = 660;
// The form's own size, which the preview keeps.
constexpr int PreviewWidth = 816;
constexpr int PreviewHeight = 638;
// Ctrl+Alt+E.
constexpr int ExitShortCut = 49221;

// Holds the ini object of one store operation in the unit's IniFile while it runs.
class IniFileScope {
public:
    // The destructor sets IniFile to null instead of restoring an earlier value, so two scopes
    // must not overlap.
    explicit IniFileScope(const QString& fileName) : ini_(fileName) { IniFile = &ini_; }
    ~IniFileScope() { IniFile = nullptr; }
    TIniFile& ini() { return ini_; }

private:
    TIniFile ini_;
};

// Frees the form of an entry on every path and clears the unit's reference to it.
class OpenFormScope {
public:
    // The destructor deletes the form whether ShowModal returns or loading throws.
    explicit OpenFormScope(TfmDisplaySetup* form) : form_(form) { fmDisplaySetup = form; }
    ~OpenFormScope()
    {
        delete form_;
        fmDisplaySetup = nullptr;
    }

private:
    TfmDisplaySetup* form_;
};
} // namespace

// ---- TExPanel ----

TExPanel::TExPanel(QWidget* owner) : TPanel(owner) {}

// The panel is painted first and OnPaint draws over it; PanelPaint uses this to draw the editor's
// cross.
void TExPanel::Paint(QPainter& canvas)
{
    TPanel::Paint(canvas);
    if (OnPaint)
        OnPaint(this);
}

// ---- TDisplayTextBox ----

TDisplayTextBox::TDisplayTextBox(QWidget* owner, int kind, QWidget* parent) : Kind(kind)
{
    // Kind 1 makes an editable TEdit and kind 2 a TStaticText. Any other kind makes no widget:
    // control() then returns null and the geometry setters do nothing.
    QWidget* holder = parent ? parent : owner;
    if (kind == 1) {
        Edit = new TEdit(holder);
        Edit->setText(QString());
        Edit->setColor(LayoutColor);
        Edit->show();
    } else if (kind == 2) {
        StaticText = new TStaticText(holder);
        StaticText->setCaption(QString());
        StaticText->setColor(LayoutColor);
        StaticText->show();
    }
}

// Deleting a Qt widget removes it from its parent, so the box frees its widget itself even though
// the panel holds it.
TDisplayTextBox::~TDisplayTextBox()
{
    delete Edit;
    delete StaticText;
}

QWidget* TDisplayTextBox::control() const
{
    if (Kind == 1)
        return Edit;
    if (Kind == 2)
        return StaticText;
    return nullptr;
}

void TDisplayTextBox::setLeft(int left)
{
    if (QWidget* c = control())
        SetControlLeft(c, left);
}

void TDisplayTextBox::setTop(int top)
{
    if (QWidget* c = control())
        SetControlTop(c, top);
}

int TDisplayTextBox::Width() const
{
    QWidget* c = control();
    // Zero for a box without a widget; CenterHorz then puts its left edge at half the container's
    // width.
    return c ? c->width() : 0;
}

void TDisplayTextBox::setWidth(int width)
{
    if (QWidget* c = control())
        SetControlWidth(c, width);
}

int TDisplayTextBox::Height() const
{
    QWidget* c = control();
    return c ? c->height() : 0;
}

void TDisplayTextBox::setHeight(int height)
{
    if (QWidget* c = control())
        SetControlHeight(c, height);
}

void TDisplayTextBox::setFontSize(int points)
{
    if (Kind == 1)
        Edit->setFontSize(points);
    else if (Kind == 2)
        StaticText->setFontSize(points);
}

QString TDisplayTextBox::Text() const
{
    if (Kind == 1)
        return Edit->Text();
    if (Kind == 2)
        return StaticText->Caption();
    return {};
}

void TDisplayTextBox::setText(const QString& text)
{
    if (Kind == 1)
        Edit->setText(text);
    else if (Kind == 2)
        StaticText->setCaption(text);
}

// ---- TfmDisplaySetup: creation ----

TfmDisplaySetup::TfmDisplaySetup(QWidget* owner) : TForm(owner)
{
    // Starts at the preview size; FormShow sets the outer size again for the editor and the
    // preview.
    resize(PreviewWidth, PreviewHeight);
    setCaption(QStringLiteral("fmDisplaySetup"));
    // Closing a layout form returns to its opener; it never ends the program, even when
    // it was the only window on the screen (a server hidden in the tray, the client).
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);

    // Bottom bar holding Save and Close; FormShow shows it only in the editor and hides it in
    // Modes 1 and 2.
    Panel1 = new TPanel(this);
    Panel1->setGeometry(0, 544, 808, 60);
    Panel1->setAlign(alBottom);
    Panel1->show();

    Button1 = new TButton(Panel1);
    Button1->setText(QStringLiteral("Save"));
    Button1->setGeometry(328, 12, 75, 25);
    Button1->OnClick = [this](QObject* sender) { btSaveClick(sender); };

    Button2 = new TButton(Panel1);
    Button2->setText(QStringLiteral("Close"));
    // Close has no handler of its own; it runs acClose, the same action the form closes by.
    Button2->setGeometry(408, 12, 75, 25);

    // Each panel that holds a player gets this menu; its item chooses a new file for the first
    // player.
    pmVideo = new TPopupMenu(this);
    N1 = new TMenuItem(QStringLiteral("Выбрать файл видео"), pmVideo);
    N1->OnClick = [this](QObject* sender) { N1Click(sender); };
    pmVideo->Add(N1);
    OD = new TOpenDialog(this);

    // Every image gets this menu; N2Click finds the clicked image through PopupComponent and its
    // Tag.
    pmPicture = new TPopupMenu(this);
    N2 = new TMenuItem(QStringLiteral("Выбрать изображение"), pmPicture);
    N2->OnClick = [this](QObject* sender) { N2Click(sender); };
    pmPicture->Add(N2);
    ODPic = new TOpenDialog(this);

    tmClose = new QTimer(this);
    tmClose->setInterval(500);
    connect(tmClose, &QTimer::timeout, this, [this] { Application::Guarded([this] { tmCloseTimer(tmClose); }); });

    Action1 = new TAction(QStringLiteral("exit"), this);
    Action1->setShortCut(ExitShortCut);
    Action1->OnExecute = [this](QObject* sender) { Action1Execute(sender); };
    addAction(Action1);

    acClose = new TAction(QStringLiteral("close"), this);
    acClose->OnExecute = [this](QObject* sender) { acCloseExecute(sender); };
    addAction(acClose);
    Button2->OnClick = [this](QObject*) { acClose->Execute(); };

    OnResize = [this](QObject* sender) { FormResize(sender); };
    OnShow = [this](QObject* sender) { FormShow(sender); };

    // Runs after every control exists. The caption takes CurrentDisplayType as it is now, so the
    // type must be set before the form is created.
    FormCreate(this);
}

TfmDisplaySetup::~TfmDisplaySetup()
{
    // The resize and show handlers are detached before FormDestroy frees the layout, so freeing
    // cannot call back into FormResize or FormShow.
    OnResize = nullptr;
    OnShow = nullptr;
    FormDestroy(this);
}

void TfmDisplaySetup::FormCreate(QObject*)
{
    setCaption(QStringLiteral("Дисплей № ") + QString::number(CurrentDisplayType));
    LayoutPending = false;
}

void TfmDisplaySetup::FormDestroy(QObject*) { ClearLayout(); }

// ---- entries ----

void TfmDisplaySetup::ShowEditor(const QString& clientName)
{
    // Parented to the active window so it opens over its opener; the scope frees it once ShowModal
    // returns.
    auto* form = new TfmDisplaySetup(QApplication::activeWindow());
    OpenFormScope scope(form);
    // Mode must be set before BuildLayout, because AddTextBox and AddImage choose by it;
    // ClientName must be set before LoadLayout, because it names the section.
    form->Mode = 0;
    form->ClientName = clientName;
    form->BuildLayout();
    form->LoadLayout();
    form->ShowModal();
}

void TfmDisplaySetup::ShowPlayer(std::uint8_t mode, const QString& clientName)
{
    // Without a parent the player is a top-level window of its own.
    auto* form = new TfmDisplaySetup(nullptr);
    OpenFormScope scope(form);
    form->Mode = mode;
    form->ClientName = clientName;
    form->BuildLayout();
    form->LoadLayout();
    // Only Mode 1 goes full-screen; Mode 2 gets its fixed preview size in FormShow.
    if (mode == 1)
        form->MakeFullScreen();
    form->ShowModal();
}

void TfmDisplaySetup::MakeFullScreen()
{
    // Changing a widget's window flags hides it; ShowModal shows it again afterwards.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    // Sized to the screen by hand as well: without a window manager no one else does it.
    if (target)
        setGeometry(target->geometry());
    setWindowState(windowState() | Qt::WindowFullScreen);
}

// Modes 1 and 2 start the videos, hide the bar and lay the form out again without it. Mode 0 shows
// the bar at the editor size. Every mode except full-screen is centred on the desktop.
void TfmDisplaySetup::FormShow(QObject*)
{
    Panel1->setColor(LayoutColor);
    if (Mode == 1 || Mode == 2) {
        StartVideos();
        Panel1->hide();
        FormResize(this);
    } else if (Mode == 0) {
        setOuterSize(EditorWidth, EditorHeight);
        Panel1->show();
    }
    // Mode 2 is resized here, after the branch above; a mode other than 0, 1 or 2 keeps the size
    // from construction.
    if (Mode == 2)
        setOuterSize(PreviewWidth, PreviewHeight);
    if (Mode != 1)
        CenterOnDesktop();
}

// ---- factories ----

TExPanel* TfmDisplaySetup::AddPanel()
{
    // Panels are kept in the order they are created. For the banner types FormResize expects index
    // 0 to be the top banner, 1 the main area, 2 the right column and 3 the bottom banner.
    auto* panel = new TExPanel(this);
    Panels.append(panel);
    panel->setCaption(QString());
    panel->setBevelOuter(bvNone);
    panel->setColor(LayoutColor);
    panel->OnPaint = [this](QObject* sender) { PanelPaint(sender); };
    panel->show();
    return panel;
}

TMediaPlayer* TfmDisplaySetup::AddMediaPlayer(QWidget* parent)
{
    // The form owns the player; the panel only becomes its display in FitVideo.
    auto* player = new TMediaPlayer(this);
    MediaPlayers.append(player);
    // No buttons and hidden: the video is drawn in its display panel instead.
    player->setVisibleButtons(0);
    player->setVisible(false);
    player->setOnNotify(
        [this](TMediaPlayer* sender) { Application::Guarded([this, sender] { MediaPlayerNotify(sender); }); });
    // A video whose size only shows with its first frame is fitted then, into the panel
    // it is shown in.
    connect(player, &TMediaPlayer::naturalSizeKnown, this, [this, player] {
        Application::Guarded([this, player] {
            if (QWidget* panel = player->Display())
                FitVideo(player, panel);
        });
    });
    if (auto* panel = qobject_cast<TPanel*>(parent))
        panel->setPopupMenu(pmVideo);
    return player;
}

void TfmDisplaySetup::AddTextBox(QWidget* parent)
{
    // The player modes get read-only texts and the editor editable ones; the widget is created on
    // the panel.
    TextBoxes.append(new TDisplayTextBox(parent, (Mode == 1 || Mode == 2) ? 2 : 1, parent));
}

TImage* TfmDisplaySetup::AddImage(QWidget* parent)
{
    auto* image = new TImage(parent);
    Images.append(image);
    // ImageFiles grows along with Images, so an image's Tag is also the index of its file name; a
    // new image starts with no file.
    ImageFiles.resize(Images.size());
    image->setStretch(true);
    image->setProportional(true);
    image->setPopupMenu(pmPicture);
    const int index = int(Images.size()) - 1;
    image->setTag(index);
    ImageFiles[index] = QString();
    if (Mode == 0)
        if (auto* panel = qobject_cast<TPanel*>(parent))
            panel->setBevelOuter(bvRaised);
    image->show();
    return image;
}

// ---- building ----

void TfmDisplaySetup::BuildLayout()
{
    // Building keeps FormResize from running while elements are still being added. It is cleared
    // on the throwing path too, and one FormResize call at the end places everything.
    Building = true;
    try {
        auto topBanner = [](TExPanel* p) {
            p->setAlign(alTop);
            p->setHeight(BannerHeight);
        };
        auto bannerText = [this](TExPanel* p) {
            AddTextBox(p);
            TextBoxes.last()->setFontSize(18);
        };
        auto columnTexts = [this](TExPanel* column) {
            for (int i = 0; i < 4; ++i)
                AddTextBox(column);
        };
        auto columnFonts = [this] {
            for (int i = 1; i <= 4; ++i)
                TextBoxes[i]->setFontSize(16);
        };
        auto bottomBanner = [](TExPanel* p) {
            p->setAlign(alBottom);
            p->setHeight(BannerHeight);
        };

        // Text box indices: 0 is the top banner, 1 to 4 are the right column and 5 is the bottom
        // banner. For example, type 4 creates boxes 0 to 5 on panels 0, 2 and 3, which is the
        // order FormResize relies on.
        switch (CurrentDisplayType) {
        case 1: {
            TExPanel* p0 = AddPanel();
            p0->setAlign(alClient);
            TMediaPlayer* mp0 = AddMediaPlayer(p0);
            FitVideo(mp0, p0);
            break;
        }
        case 2: {
            // The banner text is added after the video panel, but it is still box 0 because it is
            // the first box.
            TExPanel* p0 = AddPanel();
            topBanner(p0);
            TExPanel* p1 = AddPanel();
            p1->setAlign(alClient);
            TMediaPlayer* mp0 = AddMediaPlayer(p1);
            FitVideo(mp0, p1);
            bannerText(p0);
            break;
        }
        case 3:
        case 4: {
            TExPanel* p0 = AddPanel();
            topBanner(p0);
            bannerText(p0);
            TExPanel* p1 = AddPanel();
            TExPanel* p2 = AddPanel();
            // Only type 4 gets panel 3, the bottom banner, and with it box 5.
            TExPanel* p3 = CurrentDisplayType == 4 ? AddPanel() : nullptr;
            if (p3)
                bottomBanner(p3);
            p2->setAlign(alRight);
            p1->setAlign(alClient);
            TMediaPlayer* mp0 = AddMediaPlayer(p1);
            FitVideo(mp0, p1);
            columnTexts(p2);
            if (p3)
                AddTextBox(p3);
            columnFonts();
            if (p3)
                TextBoxes[5]->setFontSize(18);
            break;
        }
        // A lone picture, inset 20 pixels from each edge of the whole panel.
        case 5: {
            TExPanel* p0 = AddPanel();
            p0->setAlign(alClient);
            TImage* img0 = AddImage(p0);
            PlaceInside(img0, p0);
            break;
        }
        case 6: {
            TExPanel* p0 = AddPanel();
            topBanner(p0);
            bannerText(p0);
            TExPanel* p1 = AddPanel();
            p1->setAlign(alClient);
            TImage* img0 = AddImage(p1);
            PlaceInside(img0, p1);
            break;
        }
        case 7:
        case 8: {
            TExPanel* p0 = AddPanel();
            topBanner(p0);
            bannerText(p0);
            TExPanel* p1 = AddPanel();
            TExPanel* p2 = AddPanel();
            TExPanel* p3 = CurrentDisplayType == 8 ? AddPanel() : nullptr;
            if (p3)
                bottomBanner(p3);
            p2->setAlign(alRight);
            p1->setAlign(alClient);
            TImage* img0 = AddImage(p1);
            columnTexts(p2);
            if (p3)
                AddTextBox(p3);
            columnFonts();
            if (p3)
                TextBoxes[5]->setFontSize(18);
            // The picture is placed after the texts, at the panel's size at that moment;
            // FormResize places it again once building is done.
            PlaceInside(img0, p1);
            break;
        }
        // Type 9 is one empty panel, which FormResize stretches over the form with the caption
        // "test".
        case 9:
            AddPanel();
            break;
        default:
            break;
        }
    } catch (...) {
        Building = false;
        throw;
    }
    Building = false;
    FormResize(this);
}

// Images, text boxes and players are freed before the panels that hold them. A playing player is
// stopped, and every player is closed before it is deleted.
void TfmDisplaySetup::ClearLayout()
{
    for (TImage*& image : Images) {
        delete image;
        image = nullptr;
    }
    Images.clear();
    for (TDisplayTextBox*& box : TextBoxes) {
        delete box;
        box = nullptr;
    }
    TextBoxes.clear();
    for (TMediaPlayer*& player : MediaPlayers) {
        if (!player)
            continue;
        if (player->IsOpen() && player->Mode() == mpPlaying)
            player->Stop();
        player->Close();
        delete player;
        player = nullptr;
    }
    MediaPlayers.clear();
    for (TExPanel*& panel : Panels) {
        delete panel;
        panel = nullptr;
    }
    Panels.clear();
}

// ---- geometry ----

void TfmDisplaySetup::FormResize(QObject*)
{
    // Skipped during BuildLayout, which calls this once at its end.
    if (Building)
        return;
    // The client may change the type while the form still shows another one; a
    // placement step whose elements do not exist is left out.
    auto panel = [this](int i) -> TExPanel* { return i < Panels.size() ? Panels[i] : nullptr; };
    auto box = [this](int i) -> TDisplayTextBox* { return i < TextBoxes.size() ? TextBoxes[i] : nullptr; };
    auto banner = [&](int tb, int p) {
        TDisplayTextBox* b = box(tb);
        TExPanel* container = panel(p);
        if (!b || !container)
            return;
        // The width is set first because centring reads it.
        b->setWidth(TextBoxWidth(container->width()));
        CenterHorz(b, container);
        CenterVert(b, container);
    };
    auto column = [&] {
        TExPanel* p2 = panel(2);
        if (!p2)
            return;
        // The boxes are stacked 50 pixels apart starting at 10 (10, 60, 110, 160) and centred only
        // after every width is set.
        p2->setWidth(ColumnWidth);
        for (int i = 1; i <= 4; ++i) {
            if (TDisplayTextBox* b = box(i)) {
                b->setWidth(TextBoxWidth(p2->width()));
                b->setTop(10 + 50 * (i - 1));
            }
        }
        for (int i = 1; i <= 4; ++i)
            if (TDisplayTextBox* b = box(i))
                CenterHorz(b, p2);
    };
    auto video = [&](int p) {
        // Only the first player is fitted, into the panel given.
        if (!MediaPlayers.isEmpty() && panel(p))
            FitVideo(MediaPlayers[0], panel(p));
    };
    auto picture = [&](int p) {
        TExPanel* container = panel(p);
        if (!container)
            return;
        // In the editor the panel's caption shows the first image's file name.
        if (Mode == 0 && !ImageFiles.isEmpty())
            container->setCaption(ImageFiles[0]);
        if (!Images.isEmpty())
            PlaceInside(Images[0], container);
    };

    // The type numbers and indices follow BuildLayout's creation order.
    switch (CurrentDisplayType) {
    case 1:
        video(0);
        break;
    case 2:
        banner(0, 0);
        video(1);
        break;
    case 3:
        banner(0, 0);
        column();
        video(1);
        break;
    case 4:
        banner(0, 0);
        column();
        banner(5, 3);
        video(1);
        break;
    case 5:
        picture(0);
        break;
    case 6:
        banner(0, 0);
        picture(1);
        break;
    case 7:
        banner(0, 0);
        column();
        picture(1);
        break;
    case 8:
        banner(0, 0);
        column();
        banner(5, 3);
        picture(1);
        break;
    case 9:
        if (TExPanel* p0 = panel(0)) {
            SetControlTop(p0, 0);
            SetControlLeft(p0, 0);
            p0->setHeight(ClientHeight());
            p0->setWidth(ClientWidth());
            p0->setCaption(QStringLiteral("test"));
        }
        break;
    default:
        break;
    }
}

void TfmDisplaySetup::FitVideo(TMediaPlayer* player, QWidget* panel)
{
    // An empty rectangle at (1,1) is set and read back as the size to fit. When FittedVideoRect
    // gives nothing, that rectangle stays, and naturalSizeKnown fits the video again later.
    player->setDisplayRect(QRect(1, 1, 0, 0));
    const QRect shown = player->DisplayRect();
    if (auto fitted = FittedVideoRect(shown.size(), panel->size()))
        player->setDisplayRect(*fitted);
    player->setDisplay(panel);
    // In the editor a video panel is raised and its caption shows the video's file name.
    if (Mode == 0) {
        if (auto* p = qobject_cast<TPanel*>(panel)) {
            p->setBevelOuter(bvRaised);
            p->setCaption(player->FileName());
        }
    }
}

void TfmDisplaySetup::PlaceInside(QWidget* control, QWidget* container)
{
    // A 20-pixel margin on every side: a 400×300 container gives a 360×260 control at (20,20).
    SetControlLeft(control, 20);
    SetControlTop(control, 20);
    SetControlWidth(control, container->width() - 40);
    SetControlHeight(control, container->height() - 40);
}

void TfmDisplaySetup::CenterHorz(TDisplayTextBox* box, QWidget* container)
{
    // A 300-pixel column and a 200-pixel box give a left edge of 150 − 100 = 50.
    box->setLeft(container->width() / 2 - box->Width() / 2);
}

void TfmDisplaySetup::CenterVert(TDisplayTextBox* box, QWidget* container)
{
    box->setTop(container->height() / 2 - box->Height() / 2);
}

void TfmDisplaySetup::PanelPaint(QObject* sender)
{
    auto* panel = qobject_cast<TPanel*>(sender);
    // Only the editor draws; a panel that holds an edit box stays plain, and every other panel
    // gets a black cross from corner to corner.
    if (!panel || Mode != 0)
        return;
    if (!panel->findChildren<TEdit*>(Qt::FindDirectChildrenOnly).isEmpty())
        return;
    QPainter* canvas = panel->Canvas();
    if (!canvas)
        return;
    const int w = panel->width(), h = panel->height();
    canvas->setRenderHint(QPainter::Antialiasing, false);
    canvas->setPen(QPen(Qt::black, 1));
    // w − 1 and h − 1 are the last pixels inside the panel.
    canvas->drawLine(0, 0, w - 1, h - 1);
    canvas->drawLine(w - 1, 0, 0, h - 1);
}

// ---- store ----

void TfmDisplaySetup::SaveLayout()
{
    const QString section = LayoutSectionName(ClientName, CurrentDisplayType);
    // The editor always saves to the program's ini file, never to the layout file.
    IniFileScope scope(ProgramIniFileName());
    TIniFile& ini = scope.ini();
    // Keys are numbered within each list, so BuildLayout's order decides which key an element
    // uses. value(n) gives empty text for an image that has no file entry.
    for (int n = 0; n < Images.size(); ++n)
        ini.WriteString(section, ImageKey(n), ImageFiles.value(n));
    for (int n = 0; n < TextBoxes.size(); ++n)
        ini.WriteString(section, TextKey(n), TextBoxes[n]->Text());
    for (int n = 0; n < MediaPlayers.size(); ++n)
        ini.WriteString(section, VideoKey(n), MediaPlayers[n]->FileName());
}

void TfmDisplaySetup::LoadLayout()
{
    const QString section = LayoutSectionName(ClientName, CurrentDisplayType);
    // The full-screen player reads the layout file and takes each file from the media folder; the
    // editor and the preview read the program's ini and use paths as stored.
    IniFileScope scope(Mode == 1 ? LayoutFileName() : ProgramIniFileName());
    TIniFile& ini = scope.ini();
    const bool fromMediaFolder = Mode == 1;

    ImageFiles.resize(Images.size());
    for (int n = 0; n < Images.size(); ++n) {
        const QString stored = ini.ReadString(section, ImageKey(n), QString());
        ImageFiles[n] = stored;
        try {
            QString path = stored;
            // An empty key falls back to the default picture name, which is also kept in
            // ImageFiles so that a save writes it out.
            if (path.isEmpty()) {
                path = DefaultPictureName(n);
                ImageFiles[n] = path;
            }
            if (fromMediaFolder)
                path = MediaFolderFile(path);
            if (!path.isEmpty())
                Images[n]->setPicture(LoadPictureFromFile(path));
        } catch (const std::exception&) {
            // A picture that does not load stays empty; the rest of the layout still loads.
        }
    }
    // A missing key gives an empty text.
    for (int n = 0; n < TextBoxes.size(); ++n)
        TextBoxes[n]->setText(ini.ReadString(section, TextKey(n), QString()));
    for (int n = 0; n < MediaPlayers.size(); ++n) {
        QString path = ini.ReadString(section, VideoKey(n), QString());
        // The default video name becomes the player's file name, so a save writes it out as well.
        if (path.isEmpty())
            path = DefaultVideoName(n);
        if (fromMediaFolder)
            path = MediaFolderFile(path);
        // Only the name is set here; StartVideos opens the file when the form is shown.
        MediaPlayers[n]->setFileName(path);
    }
}

void TfmDisplaySetup::btSaveClick(QObject*) { SaveLayout(); }

void TfmDisplaySetup::N1Click(QObject*)
{
    if (!OD->Execute(this))
        return;
    // The chosen file replaces the first player's file; the refit shows its name in the editor's
    // caption.
    if (MediaPlayers.isEmpty())
        return;
    MediaPlayers[0]->setFileName(OD->FileName());
    FormResize(this);
}

void TfmDisplaySetup::N2Click(QObject*)
{
    if (!ODPic->Execute(this))
        return;
    // The image the menu was opened on; when that is not an image, the choice is dropped.
    auto* image = qobject_cast<TImage*>(pmPicture->PopupComponent());
    if (!image)
        return;
    const QString fileName = ODPic->FileName();
    image->setPicture(LoadPictureFromFile(fileName));
    const int index = image->Tag();
    // The picture is shown before this check; a Tag outside ImageFiles leaves the stored names as
    // they are.
    if (index >= 0 && index < ImageFiles.size())
        ImageFiles[index] = fileName;
    FormResize(this);
}

// ---- playback ----

void TfmDisplaySetup::StartVideos()
{
    // Each player is opened and played on its own, so one failure does not stop the others; volume
    // 0 mutes the video and its result is ignored.
    for (TMediaPlayer* player : MediaPlayers) {
        try {
            player->Open();
            player->Play();
            SetMediaPlayerVolume(player, 0);
        } catch (const std::exception&) {
            // A video that cannot be opened or played leaves its panel dark, silently.
        }
    }
}

void TfmDisplaySetup::MediaPlayerNotify(TMediaPlayer* sender)
{
    const TMPModes mode = sender->Mode();
    // A player reported as stopped or open without an error is played again, which repeats the
    // video; a player with an error stays as it is.
    if ((mode == mpStopped || mode == mpOpen) && sender->Error() == 0) {
        sender->setNotify(true);
        sender->setWait(false);
        sender->Play();
    }
}

void TfmDisplaySetup::tmCloseTimer(QObject*) {}

void TfmDisplaySetup::Action1Execute(QObject*)
{
    // Ends the whole program: every event loop, the modal one of this form included.
    QCoreApplication::exit(0);
}

// Closes only this form and returns to its opener, unlike Action1.
void TfmDisplaySetup::acCloseExecute(QObject*) { Close(); }
