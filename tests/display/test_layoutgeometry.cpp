// Placing a built layout: docked panel rectangles, text box widths and centring, the
// inset picture, the fitted video, the editor's cross, and resizes that find elements
// missing or sizes that leave no room.
#include "layoutgeometry.h"
#include "sample_media.h"
#include "support_display.h"

#include <QImage>

#include <vector>

namespace {

TEST(TextBoxWidth, IsTheNearestIntegerToFourFifths)
{
    const std::vector<std::pair<int, int>> cases = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {300, 240}, {808, 646}, {1024, 819}, {1366, 1093}, {1920, 1536}, {7, 6}, {8, 6},
    };
    for (const auto& [width, expected] : cases)
        EXPECT_EQ(TextBoxWidth(width), expected) << width;
}

struct FitCase {
    QSize video;
    QSize panel;
    std::optional<QRect> expected;
};

TEST(FittedVideoRect, ScalesByTheTighterSideAndKeepsTheInset)
{
    const std::vector<FitCase> cases = {
        {{320, 240}, {724, 608}, QRect(20, 20, 684, 503)},
        // k = 1.5; 151.5 goes to the even neighbour 152.
        {{200, 101}, {300, 200}, QRect(20, 20, 260, 112)},
        // 154.5 goes to 154.
        {{206, 103}, {309, 400}, QRect(20, 20, 269, 114)},
        // Height is the tight side: the video leaves room to the right.
        {{320, 240}, {1280, 800}, QRect(20, 20, 1027, 760)},
        {{320, 240}, {320, 240}, QRect(20, 20, 280, 200)},
        // A panel narrower than the inset gives a width below zero, passed on as it is.
        {{320, 240}, {30, 400}, QRect(20, 20, -10, -18)},
        {{0, 240}, {724, 608}, std::nullopt},
        {{320, 0}, {724, 608}, std::nullopt},
    };
    for (const FitCase& c : cases) {
        const auto r = FittedVideoRect(c.video, c.panel);
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        if (r) {
            EXPECT_EQ(*r, *c.expected) << c.video.width() << "x" << c.video.height() << " in " << c.panel.width() << "x"
                                       << c.panel.height();
        }
    }
}

// The docked panels of each type for a client area CW x CH (the editor's CH lies above
// its button bar); type 9's panel covers the whole form.
std::vector<QRect> expectedPanels(int type, int cw, int ch, QSize form)
{
    switch (type) {
    case 1:
    case 5:
        return {QRect(0, 0, cw, ch)};
    case 2:
    case 6:
        return {QRect(0, 0, cw, 80), QRect(0, 80, cw, ch - 80)};
    case 3:
    case 7:
        return {QRect(0, 0, cw, 80), QRect(0, 80, cw - 300, ch - 80), QRect(cw - 300, 80, 300, ch - 80)};
    case 4:
    case 8:
        return {QRect(0, 0, cw, 80), QRect(0, 80, cw - 300, ch - 160), QRect(cw - 300, 80, 300, ch - 160),
                QRect(0, ch - 80, cw, 80)};
    case 9:
        return {QRect(QPoint(0, 0), form)};
    }
    return {};
}

struct DockCase {
    std::uint8_t mode;
    QSize form;
};

class PanelDocking : public LayoutTest, public ::testing::WithParamInterface<std::tuple<int, DockCase>> {};

