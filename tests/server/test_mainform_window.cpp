// The server window as the operator sees it: its shape and artwork, its controls in their
// kinds, what every show does, and the work timer's hover images, start-minimised rule and
// per-client controls.
#include "Help.h"
#include "Logo.h"
#include "ServerArtwork.h"
#include "ServerControls.h"
#include "controls.h"
#include "desktop.h"
#include "event_loop_wait.h"
#include "memo.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWindow>

#include <functional>
#include <vector>

namespace {

// The desktop of this program has two screens: the primary of the offscreen platform's usual
// 800 x 600, and a taller one of 1024 x 768 right of it, so that hints are also seen on a
// screen other than the primary. Set before the application object is made.
const bool twoScreens = [] {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return false;
    static QTemporaryDir folder;
    QFile config(folder.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(R"({"screens": [
        {"name": "primary", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBpi": 96, "dpr": 1},
        {"name": "second", "x": 800, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}
    ]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    return true;
}();

QColor tcolor(TColor c) { return ColorFromTColor(c); }

class WindowTest : public MainFormTest {
protected:
    void SetUp() override
    {
        createProgramForms();
        fm->CursorPos = [this] { return cursor; };
    }
    void TearDown() override
    {
        Desktop::setWidthForTests(0);
        MainFormTest::TearDown();
    }
    void showAt(int desktopWidth)
    {
        Desktop::setWidthForTests(desktopWidth);
        fm->show();
    }
    // Puts the cursor at (x, y) of the window and lets the work timer tick once.
    void tickWithCursorAt(int x, int y)
    {
        cursor = fm->pos() + QPoint(x, y);
        fm->Timer_WorkTimer();
    }
    bool activate()
    {
        fm->show();
        fm->activateWindow();
        QApplication::setActiveWindow(fm.get());
        return waitUntil([this] { return fm->isActiveWindow(); }, 5s);
    }
    QWidget* const* selectionControls() const
    {
        static QWidget* controls[9];
        QWidget* list[] = {fm->Img_Display_Fon2, fm->Img_Display, fm->Lbl4,    fm->edDisplay, fm->laLeft1,
                           fm->laRight1,         fm->btKick,      fm->btSetup, fm->btRefresh};
        std::copy(std::begin(list), std::end(list), controls);
        return controls;
    }

    QPoint cursor{-1000, -1000};
};

// The shape, written out as the bands of rows it keeps.
struct Band {
    int top, bottom, left, right;
};
const Band WindowBands[] = {
    {1, 2, 6, 796},     {2, 3, 4, 798},     {3, 4, 3, 799},     {4, 6, 2, 800},     {6, 596, 1, 801},
    {596, 598, 2, 800}, {598, 599, 3, 799}, {599, 600, 4, 798}, {600, 601, 6, 796},
};

// The columns row y keeps: [left, right), or nothing.
std::pair<int, int> keptColumns(int y)
{
    for (const Band& b : WindowBands)
        if (b.top <= y && y < b.bottom)
            return {b.left, b.right};
    return {0, 0};
}

TEST_F(WindowTest, TheWindowIsBorderless808By608AndClippedToItsShapeRowByRow)
{
    EXPECT_TRUE(fm->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(fm->size(), QSize(808, 608));
    const QRegion mask = fm->mask();
    const QImage& maskBitmap = ServerArtwork::WindowMask();
    ASSERT_EQ(maskBitmap.size(), QSize(802, 602));
    for (int y = 0; y < 608; ++y) {
        const auto [left, right] = keptColumns(y);
        for (int x = 0; x < 808; ++x) {
            const bool kept = left <= x && x < right;
            ASSERT_EQ(mask.contains(QPoint(x, y)), kept) << x << "," << y;
            if (x < 802 && y < 602) {
                ASSERT_EQ(qGray(maskBitmap.pixel(x, y)) > 127, kept) << "mask bitmap at " << x << "," << y;
            }
        }
    }
    // The four corners are cut in steps; the 6-pixel shadow depth is not shown.
    EXPECT_EQ(keptColumns(1), std::make_pair(6, 796));
    EXPECT_FALSE(mask.contains(QPoint(801, 300)));
    EXPECT_FALSE(mask.contains(QPoint(400, 601)));
}

TEST_F(WindowTest, TheArtworkHasItsFixedSizesAndTheButtonListItsNumbers)
{
    EXPECT_EQ(ServerArtwork::WindowBackground().size(), QSize(802, 602));
    EXPECT_EQ(ServerArtwork::IndicatorFrame().size(), QSize(125, 24));

    const TBitmapList& buttons = fm->BitmapList_Btn;
    EXPECT_EQ(buttons.Count(), 77);
    const struct {
        int first, last;
        QSize size;
    } used[] = {{0, 7, {22, 23}},   {21, 22, {23, 23}}, {42, 42, {40, 21}}, {44, 44, {40, 21}}, {48, 53, {17, 21}},
                {61, 61, {66, 21}}, {65, 65, {66, 21}}, {69, 69, {66, 21}}, {73, 73, {66, 21}}};
    QSet<int> withPicture;
    for (const auto& u : used)
        for (int i = u.first; i <= u.last; ++i) {
            EXPECT_EQ(buttons.Bitmap(i).size(), u.size) << "button bitmap " << i;
            withPicture.insert(i);
        }
    // The frame's middle is as high as its ends and wide enough for the widest unstretched use.
    EXPECT_EQ(buttons.Bitmap(54).height(), 21);
    EXPECT_GE(buttons.Bitmap(54).width(), 63);
    withPicture.insert(54);
    for (int i = 0; i < 77; ++i)
        if (!withPicture.contains(i)) {
            EXPECT_TRUE(buttons.Bitmap(i).isNull()) << "unused number " << i;
        }
    EXPECT_TRUE(buttons.Bitmap(-1).isNull());
    EXPECT_TRUE(buttons.Bitmap(77).isNull());
    // Hovered and normal pictures differ.
    for (const auto& pair : {std::pair{0, 1}, {2, 3}, {4, 5}, {6, 7}, {50, 51}, {52, 53}, {21, 22}})
        EXPECT_NE(buttons.Bitmap(pair.first), buttons.Bitmap(pair.second)) << pair.first;

    const TBitmapList& displays = fm->BitmapList_Display;
    EXPECT_EQ(displays.Count(), 9);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(displays.Bitmap(n).size(), QSize(260, 200)) << n;
        for (int m = 1; m < n; ++m)
            EXPECT_NE(displays.Bitmap(n), displays.Bitmap(m)) << "previews " << m << " and " << n;
    }
}

TEST_F(WindowTest, EveryImageControlDrawsItsListNumberWithItsCursor)
{
    const TBitmapList& btn = fm->BitmapList_Btn;
    const struct {
        TListImage* control;
        const TBitmapList* list;
        int index;
        QRect place;
        Qt::CursorShape cursor;
    } images[] = {
        {fm->Img_Port_Fon1, &btn, 48, {250, 136, 17, 21}, Qt::ArrowCursor},
        {fm->Img_Port_Fon2, &btn, 54, {267, 136, 87, 21}, Qt::ArrowCursor},
        {fm->Img_Port_Fon3, &btn, 49, {350, 136, 17, 21}, Qt::ArrowCursor},
        {fm->btStart, &btn, 44, {250, 180, 40, 21}, Qt::PointingHandCursor},
        {fm->btStop, &btn, 42, {293, 180, 40, 21}, Qt::PointingHandCursor},
        {fm->btKickAll, &btn, 61, {250, 380, 66, 21}, Qt::PointingHandCursor},
        {fm->Img_ClientName_Fon1, &btn, 48, {422, 136, 17, 21}, Qt::ArrowCursor},
        {fm->Img_ClientName_Fon2, &btn, 54, {439, 136, 312, 21}, Qt::ArrowCursor},
        {fm->Img_ClientName_Fon3, &btn, 49, {751, 136, 17, 21}, Qt::ArrowCursor},
        {fm->laLeft1, &btn, 52, {422, 180, 17, 21}, Qt::PointingHandCursor},
        {fm->Img_Display_Fon2, &btn, 54, {439, 180, 40, 21}, Qt::PointingHandCursor},
        {fm->laRight1, &btn, 50, {479, 180, 17, 21}, Qt::PointingHandCursor},
        {fm->Img_Display, &fm->BitmapList_Display, 1, {508, 167, 260, 200}, Qt::PointingHandCursor},
        {fm->btKick, &btn, 65, {422, 380, 66, 21}, Qt::PointingHandCursor},
        {fm->btSetup, &btn, 69, {520, 380, 66, 21}, Qt::PointingHandCursor},
        {fm->btRefresh, &btn, 73, {620, 380, 66, 21}, Qt::PointingHandCursor},
        {fm->Sb_Lang_Up, &btn, 52, {30, 490, 17, 21}, Qt::PointingHandCursor},
        {fm->Img_Lang_Fon, &btn, 54, {47, 490, 63, 21}, Qt::PointingHandCursor},
        {fm->Sb_Lang_Down, &btn, 50, {110, 490, 17, 21}, Qt::PointingHandCursor},
        {fm->Cb_MinFormShow, &btn, 21, {250, 470, 23, 23}, Qt::PointingHandCursor},
        {fm->Cb_AutoRun, &btn, 21, {250, 500, 23, 23}, Qt::PointingHandCursor},
        {fm->Cb_HintShow, &btn, 22, {422, 470, 23, 23}, Qt::PointingHandCursor}, // hints on by default
        {fm->Cb_LogOK, &btn, 22, {422, 500, 23, 23}, Qt::ArrowCursor},
    };
    fm->UpdateOptionImages();
    for (const auto& i : images) {
        SCOPED_TRACE(i.control->geometry().topLeft().x() * 1000 + i.control->geometry().topLeft().y());
        EXPECT_EQ(&i.control->BitmapList(), i.list);
        EXPECT_EQ(i.control->ListIndex(), i.index);
        EXPECT_EQ(i.control->geometry(), i.place);
        EXPECT_EQ(i.control->cursor().shape(), i.cursor);
        EXPECT_EQ(i.control->Picture().cacheKey(), i.list->Bitmap(i.index).cacheKey());
    }
    // The middle pieces that the frames stretch.
    EXPECT_TRUE(fm->Img_Port_Fon2->Stretch());
    EXPECT_TRUE(fm->Img_ClientName_Fon2->Stretch());
    EXPECT_FALSE(fm->Img_Display_Fon2->Stretch());
    EXPECT_FALSE(fm->Img_Lang_Fon->Stretch());
    // The caption buttons keep the arrow.
    for (TListImage* b : {fm->Sb_Help, fm->Sb_Internet, fm->Sb_Min, fm->Sb_Close})
        EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(fm->Cb_LogOK->isHidden());
    EXPECT_TRUE(fm->Lbl_LogOK->isHidden());
}

TEST_F(WindowTest, TextLabelsEditsAndTheSlotListHaveTheirFontsAndColours)
{
    const QColor field = tcolor(0xA15B12), text = tcolor(0xBBE1C8);
    const struct {
        QLabel* label;
        QRect place;
        bool opaque;
    } labels[] = {
        {fm->Lbl1, {42, 118, 104, 13}, true},         {fm->Lbl2, {250, 118, 78, 13}, true},
        {fm->Lbl3, {422, 118, 78, 13}, true},         {fm->Lbl4, {422, 164, 74, 13}, true},
        {fm->Lbl_Lang, {42, 474, 68, 13}, false},     {fm->Lbl_MinFormShow, {276, 474, 79, 13}, false},
        {fm->Lbl_AutoRun, {276, 504, 67, 13}, false}, {fm->Lbl_HintShow, {448, 474, 63, 13}, false},
        {fm->Lbl_LogOK, {448, 504, 64, 13}, false},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.place.x() * 1000 + l.place.y());
        EXPECT_EQ(l.label->geometry(), l.place);
        EXPECT_EQ(l.label->font().family(), QStringLiteral("Verdana"));
        EXPECT_EQ(l.label->font().pixelSize(), 11);
        EXPECT_TRUE(l.label->font().underline());
        EXPECT_EQ(l.label->palette().color(QPalette::WindowText), text);
        EXPECT_EQ(l.label->autoFillBackground(), l.opaque);
        if (l.opaque) {
            EXPECT_EQ(l.label->palette().color(QPalette::Window), field);
        }
    }

    const struct {
        QLineEdit* edit;
        QRect place;
        bool readOnly;
    } edits[] = {
        {fm->edPort, {270, 140, 60, 14}, false},
        {fm->edClientName, {443, 140, 220, 14}, true},
        {fm->edDisplay, {443, 184, 30, 14}, true},
        {fm->Edit_Lang, {52, 494, 53, 14}, true},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.place.x());
        EXPECT_EQ(e.edit->geometry(), e.place);
        EXPECT_FALSE(e.edit->hasFrame());
        EXPECT_EQ(e.edit->isReadOnly(), e.readOnly);
        EXPECT_EQ(e.edit->font().family(), QStringLiteral("Verdana"));
        EXPECT_EQ(e.edit->font().pixelSize(), 11);
        EXPECT_EQ(e.edit->palette().color(QPalette::Base), field);
        EXPECT_EQ(e.edit->palette().color(QPalette::Text), text);
    }
    EXPECT_EQ(fm->Edit_Lang->cursor().shape(), Qt::ForbiddenCursor);

    // The slot list: rows of 16 pixels, the selected one amber with text in the field colour,
    // also while the list has no focus.
    fm->Timer_WorkTimer();
    ASSERT_EQ(fm->lbClients->count(), 16);
    EXPECT_EQ(fm->lbClients->visualItemRect(fm->lbClients->item(0)).height(), 16);
    EXPECT_EQ(fm->lbClients->visualItemRect(fm->lbClients->item(1)).top(), 16);
    EXPECT_EQ(fm->lbClients->currentRow(), -1);
    EXPECT_EQ(fm->lbClients->font().family(), QStringLiteral("Verdana"));
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QPalette pal = fm->lbClients->palette();
        EXPECT_EQ(pal.color(group, QPalette::Base), field);
        EXPECT_EQ(pal.color(group, QPalette::Text), text);
        EXPECT_EQ(pal.color(group, QPalette::Highlight), tcolor(0x2FC5FA));
        EXPECT_EQ(pal.color(group, QPalette::HighlightedText), field);
    }
    // The log and the preview button lie below the visible area.
    EXPECT_GE(fm->meLog->y(), 608);
    EXPECT_GE(fm->Button1->y(), 608);
    EXPECT_EQ(fm->Button1->text(), QStringLiteral("Play display"));
}

