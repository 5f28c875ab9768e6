// The align routine of forms: top, bottom, right, then client; hidden children take no
// space; and forms that re-dock their panels when they or the panels change.
#include "controls.h"
#include "form.h"
#include "qt_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

// One table row: the client area handed to DockItems, the children in list order, and the bounds
// each child must have afterwards, matched by index.
struct DockCase {
    const char* name;
    QRect client;
    std::vector<DockItem> items;
    std::vector<QRect> expected;
};

// The cases show the order: top children take strips first, then bottom, then right, then client
// gets the rest. Within one side, list order decides. In the mixed case, the first bottom child
// gets the outer edge, y 660-60=600, and the second sits above it at 520. The right column is 300
// wide at x 500, between y 80 and 520.
TEST(DockItems, SharesTheClientAreaInItsOrder)
{
    // In the last case, the top strip leaves 20 rows and the bottom strip is placed at 100-80=20.
    // The right child keeps its 300 width, so x becomes 200-300=-100 with height 0. The client
    // ends up 0 by 0.
    const std::vector<DockCase> cases = {
        {"client alone", {0, 0, 800, 600}, {{alClient, true, {5, 5, 10, 10}}}, {{0, 0, 800, 600}}},
        {"top banners stack downwards",
         {0, 0, 800, 600},
         {{alTop, true, {0, 0, 1, 80}}, {alTop, true, {0, 0, 1, 30}}, {alClient, true, {}}},
         {{0, 0, 800, 80}, {0, 80, 800, 30}, {0, 110, 800, 490}}},
        {"the first bottom child keeps the bottom edge",
         {0, 0, 800, 660},
         {{alBottom, true, {0, 0, 1, 60}},
          {alTop, true, {0, 0, 1, 80}},
          {alClient, true, {}},
          {alRight, true, {0, 0, 300, 1}},
          {alBottom, true, {0, 0, 1, 80}}},
         {{0, 600, 800, 60}, {0, 0, 800, 80}, {0, 80, 500, 440}, {500, 80, 300, 440}, {0, 520, 800, 80}}},
        {"a hidden child takes no space and keeps its bounds",
         {0, 0, 800, 660},
         {{alBottom, false, {1, 2, 3, 60}}, {alBottom, true, {0, 0, 1, 80}}, {alClient, true, {}}},
         {{1, 2, 3, 60}, {0, 580, 800, 80}, {0, 0, 800, 580}}},
        {"right children go leftwards",
         {0, 0, 1000, 500},
         {{alRight, true, {0, 0, 300, 1}}, {alRight, true, {0, 0, 100, 1}}, {alClient, true, {}}},
         {{700, 0, 300, 500}, {600, 0, 100, 500}, {0, 0, 600, 500}}},
        {"undocked children stay where they are",
         {0, 0, 400, 300},
         {{alNone, true, {3, 4, 185, 41}}, {alTop, true, {0, 0, 1, 80}}},
         {{3, 4, 185, 41}, {0, 0, 400, 80}}},
        {"no room left gives empty client and right children",
         {0, 0, 200, 100},
         {{alTop, true, {0, 0, 1, 80}},
          {alBottom, true, {0, 0, 1, 80}},
          {alRight, true, {0, 0, 300, 1}},
          {alClient, true, {}}},
         {{0, 0, 200, 80}, {0, 20, 200, 80}, {-100, 80, 300, 0}, {0, 80, 0, 0}}},
    };
    for (const DockCase& c : cases) {
        // DockItems writes the bounds back into the list it is given, so each case works on its
        // own copy.
        std::vector<DockItem> items = c.items;
        QVector<DockItem> list(items.begin(), items.end());
        DockItems(c.client, list);
        // Docking must neither add nor drop items, or the index comparison below would be
        // meaningless.
        ASSERT_EQ(list.size(), qsizetype(c.expected.size())) << c.name;
        for (qsizetype i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].bounds, c.expected[i]) << c.name << ", item " << i;
    }
}

// The form is 800x660. The bottom bar takes y 600 to 660, the banner takes 0 to 80, and the right
// column and the content share the 520 rows in between.
TEST(TForm, RedocksOnResizeAndWhenPanelsChange)
{
    TForm form;
    auto* bar = new TPanel(&form);
    bar->setAlign(alBottom);
    bar->setHeight(60);
    auto* banner = new TPanel(&form);
    banner->setAlign(alTop);
    banner->setHeight(80);
    auto* content = new TPanel(&form);
    content->setAlign(alClient);
    auto* column = new TPanel(&form);
    column->setAlign(alRight);
    int resizes = 0;
    form.OnResize = [&](QObject* sender) {
        EXPECT_EQ(sender, &form);
        ++resizes;
    };
    form.show();
    form.resize(800, 660);
    QCoreApplication::processEvents();
    EXPECT_GT(resizes, 0);
    EXPECT_EQ(bar->geometry(), QRect(0, 600, 800, 60));
    EXPECT_EQ(banner->geometry(), QRect(0, 0, 800, 80));
    // A new panel is 185 wide until someone sizes it.
    EXPECT_EQ(column->geometry(), QRect(615, 80, 185, 520));
    EXPECT_EQ(content->geometry(), QRect(0, 80, 615, 520));

    // There is no processEvents call before the checks, so a panel's size change must re-dock its
    // siblings at once. The content shrinks to 800-300=500.
    column->setWidth(300);
    EXPECT_EQ(column->geometry(), QRect(500, 80, 300, 520));
    EXPECT_EQ(content->geometry(), QRect(0, 80, 500, 520));

    // The hidden bar's 60 rows go back to the middle: 520+60=580.
    bar->hide();
    EXPECT_EQ(column->geometry(), QRect(500, 80, 300, 580));
    EXPECT_EQ(content->geometry(), QRect(0, 80, 500, 580));
    bar->show();
    EXPECT_EQ(content->geometry(), QRect(0, 80, 500, 520));

    // At 1024x768 the bar sits at 768-60=708. The column starts at 1024-300=724 and is 708-80=628
    // high.
    form.resize(1024, 768);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->geometry(), QRect(0, 708, 1024, 60));
    EXPECT_EQ(column->geometry(), QRect(724, 80, 300, 628));
}

TEST(TForm, EscapeLeavesTheModalLoopRunning)
{
    TForm form;
    bool stillOpen = false;
    // A zero-delay timer fires only once ShowModal's loop is running, so the key press and the
    // Close happen inside the modal loop.
    QTimer::singleShot(0, &form, [&] {
        QTest::keyClick(&form, Qt::Key_Escape);
        QCoreApplication::processEvents();
        stillOpen = form.isVisible();
        form.Close();
    });
    // This returns only after the Close in the timer ends the loop.
    form.ShowModal();
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(form.isVisible());
}

} // namespace
