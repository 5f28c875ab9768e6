// Building and clearing the nine display types: which elements exist, where they hang
// and at which index, in every mode.
#include "support_display.h"

#include <QStringList>

#include <vector>

namespace {

// Each row describes one display type: its panels' docking in creation order, the panel and point
// size of each text box, and the panel index of its one video or picture.
struct TypeCase {
    int type;
    std::vector<TAlign> panelAligns; // one entry per panel, in creation order
    std::vector<int> boxPanels;      // the panel of each text box, by index
    std::vector<int> boxFontSizes;
    int videoPanel;   // -1: no video
    int picturePanel; // -1: no picture
};

// Types 1 to 4 carry a video and 5 to 8 a picture on the same panel plans. Type 3, for example,
// has a top banner P0 with an 18-point box, the media panel P1 and a right column P2 with four
// 16-point boxes. Type 9 has one undocked panel and nothing on it.
const std::vector<TypeCase> typeCases = {
    {1, {alClient}, {}, {}, 0, -1},
    {2, {alTop, alClient}, {0}, {18}, 1, -1},
    {3, {alTop, alClient, alRight}, {0, 2, 2, 2, 2}, {18, 16, 16, 16, 16}, 1, -1},
    {4, {alTop, alClient, alRight, alBottom}, {0, 2, 2, 2, 2, 3}, {18, 16, 16, 16, 16, 18}, 1, -1},
    {5, {alClient}, {}, {}, -1, 0},
    {6, {alTop, alClient}, {0}, {18}, -1, 1},
    {7, {alTop, alClient, alRight}, {0, 2, 2, 2, 2}, {18, 16, 16, 16, 16}, -1, 1},
    {8, {alTop, alClient, alRight, alBottom}, {0, 2, 2, 2, 2, 3}, {18, 16, 16, 16, 16, 18}, -1, 1},
    {9, {alNone}, {}, {}, -1, -1},
};

// Kind 1 uses the edit control and any other kind the static text.
QWidget* boxControl(const TDisplayTextBox* box)
{
    return box->Kind == 1 ? static_cast<QWidget*>(box->Edit) : static_cast<QWidget*>(box->StaticText);
}

// Everything a build decides, as text, so that two builds can be compared whole.
QString describe(const TfmDisplaySetup& form)
{
    // Elements are listed in their list order, so a rebuild that reorders or moves anything gives
    // different text. Parents are written as panel indices, not pointers, because a rebuild makes
    // new widgets, and indexOf gives -1 for a parent outside Panels.
    QStringList parts;
    for (const TExPanel* p : form.Panels)
        parts << QStringLiteral("P align=%1 bevel=%2 menu=%3 rect=%4,%5,%6,%7")
                     .arg(p->Align())
                     .arg(p->BevelOuter())
                     .arg(p->PopupMenu() == form.pmVideo ? QStringLiteral("video")
                          : p->PopupMenu()               ? QStringLiteral("other")
                                                         : QStringLiteral("none"))
                     .arg(p->x())
                     .arg(p->y())
                     .arg(p->width())
                     .arg(p->height());
    for (const TDisplayTextBox* b : form.TextBoxes) {
        QWidget* c = boxControl(b);
        parts << QStringLiteral("T kind=%1 panel=%2 font=%3 rect=%4,%5,%6")
                     .arg(b->Kind)
                     .arg(form.Panels.indexOf(static_cast<TExPanel*>(c->parentWidget())))
                     .arg(c->font().pointSize())
                     .arg(c->x())
                     .arg(c->y())
                     .arg(c->width());
    }
    for (const TImage* i : form.Images)
        parts << QStringLiteral("I tag=%1 panel=%2 rect=%3,%4,%5,%6")
                     .arg(i->Tag())
                     .arg(form.Panels.indexOf(static_cast<TExPanel*>(i->parentWidget())))
                     .arg(i->x())
                     .arg(i->y())
                     .arg(i->width())
                     .arg(i->height());
    for (const TMediaPlayer* m : form.MediaPlayers)
        parts << QStringLiteral("M panel=%1").arg(form.Panels.indexOf(static_cast<TExPanel*>(m->Display())));
    return parts.join(QLatin1Char('\n'));
}

// Each type case is combined with modes 0, 1 and 2, giving 27 instances.
class LayoutBuild : public LayoutTest, public ::testing::WithParamInterface<std::tuple<TypeCase, int>> {};

TEST_P(LayoutBuild, CreatesTheElementsOfTheTypeAtTheirIndices)
{
    const auto& [c, mode] = GetParam();
    // The build follows the global CurrentDisplayType, so it is set before BuildLayout.
    CurrentDisplayType = c.type;
    TfmDisplaySetup form;
    form.Mode = std::uint8_t(mode);
    form.resize(1024, 768);
    form.BuildLayout();
    // Building must be false again after the build, because FormResize places nothing while it is
    // set.
    EXPECT_FALSE(form.Building);

    ASSERT_EQ(form.Panels.size(), qsizetype(c.panelAligns.size()));
    for (size_t i = 0; i < c.panelAligns.size(); ++i) {
        EXPECT_EQ(form.Panels[i]->Align(), c.panelAligns[i]) << "panel " << i;
        EXPECT_EQ(form.Panels[i]->parentWidget(), &form);
        EXPECT_EQ(form.Panels[i]->Color(), 0xB36A36);
    }

    ASSERT_EQ(form.TextBoxes.size(), qsizetype(c.boxPanels.size()));
    // Mode 0 gets edit boxes (kind 1) and the other modes static text (kind 2).
    const int expectedKind = mode == 0 ? 1 : 2;
    for (size_t i = 0; i < c.boxPanels.size(); ++i) {
        const TDisplayTextBox* box = form.TextBoxes[i];
        EXPECT_EQ(box->Kind, expectedKind) << "box " << i;
        ASSERT_NE(boxControl(box), nullptr);
        // The other control pointer stays null, so each box has exactly one control.
        EXPECT_EQ(mode == 0 ? box->StaticText == nullptr : box->Edit == nullptr, true);
        EXPECT_EQ(boxControl(box)->parentWidget(), form.Panels[c.boxPanels[i]]) << "box " << i;
        EXPECT_EQ(boxControl(box)->font().pointSize(), c.boxFontSizes[i]) << "box " << i;
        EXPECT_EQ(box->Text(), QString());
    }

    EXPECT_EQ(form.MediaPlayers.size(), c.videoPanel >= 0 ? 1 : 0);
    EXPECT_EQ(form.Images.size(), c.picturePanel >= 0 ? 1 : 0);
    // ImageFiles runs parallel to Images, one file name per picture.
    EXPECT_EQ(form.ImageFiles.size(), form.Images.size());
    for (int p = 0; p < form.Panels.size(); ++p) {
        const bool isVideoPanel = p == c.videoPanel;
        const bool isPicturePanel = p == c.picturePanel;
        EXPECT_EQ(form.Panels[p]->PopupMenu(), isVideoPanel ? form.pmVideo : nullptr) << "panel " << p;
        // Only in mode 0 is the media panel's bevel raised; the video panel carries pmVideo in
        // every mode.
        const bool raised = mode == 0 && (isVideoPanel || isPicturePanel);
        EXPECT_EQ(form.Panels[p]->BevelOuter(), raised ? bvRaised : bvNone) << "panel " << p;
    }
    if (c.videoPanel >= 0) {
        const TMediaPlayer* player = form.MediaPlayers[0];
        EXPECT_EQ(player->Display(), form.Panels[c.videoPanel]);
        EXPECT_EQ(player->parent(), &form);
        EXPECT_FALSE(player->Visible());
        EXPECT_EQ(player->VisibleButtons(), 0);
        // Right after the build the player is hidden, has no buttons and has no file open.
        EXPECT_FALSE(const_cast<TMediaPlayer*>(player)->IsOpen());
    }
    if (c.picturePanel >= 0) {
        const TImage* image = form.Images[0];
        EXPECT_EQ(image->parentWidget(), form.Panels[c.picturePanel]);
        EXPECT_EQ(image->Tag(), 0);
        EXPECT_TRUE(image->Stretch());
        EXPECT_TRUE(image->Proportional());
        EXPECT_EQ(image->PopupMenu(), form.pmPicture);
        EXPECT_EQ(form.ImageFiles[0], QString());
    }
}

TEST_P(LayoutBuild, ClearAndRebuildGiveTheSameEntries)
{
    const auto& [c, mode] = GetParam();
    CurrentDisplayType = c.type;
    TfmDisplaySetup form;
    form.Mode = std::uint8_t(mode);
    form.resize(900, 700);
    form.BuildLayout();
    // Taken before clearing, so the rebuild at the same size must reproduce it line for line.
    const QString first = describe(form);

    // Clearing must empty the four lists, and the child checks below also require the widgets
    // themselves to be gone.
    form.ClearLayout();
    EXPECT_TRUE(form.Panels.isEmpty());
    EXPECT_TRUE(form.TextBoxes.isEmpty());
    EXPECT_TRUE(form.Images.isEmpty());
    EXPECT_TRUE(form.MediaPlayers.isEmpty());
    // Nothing of the old layout is left behind in the form.
    EXPECT_TRUE(form.findChildren<TExPanel*>().isEmpty());
    EXPECT_TRUE(form.findChildren<TMediaPlayer*>().isEmpty());
    EXPECT_TRUE(form.findChildren<TImage*>().isEmpty());
    EXPECT_TRUE(form.findChildren<TEdit*>().isEmpty());
    EXPECT_TRUE(form.findChildren<TStaticText*>().isEmpty());

    form.BuildLayout();
    EXPECT_EQ(describe(form), first);
}

// Names such as type3_mode1 show a failing case's type and mode.
std::string caseName(const ::testing::TestParamInfo<std::tuple<TypeCase, int>>& info)
{
    return "type" + std::to_string(std::get<0>(info.param).type) + "_mode" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, LayoutBuild,
                         ::testing::Combine(::testing::ValuesIn(typeCases), ::testing::Values(0, 1, 2)), caseName);

TEST_F(LayoutTest, TypesOutsideOneToNineBuildNothing)
{
    // Values outside 1 to 9 build no element, yet Building still ends false.
    for (int type : {0, -1, 10, 1000}) {
        CurrentDisplayType = type;
        TfmDisplaySetup form;
        form.BuildLayout();
        EXPECT_TRUE(form.Panels.isEmpty()) << type;
        EXPECT_TRUE(form.TextBoxes.isEmpty()) << type;
        EXPECT_TRUE(form.Images.isEmpty()) << type;
        EXPECT_TRUE(form.MediaPlayers.isEmpty()) << type;
        EXPECT_FALSE(form.Building);
    }
}

// Clearing twice with nothing built must not fail, and Panel1, which is not part of the layout,
// stays.
TEST_F(LayoutTest, ClearingAnEmptyFormDoesNothing)
{
    TfmDisplaySetup form;
    form.ClearLayout();
    form.ClearLayout();
    EXPECT_TRUE(form.Panels.isEmpty());
    EXPECT_NE(form.Panel1, nullptr);
}

TEST_F(LayoutTest, ClearStopsAPlayingVideoBeforeFreeingIt)
{
    // The type 1 player finds 1.avi in the media folder, since no layout file names another video.
    addMedia(QStringLiteral("1.avi"), QStringLiteral("1.avi"));
    CurrentDisplayType = 1;
    TfmDisplaySetup form;
    form.Mode = 2;
    form.BuildLayout();
    form.LoadLayout();
    form.StartVideos();
    // Waits up to ten seconds so that ClearLayout meets a running player.
    ASSERT_TRUE(waitUntil([&] { return form.MediaPlayers[0]->Mode() == mpPlaying; }, 10s));
    // A QPointer becomes null when its object is destroyed, which shows whether clearing deleted
    // the player.
    QPointer<TMediaPlayer> player = form.MediaPlayers[0];
    form.ClearLayout();
    EXPECT_TRUE(player.isNull());
    EXPECT_TRUE(form.MediaPlayers.isEmpty());
    // Events run for a while after the clear, so any late message from the stopped player would
    // reach `errors`.
    runEventsFor(200ms);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutTest, TextBoxOfAnUnknownKindHasNoControl)
{
    QWidget holder;
    // Kind 3 is neither 1 nor 2, so no control is made: every setter is ignored, the getters give
    // 0 or an empty string and the holder gets no children.
    TDisplayTextBox box(&holder, 3, &holder);
    EXPECT_EQ(box.Edit, nullptr);
    EXPECT_EQ(box.StaticText, nullptr);
    box.setWidth(100);
    box.setText(QStringLiteral("x"));
    box.setFontSize(20);
    box.setLeft(5);
    EXPECT_EQ(box.Width(), 0);
    EXPECT_EQ(box.Height(), 0);
    EXPECT_EQ(box.Text(), QString());
    EXPECT_TRUE(holder.children().isEmpty());
}

TEST_F(LayoutTest, TextBoxesActOnTheirControl)
{
    QWidget holder;
    for (int kind : {1, 2}) {
        // The box is held in a unique_ptr so it can be destroyed mid-loop and its control checked.
        auto box = std::make_unique<TDisplayTextBox>(&holder, kind, &holder);
        box->setLeft(7);
        box->setTop(9);
        box->setWidth(123);
        box->setText(QStringLiteral("Привет"));
        // Edit and StaticText share the QWidget base, so either control can be checked by
        // position.
        QWidget* control = kind == 1 ? static_cast<QWidget*>(box->Edit) : box->StaticText;
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry().topLeft(), QPoint(7, 9)) << kind;
        EXPECT_EQ(box->Width(), 123) << kind;
        EXPECT_EQ(box->Text(), QStringLiteral("Привет")) << kind;
        // The height follows the font: a larger font makes a higher box.
        const int small = box->Height();
        box->setFontSize(24);
        EXPECT_GT(box->Height(), small) << kind;
        QPointer<QWidget> watch = control;
        // Destroying the box must destroy its control too, which the QPointer shows.
        box.reset();
        EXPECT_TRUE(watch.isNull()) << kind;
    }
}

} // namespace