TEST_F(WindowTest, TitlesFillTheirTextFromDeepBlueToPaleIn128Colours)
{
    for (TTitleLabel* t : {fm->Label_Title_Name, fm->Label_Title_Name_Shadow, fm->Lbl_Title_1, fm->Lbl_Title_2}) {
        EXPECT_EQ(t->FillColorAt(0), tcolor(0xBF5C02));
        EXPECT_EQ(t->FillColorAt(t->width() - 1), tcolor(0xFCFFE1));
        EXPECT_EQ(t->font().family(), QStringLiteral("Verdana"));
    }
    EXPECT_EQ(fm->Label_Title_Name->font().pixelSize(), 27);
    EXPECT_EQ(fm->Lbl_Title_1->font().pixelSize(), 19);
    EXPECT_TRUE(fm->Lbl_Title_1->font().bold());
    EXPECT_TRUE(fm->Lbl_Title_2->font().bold());
    EXPECT_EQ(fm->Lbl_Title_2->FontColor(), tcolor(0xC0C0C0));
    EXPECT_EQ(fm->Label_Title_Name->text(), QStringLiteral("Plakatix"));

    // Wide enough to show every band: exactly 128 colours, each band as wide as the next.
    TTitleLabel wide(QStringLiteral("x"));
    wide.resize(256, 20);
    QSet<QRgb> colours;
    for (int x = 0; x < 256; ++x) {
        colours.insert(wide.FillColorAt(x).rgb());
        if (x % 2 == 1) {
            EXPECT_EQ(wide.FillColorAt(x), wide.FillColorAt(x - 1)) << x;
        }
    }
    EXPECT_EQ(colours.size(), 128);
}