TEST_P(PanelDocking, PanelsFollowTheDockingOfTheirType)
{
    const auto& [type, c] = GetParam();
    auto form = openForm(c.mode, type, c.form.width(), c.form.height());
    const int barHeight = c.mode == 0 ? 60 : 0;
    EXPECT_EQ(form->Panel1->isVisible(), c.mode == 0);
    if (c.mode == 0) {
        EXPECT_EQ(form->Panel1->geometry(), QRect(0, c.form.height() - 60, c.form.width(), 60));
    }
    const auto expected = expectedPanels(type, c.form.width(), c.form.height() - barHeight, c.form);
    ASSERT_EQ(form->Panels.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(form->Panels[i]->geometry(), expected[i]) << "P" << i;
    if (type == 9) {
        EXPECT_EQ(form->Panels[0]->Caption(), QStringLiteral("test"));
    }
    // The picture sits 20 pixels inside its panel.
    if (!form->Images.isEmpty()) {
        const QWidget* panel = form->Images[0]->parentWidget();
        EXPECT_EQ(form->Images[0]->geometry(), QRect(20, 20, panel->width() - 40, panel->height() - 40));
    }
    EXPECT_TRUE(errors.isEmpty());
}

std::string dockName(const ::testing::TestParamInfo<std::tuple<int, DockCase>>& info)
{
    const auto& c = std::get<1>(info.param);
    return "type" + std::to_string(std::get<0>(info.param)) + "_mode" + std::to_string(c.mode) + "_"
           + std::to_string(c.form.width()) + "x" + std::to_string(c.form.height());
}

INSTANTIATE_TEST_SUITE_P(AllTypes, PanelDocking,
                         ::testing::Combine(::testing::Range(1, 10),
                                            ::testing::Values(DockCase{0, {800, 660}}, DockCase{0, {1100, 900}},
                                                              DockCase{1, {1024, 768}}, DockCase{2, {1366, 768}},
                                                              DockCase{1, {808, 500}})),
                         dockName);

QWidget* control(const TDisplayTextBox* box)
{
    return box->Kind == 1 ? static_cast<QWidget*>(box->Edit) : box->StaticText;
}

TEST_F(LayoutTest, Type4PlayerPlacesBannersAndColumnAt1024)
{
    auto form = openForm(1, 4, 1024, 768);
    ASSERT_EQ(form->TextBoxes.size(), 6);
    for (int i : {0, 5}) {
        const TDisplayTextBox* box = form->TextBoxes[i];
        EXPECT_EQ(box->Width(), 819) << i;
        EXPECT_EQ(control(box)->x(), 103) << i;
        EXPECT_EQ(control(box)->y(), 40 - box->Height() / 2) << i;
    }
    EXPECT_EQ(form->Panels[2]->x(), 724);
    const int tops[] = {10, 60, 110, 160};
    for (int i = 1; i <= 4; ++i) {
        const TDisplayTextBox* box = form->TextBoxes[i];
        EXPECT_EQ(box->Width(), 240) << i;
        EXPECT_EQ(control(box)->pos(), QPoint(30, tops[i - 1])) << i;
    }
}

TEST_F(LayoutTest, BannerWidthsRoundToTheNearestPixel)
{
    for (const auto& [width, expected] : {std::pair{808, 646}, std::pair{1366, 1093}}) {
        auto form = openForm(2, 6, width, 600);
        EXPECT_EQ(form->TextBoxes[0]->Width(), expected) << width;
        EXPECT_EQ(control(form->TextBoxes[0])->x(), width / 2 - expected / 2) << width;
    }
}

TEST_F(LayoutTest, ColumnBoxesKeepTheirTopsInALowColumn)
{
    auto form = openForm(1, 8, 1024, 250);
    // The column is 250 - 160 = 90 high; its lower boxes lie beyond its edge.
    EXPECT_EQ(form->Panels[2]->height(), 90);
    EXPECT_EQ(control(form->TextBoxes[3])->y(), 110);
    EXPECT_EQ(control(form->TextBoxes[4])->y(), 160);
}

TEST_F(LayoutTest, NothingMovesWhileBuilding)
{
    auto form = openForm(1, 3, 1024, 768);
    form->TextBoxes[0]->setWidth(5);
    form->TextBoxes[1]->setTop(333);
    form->Building = true;
    form->FormResize(nullptr);
    EXPECT_EQ(form->TextBoxes[0]->Width(), 5);
    EXPECT_EQ(control(form->TextBoxes[1])->y(), 333);
    form->Building = false;
    form->FormResize(nullptr);
    EXPECT_EQ(form->TextBoxes[0]->Width(), 819);
    EXPECT_EQ(control(form->TextBoxes[1])->y(), 10);
}

// Where every element of the form stands and what it shows.
QList<QRect> placement(const TfmDisplaySetup& form)
{
    QList<QRect> rects;
    for (const TExPanel* panel : form.Panels)
        rects << panel->geometry();
    for (const TDisplayTextBox* box : form.TextBoxes)
        rects << (control(box) ? control(box)->geometry() : QRect());
    for (const TImage* image : form.Images)
        rects << image->geometry() << image->PictureRect();
    for (const TMediaPlayer* player : form.MediaPlayers)
        rects << player->DisplayRect();
    return rects;
}

TEST_F(LayoutTest, ResizeLeavesMissingElementsAloneForAnyType)
{
    // The client may switch the type while the form still shows another layout. A type that
    // is none (-1, 0, 10), and a type whose every element is missing (the form built nothing
    // or only the test panel), move nothing; other mixtures must merely not fail.
    for (int built : {0, 1, 2, 5, 6, 9}) {
        for (int current : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
            SCOPED_TRACE(testing::Message() << "built " << built << ", current " << current);
            CurrentDisplayType = built;
            TfmDisplaySetup form;
            form.Mode = 1;
            form.BuildLayout();
            form.resize(700, 500);
            form.show();
            runEventsFor(5ms);
            const QList<QRect> before = placement(form);
            CurrentDisplayType = current;
            form.FormResize(nullptr);
            if (current < 1 || current > 9 || built == 0 || built == 9) {
                EXPECT_EQ(placement(form), before);
            }
            form.resize(700 + current, 500);
            runEventsFor(5ms);
            form.FormResize(nullptr);
        }
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutTest, TinyFormsGiveEmptyBoxesAndNeverFail)
{
    for (int type = 1; type <= 9; ++type) {
        for (std::uint8_t mode : {0, 1}) {
            auto form = openForm(mode, type, 30, 20);
            form->FormResize(nullptr);
            for (TImage* image : form->Images) {
                EXPECT_EQ(image->width(), 0) << type;
                EXPECT_TRUE(image->PictureRect().isEmpty());
            }
            form->grab();
        }
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutTest, PreviewFitsThePlayingVideoIntoItsPanel)
{
    addMedia(QStringLiteral("1.avi"), QStringLiteral("1.avi"));
    auto form = openForm(2, 1, 724, 608);
    TMediaPlayer* player = form->MediaPlayers[0];
    ASSERT_TRUE(waitUntil([&] { return player->Mode() == mpPlaying; }, 10s));
    form->FormResize(nullptr);
    EXPECT_EQ(player->DisplayRect(), QRect(20, 20, 684, 503));
    EXPECT_EQ(player->Display(), form->Panels[0]);
    // Players show no editor marks.
    EXPECT_EQ(form->Panels[0]->Caption(), QString());
    EXPECT_EQ(form->Panels[0]->BevelOuter(), bvNone);
}

// Most containers do not declare the video's size where the player reads it when it opens;
// the full-screen player fits the video all the same, once its size shows.
TEST_F(LayoutTest, FullScreenPlayerFitsVideosOfEveryContainerOnceTheirSizeIsKnown)
{
    struct Case {
        const char* file;
        int type;
        int formWidth;
        int formHeight;
        QRect fitted; // in the 724 x 608 video panel of each case
    };
    const Case cases[] = {
        {"sample-h264.mp4", 1, 724, 608, QRect(20, 20, 684, 367)},   // 256 x 144
        {"sample-mpeg4.mkv", 3, 1024, 688, QRect(20, 20, 684, 503)}, // 200 x 150
        {"no-size.avi", 1, 724, 608, QRect(20, 20, 684, 503)},       // 320 x 240
    };
    const QColor panelColour = QColor::fromRgb(0x36, 0x6a, 0xb3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QString::fromLatin1(c.file);
        if (name.endsWith(QLatin1String(".avi")))
            writeFile(mediaFolder() + name, aviWithoutFrameSize());
        else
            addMedia(name, name);
        writeFile(layoutFilePath(), "[DisplayParams_Client1_" + QByteArray::number(c.type)
                                        + "]\r\nMediaPlayers_0_FileName=C:\\Media\\" + QByteArray(c.file) + "\r\n");
        auto form = openForm(1, c.type, c.formWidth, c.formHeight);
        TMediaPlayer* player = form->MediaPlayers[0];
        TExPanel* panel = form->Panels[c.type == 1 ? 0 : 1];
        ASSERT_EQ(panel->size(), QSize(724, 608));
        ASSERT_TRUE(waitUntil([&] { return player->FramesPresented() >= 5; }, 15s));
        EXPECT_EQ(player->DisplayRect(), c.fitted);
        EXPECT_EQ(player->Display(), panel);

        // The picture lies where the rectangle says, not at the natural size at (1, 1).
        player->Stop();
        runEventsFor(100ms);
        const QImage image = panel->grab().toImage();
        const QRect r = c.fitted;
        EXPECT_NE(image.pixelColor(r.right() - 2, r.bottom() - 2), panelColour) << "inside, far corner";
        EXPECT_EQ(image.pixelColor(r.right() + 4, r.center().y()), panelColour) << "right of it";
        EXPECT_EQ(image.pixelColor(r.center().x(), r.bottom() + 4), panelColour) << "below it";
        EXPECT_EQ(image.pixelColor(10, 10), panelColour) << "above and left of it";
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutTest, EditorShowsMediaFileNamesOnRaisedPanels)
{
    auto video = openForm(0, 3, 800, 660);
    EXPECT_FALSE(video->MediaPlayers[0]->IsOpen());
    EXPECT_EQ(video->Panels[1]->Caption(), mediaFolder() + QStringLiteral("1.avi"));
    EXPECT_EQ(video->Panels[1]->BevelOuter(), bvRaised);

    // The picture's name is shown even though the picture did not load.
    auto picture = openForm(0, 5, 800, 660);
    EXPECT_TRUE(picture->Images[0]->Picture().isNull());
    EXPECT_EQ(picture->Panels[0]->Caption(), mediaFolder() + QStringLiteral("1.bmp"));
}

bool isBlack(QRgb pixel) { return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40; }

// Whether a black pixel lies within one pixel of the point.
bool blackNear(const QImage& image, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p(x + dx, y + dy);
            if (image.rect().contains(p) && isBlack(image.pixel(p)))
                return true;
        }
    return false;
}

struct CrossCase {
    int type;
    std::uint8_t mode;
    int panel;
    bool cross;
};

TEST_F(LayoutTest, EditorCrossesOutPanelsWithoutAnEditableText)
{
    const std::vector<CrossCase> cases = {
        {1, 0, 0, true},  {5, 0, 0, true},  {6, 0, 1, true},  {8, 0, 1, true},  {9, 0, 0, true},  {6, 0, 0, false},
        {7, 0, 2, false}, {8, 0, 3, false}, {5, 2, 0, false}, {1, 1, 0, false}, {9, 1, 0, false}, {3, 2, 1, false},
    };
    for (const CrossCase& c : cases) {
        auto form = openForm(c.mode, c.type, 800, 660);
        TExPanel* panel = form->Panels[c.panel];
        const QImage image = panel->grab().toImage();
        ASSERT_EQ(image.size(), panel->size());
        const int w = image.width(), h = image.height();
        int crossPoints = 0;
        // Points on both diagonals away from the centred caption.
        for (int x : {w / 10, w / 5, 4 * w / 5, 9 * w / 10}) {
            const int down = x * (h - 1) / (w - 1);
            const int up = (w - 1 - x) * (h - 1) / (w - 1);
            crossPoints += blackNear(image, x, down) ? 1 : 0;
            crossPoints += blackNear(image, x, up) ? 1 : 0;
        }
        EXPECT_EQ(crossPoints, c.cross ? 8 : 0) << "type " << c.type << " mode " << int(c.mode) << " P" << c.panel;
        EXPECT_EQ(isBlack(image.pixel(0, 0)), c.cross) << "type " << c.type << " P" << c.panel;
        EXPECT_EQ(isBlack(image.pixel(w - 1, 0)), c.cross) << "type " << c.type << " P" << c.panel;
    }
}

} // namespace