TEST_F(WindowTest, TheFirstShowBringsTheCaptionStripToItsPlacesWithTheNameInFront)
{
    // Until the first show the controls it places lie below the visible area.
    for (QWidget* w :
         std::initializer_list<QWidget*>{fm->Label_Title_Name, fm->Label_Title_Name_Shadow, fm->Sb_Help,
                                         fm->Sb_Internet, fm->Sb_Min, fm->Sb_Close, fm->Panel_Indicator_Start})
        EXPECT_GE(w->y(), 608) << w->metaObject()->className();

    showAt(1280);
    EXPECT_EQ(fm->pos(), QPoint(236, 10));
    const struct {
        QWidget* control;
        QRect place;
    } placed[] = {
        {fm->Label_Title_Name, {8, 2, 124, 34}},
        {fm->Label_Title_Name_Shadow, {9, 3, 124, 34}},
        {fm->Sb_Help, {702, 5, 22, 23}},
        {fm->Sb_Internet, {726, 5, 22, 23}},
        {fm->Sb_Min, {750, 5, 22, 23}},
        {fm->Sb_Close, {774, 5, 22, 23}},
        {fm->Panel_Indicator_Start, {750, 37, 22, 9}},
        {fm->Indicator_Start, {1, 1, 20, 7}},
        {fm->Lbl_Title_1, {15, 60, 89, 25}},
        {fm->Lbl_Title_2, {22, 420, 127, 25}},
    };
    for (const auto& p : placed) {
        EXPECT_EQ(p.control->geometry(), p.place) << p.place.x();
        EXPECT_TRUE(p.control->isVisible()) << p.place.x();
    }
    EXPECT_EQ(fm->Label_Title_Name->FontColor(), tcolor(0x26B9F0));
    EXPECT_EQ(fm->Label_Title_Name_Shadow->FontColor(), tcolor(0x0E60C5));
    EXPECT_EQ(fm->Lbl_Title_1->FontColor(), tcolor(0xB36A36));
    // In front of all controls, and behind all of them.
    QList<QWidget*> stack;
    for (QObject* child : fm->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            stack << w;
    EXPECT_EQ(stack.last(), fm->Label_Title_Name);
    EXPECT_EQ(stack.first(), fm->Label_Title_Name_Shadow);
    EXPECT_EQ(fm->childAt(20, 20), fm->Label_Title_Name);
    EXPECT_EQ(fm->Panel_Indicator_Start->Fill().size(), QSize(125, 24));
    EXPECT_EQ(fm->Indicator_Start->PenColor(), tcolor(0x805600));
}

TEST_F(WindowTest, EveryShowPutsTheWindowBackAtTheTopCentreOfTheWholeDesktop)
{
    const struct {
        int desktop;
        int left;
    } cases[] = {
        {1280, 236}, {3840, 1516}, {808, 0},    {809, 0}, {807, 0}, // -1 / 2 is cut toward zero
        {801, -3},   {800, -4},    {100, -354},
    };
    for (const auto& c : cases) {
        showAt(c.desktop);
        EXPECT_EQ(fm->pos(), QPoint(c.left, 10)) << c.desktop;
        // Dragged elsewhere and back from the tray: at the top centre again.
        fm->move(40, 300);
        fm->hide();
    }
}

// Only a return from minimised is a show of the window: a maximise or an unmaximise from the
// window system leaves the window where the window system puts it.
TEST_F(WindowTest, AMaximiseOrUnmaximiseLeavesTheWindowWhereTheWindowSystemPutsIt)
{
    showAt(1280);
    ASSERT_TRUE(waitUntil([this] { return fm->windowHandle() && fm->windowHandle()->isExposed(); }, 5s));
    fm->move(40, 300); // dragged away
    ASSERT_TRUE(waitUntil([this] { return fm->pos() == QPoint(40, 300); }, 5s));
    const QPoint maximised = fm->screen()->availableGeometry().topLeft();
    ASSERT_NE(maximised, QPoint(236, 10));
    const struct {
        const char* change;
        Qt::WindowStates state;
        QPoint at;
    } changes[] = {
        {"maximise", Qt::WindowMaximized, maximised},
        {"unmaximise", Qt::WindowNoState, {40, 300}},
    };
    for (const auto& c : changes) {
        fm->windowHandle()->setWindowStates(c.state);
        EXPECT_TRUE(waitUntil([&] { return fm->windowState() == c.state && fm->pos() == c.at; }, 5s))
            << c.change << ": at " << fm->pos().x() << "," << fm->pos().y();
        runEventsFor(100ms);
        EXPECT_EQ(fm->pos(), c.at) << c.change;
    }
}

TEST_F(WindowTest, TheIndicatorShowsTheListenersStateAtEveryShowInBothStates)
{
    showAt(1280);
    EXPECT_EQ(fm->Indicator_Start->BrushColor(), tcolor(0xC08000));
    EXPECT_EQ(fm->Indicator_Start->toolTip(), fmHelp->Txt_ServerStop);
    EXPECT_FALSE(fmHelp->Txt_ServerStop.isEmpty());
    fm->hide();

    start();
    // Painted otherwise meanwhile: the show takes the real state again.
    fm->Indicator_Start->setBrushColor(Qt::green);
    fm->Indicator_Start->setToolTip(QString());
    fm->show();
    EXPECT_EQ(fm->Indicator_Start->BrushColor(), QColor(255, 0, 0));
    EXPECT_EQ(fm->Indicator_Start->toolTip(), fmHelp->Txt_ServerStart);
    EXPECT_NE(fmHelp->Txt_ServerStart, fmHelp->Txt_ServerStop);
}

TEST_F(WindowTest, AReturnFromTheTrayAppliesTheLanguageAndTheCheckImagesAgain)
{
    showAt(1280);
    fm->Sb_MinClick();
    // Changed while the window was in the tray.
    fmLogo->LangIndex = fmLogo->LangIndex == 0 ? 1 : 0;
    fm->AutoRun = !fm->AutoRun;
    fm->MinFormShow = !fm->MinFormShow;
    fm->TrayIconDblClick();
    fmHelp->ApplyLanguage(); // what the show must have written
    const QString expectedLabel = fm->Lbl1->text();
    EXPECT_EQ(fm->Cb_AutoRun->ListIndex(), fm->AutoRun ? 22 : 21);
    EXPECT_EQ(fm->Cb_MinFormShow->ListIndex(), fm->MinFormShow ? 22 : 21);
    fm->Lbl1->setText(QString());
    fm->hide();
    fm->show();
    EXPECT_EQ(fm->Lbl1->text(), expectedLabel);
    EXPECT_FALSE(expectedLabel.isEmpty());
    EXPECT_EQ(fm->pos(), QPoint(236, 10));
}

TEST_F(WindowTest, HintsOfTheProgramFollowTheOptionAtEveryShow)
{
    fm->HintShow = false;
    showAt(1280);
    EXPECT_FALSE(ApplicationHints::ShowHint());
    fm->hide();
    fm->HintShow = true;
    fm->show();
    EXPECT_TRUE(ApplicationHints::ShowHint());
}

TEST_F(WindowTest, AHintIsARectangleOfTheHintColourWithItsBorderInVerdana12)
{
    showAt(1280);
    fm->Indicator_Start->setToolTip(QStringLiteral("Listener stopped"));
    const QPoint at = fm->Indicator_Start->mapToGlobal(QPoint(5, 3));
    QHelpEvent ask(QEvent::ToolTip, QPoint(5, 3), at);
    QApplication::sendEvent(fm->Indicator_Start, &ask);
    THintWindow* hint = ApplicationHints::Shown();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->Text(), QStringLiteral("Listener stopped"));
    EXPECT_EQ(hint->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(hint->font().pixelSize(), 12);
    const QImage drawn = hint->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(0, 0), tcolor(0x8D5010));
    EXPECT_EQ(drawn.pixelColor(drawn.width() - 1, drawn.height() - 1), tcolor(0x8D5010));
    EXPECT_EQ(drawn.pixelColor(1, 1), tcolor(0xCAFFFF));
    // Leaving the control takes the hint away.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(fm->Indicator_Start, &leave);
    EXPECT_EQ(ApplicationHints::Shown(), nullptr);

    // With hints off no hint appears.
    ApplicationHints::setShowHint(false);
    QApplication::sendEvent(fm->Indicator_Start, &ask);
    EXPECT_EQ(ApplicationHints::Shown(), nullptr);
    ApplicationHints::setShowHint(true);
}

// A hint goes 20 pixels below the pointer and lies wholly on the screen that holds the
// pointer, however near its edges the pointer is; off every screen, on the primary one. The
// desktop has two screens (see twoScreens), the second right of the primary and taller.
TEST_F(WindowTest, AHintStaysWhollyOnTheScreenOfThePointer)
{
    showAt(1280);
    fm->Indicator_Start->setToolTip(QStringLiteral("Listener stopped"));
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_TRUE(twoScreens) << "the desktop of two screens is made on the offscreen platform";
    ASSERT_EQ(screens.size(), 2);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect second = (screens[0] == QGuiApplication::primaryScreen() ? screens[1] : screens[0])->geometry();
    ASSERT_GT(second.bottom(), screen.bottom());
    const struct {
        const char* where;
        QPoint pointer;
        QRect on;
    } cases[] = {
        {"middle", screen.center(), screen},
        {"bottom edge", QPoint(screen.center().x(), screen.bottom() - 12), screen},
        {"bottom-right corner", screen.bottomRight() - QPoint(12, 12), screen},
        {"right edge", QPoint(screen.right(), screen.center().y()), screen},
        {"top-left corner", screen.topLeft(), screen},
        {"off every screen", second.bottomRight() + QPoint(500, 500), screen},
        {"second screen, middle", second.center(), second},
        {"second screen, low", QPoint(second.center().x(), second.bottom() - 12), second},
        {"second screen, bottom-right corner", second.bottomRight() - QPoint(12, 12), second},
        {"second screen, left edge low", QPoint(second.left(), second.bottom() - 5), second},
    };
    for (const auto& c : cases) {
        QHelpEvent ask(QEvent::ToolTip, QPoint(5, 3), c.pointer);
        QApplication::sendEvent(fm->Indicator_Start, &ask);
        THintWindow* hint = ApplicationHints::Shown();
        ASSERT_NE(hint, nullptr) << c.where;
        EXPECT_TRUE(c.on.contains(hint->geometry())) << c.where << ": hint at " << hint->x() << "," << hint->y();
        if (c.pointer == c.on.center()) {
            EXPECT_EQ(hint->pos(), c.pointer + QPoint(0, 20)) << c.where;
        }
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(fm->Indicator_Start, &leave);
    }
}

// ---- Work timer ------------------------------------------------------------------------------

TEST_F(WindowTest, AButtonIsHoveredStrictlyInsideItsRectangleNotOnItsLeftOrTopEdge)
{
    showAt(1280);
    struct Button {
        const char* name;
        TListImage* control;
        int w, h, hovered, normal;
    };
    const Button buttons[] = {
        {"Sb_Help", fm->Sb_Help, 22, 23, 0, 1},         {"Sb_Internet", fm->Sb_Internet, 22, 23, 2, 3},
        {"Sb_Min", fm->Sb_Min, 22, 23, 4, 5},           {"Sb_Close", fm->Sb_Close, 22, 23, 6, 7},
        {"Sb_Lang_Up", fm->Sb_Lang_Up, 17, 21, 53, 52}, {"Sb_Lang_Down", fm->Sb_Lang_Down, 17, 21, 51, 50},
    };
    // Points by the control's left (l), top (t) and hover size (w x h), and whether they hover it.
    const struct {
        const char* where;
        std::function<QPoint(int l, int t, int w, int h)> at;
        bool hovered;
    } points[] = {
        {"leftmost column", [](int l, int t, int, int) { return QPoint(l, t + 5); }, false},
        {"second column", [](int l, int t, int, int) { return QPoint(l + 1, t + 5); }, true},
        {"topmost row", [](int l, int t, int, int) { return QPoint(l + 5, t); }, false},
        {"second row", [](int l, int t, int, int) { return QPoint(l + 5, t + 1); }, true},
        {"rightmost column", [](int l, int t, int w, int) { return QPoint(l + w - 1, t + 5); }, true},
        {"past the right edge", [](int l, int t, int w, int) { return QPoint(l + w, t + 5); }, false},
        {"bottom row", [](int l, int t, int, int h) { return QPoint(l + 5, t + h - 1); }, true},
        {"below the bottom", [](int l, int t, int, int h) { return QPoint(l + 5, t + h); }, false},
        {"bottom-right corner", [](int l, int t, int w, int h) { return QPoint(l + w - 1, t + h - 1); }, true},
    };
    for (const Button& b : buttons) {
        for (const auto& p : points) {
            const QPoint at = p.at(b.control->x(), b.control->y(), b.w, b.h);
            tickWithCursorAt(at.x(), at.y());
            EXPECT_EQ(b.control->ListIndex(), p.hovered ? b.hovered : b.normal) << b.name << ": " << p.where;
        }
    }
    tickWithCursorAt(fm->Sb_Min->x() + 5, fm->Sb_Min->y() + 5);
    EXPECT_TRUE(fm->OverMin);
    EXPECT_FALSE(fm->OverHelp || fm->OverInternet || fm->OverClose || fm->OverLangUp || fm->OverLangDown);
}

TEST_F(WindowTest, TheCaptionButtonsAreHoveredOverTheirFixedSizeWhateverTheirWidgetSize)
{
    showAt(1280);
    fm->Sb_Close->resize(4, 4);
    fm->Sb_Close->hide();
    tickWithCursorAt(774 + 20, 5 + 20);
    EXPECT_TRUE(fm->Sb_Close->isVisible()); // every tick shows the caption buttons
    EXPECT_TRUE(fm->OverClose);
    EXPECT_EQ(fm->Sb_Close->ListIndex(), 6);
    // The language arrows count with their own size.
    fm->Sb_Lang_Up->resize(4, 4);
    tickWithCursorAt(30 + 10, 490 + 10);
    EXPECT_FALSE(fm->OverLangUp);
    EXPECT_EQ(fm->Sb_Lang_Up->ListIndex(), 52);
}

TEST_F(WindowTest, WhileTheWindowIsHiddenNoButtonIsHovered)
{
    showAt(1280);
    tickWithCursorAt(702 + 5, 5 + 5);
    ASSERT_EQ(fm->Sb_Help->ListIndex(), 0);
    fm->hide();
    fm->Timer_WorkTimer(); // the cursor is still where the button was
    EXPECT_FALSE(fm->OverHelp);
    const std::pair<TListImage*, int> normal[] = {{fm->Sb_Help, 1},  {fm->Sb_Internet, 3}, {fm->Sb_Min, 5},
                                                  {fm->Sb_Close, 7}, {fm->Sb_Lang_Up, 52}, {fm->Sb_Lang_Down, 50}};
    for (const auto& [button, index] : normal)
        EXPECT_EQ(button->ListIndex(), index);
}

TEST_F(WindowTest, TheNineClientControlsShowOnlyWhileASlotIsSelected)
{
    showAt(1280);
    fm->Timer_WorkTimer(); // the sixteen slots, none selected
    QWidget* const* nine = selectionControls();
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(nine[i]->isVisible()) << i;
    for (QWidget* stays :
         std::initializer_list<QWidget*>{fm->edClientName, fm->Img_ClientName_Fon1, fm->Img_ClientName_Fon2,
                                         fm->Img_ClientName_Fon3, fm->btKickAll, fm->Lbl3})
        EXPECT_TRUE(stays->isVisible());

    fm->lbClients->setCurrentRow(3);
    fm->Timer_WorkTimer();
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(nine[i]->isVisible()) << i;

    fm->lbClients->clearSelection();
    fm->Timer_WorkTimer();
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(nine[i]->isVisible()) << i;
}

// Taking the focus makes the list's first row current without selecting it: the row must
// look like every other unselected row, while a selected row shows in amber.
TEST_F(WindowTest, NoSlotLooksSelectedUnlessOneIs)
{
    showAt(1280);
    fm->Timer_WorkTimer(); // the sixteen slots, none selected
    ASSERT_TRUE(activate());
    const auto slotRow = [this](int row) {
        const QRect rect = fm->lbClients->visualItemRect(fm->lbClients->item(row));
        return fm->lbClients->viewport()->grab(rect).toImage();
    };
    const QImage unfocused = slotRow(0);
    fm->lbClients->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([this] { return fm->lbClients->hasFocus(); }, 5s));
    ASSERT_EQ(fm->lbClients->currentRow(), 0);
    ASSERT_TRUE(fm->lbClients->selectedItems().isEmpty());
    EXPECT_EQ(slotRow(0), unfocused);

    const QImage unselected = slotRow(3);
    fm->lbClients->setCurrentRow(3);
    EXPECT_NE(slotRow(3), unselected);
    EXPECT_EQ(slotRow(0), unfocused);
}

TEST_F(WindowTest, StartMinimisedSendsTheWindowToTheTrayAtTheFirstActiveTickOnly)
{
    fm->MinFormShow = true;
    fm->Timer_WorkTimer(); // not shown, not active: the rule waits
    EXPECT_TRUE(fm->FirstActivation);
    ASSERT_TRUE(activate());
    fm->Timer_WorkTimer();
    EXPECT_FALSE(fm->FirstActivation);
    EXPECT_FALSE(fm->isVisible());
    EXPECT_TRUE(fm->TrayIcon->isVisible());

    // Back from the tray: the rule has fired and never fires again.
    fm->TrayIconDblClick();
    ASSERT_TRUE(activate());
    fm->Timer_WorkTimer();
    EXPECT_TRUE(fm->isVisible());
}

TEST_F(WindowTest, WithStartMinimisedTheShownWindowGoesToTheTrayAtTheNextTick)
{
    fm->MinFormShow = true;
    showAt(1280);
    ASSERT_TRUE(waitUntil([this] { return fm->isActiveWindow(); }, 5s));
    fm->Timer_WorkTimer();
    EXPECT_FALSE(fm->isVisible());
    EXPECT_FALSE(fm->FirstActivation);
}

TEST_F(WindowTest, WithoutStartMinimisedTheRuleEndsAtTheFirstActiveTickAndStaysEnded)
{
    fm->MinFormShow = false;
    ASSERT_TRUE(activate());
    fm->Timer_WorkTimer();
    EXPECT_FALSE(fm->FirstActivation);
    EXPECT_TRUE(fm->isVisible());
    // Switched on later: nothing happens.
    fm->MinFormShow = true;
    fm->Timer_WorkTimer();
    EXPECT_TRUE(fm->isVisible());
}

TEST_F(WindowTest, TheBackgroundDragsTheWindowAndAControlDoesNot)
{
    showAt(1280);
    const QPoint before = fm->pos();
    const auto drag = [this](QWidget* target, QPoint from, QPoint by) {
        const QPoint global = target->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent move(QEvent::MouseMove, from + by, global + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(fm.get(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, from + by, global + by, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(fm.get(), &release);
    };
    // A point of the background that no control covers (left margin beside the panels).
    ASSERT_EQ(fm->childAt(8, 300), nullptr);
    drag(fm.get(), QPoint(8, 300), QPoint(30, 20));
    EXPECT_EQ(fm->pos(), before + QPoint(30, 20));

    // A label passes the press on to the window, which starts no drag from there.
    const QPoint after = fm->pos();
    drag(fm->Lbl1, QPoint(3, 3), QPoint(30, 20));
    EXPECT_EQ(fm->pos(), after);
}

// The screen can show the window elsewhere than Qt holds it (placed while it was being shown):
// the press says where it really is, and the window followed by hand moves from there, by
// exactly as far as the pointer.
TEST_F(WindowTest, ADragFollowedByHandStartsFromWhereThePressShowsTheWindow)
{
    showAt(1280);
    ASSERT_TRUE(waitUntil([this] { return fm->windowHandle() && fm->windowHandle()->isExposed(); }, 5s));
    const QPoint held = fm->pos();
    const QPoint shown = held + QPoint(37, -6);
    const QPoint local(8, 300);
    ASSERT_EQ(fm->childAt(local), nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, shown + local, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(fm.get(), &press);
    ASSERT_EQ(fm->pos(), held) << "Qt took the true place at once: nothing is stale";
    const QPoint by(30, 20);
    QMouseEvent move(QEvent::MouseMove, local + by, local + by, shown + local + by, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(fm.get(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + by, local + by, shown + local + by, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(fm.get(), &release);
    EXPECT_TRUE(waitUntil([&] { return fm->pos() == shown + by; }, 5s))
        << "at " << fm->pos().x() << "," << fm->pos().y() << " for " << (shown + by).x() << "," << (shown + by).y();
    runEventsFor(200ms);
    EXPECT_EQ(fm->pos(), shown + by);
}

} // namespace
