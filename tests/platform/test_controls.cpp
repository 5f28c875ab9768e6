// The controls of the layout form: proportional picture drawing at the top-left, panel
// painting, text heights, shortcuts, popup menus, file dialogs and guarded handlers.
#include "action.h"
#include "application.h"
#include "controls.h"
#include "opendialog.h"
#include "popupmenu.h"
#include "qt_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <stdexcept>
#include <vector>

namespace {

struct ProportionalCase {
    QSize picture;
    QSize box;
    QSize expected;
};

TEST(ProportionalSize, FitsByAspectWithTruncation)
{
    const std::vector<ProportionalCase> cases = {
        {{640, 480}, {940, 600}, {800, 600}}, // wide picture, height is tight
        {{640, 480}, {300, 600}, {300, 225}}, // wide picture, width is tight
        {{480, 640}, {600, 300}, {225, 300}}, // tall picture, height is tight
        {{480, 640}, {100, 600}, {100, 133}}, // tall picture, width is tight: 133.33 truncated
        {{100, 100}, {300, 200}, {200, 200}}, // square: height first
        {{100, 100}, {150, 400}, {150, 150}},
        {{10, 10}, {1000, 1000}, {1000, 1000}}, // enlarged
        {{3, 1}, {100, 100}, {100, 33}},
        {{0, 10}, {100, 100}, {}},
        {{10, 10}, {0, 100}, {}},
        {{10, 10}, {100, -5}, {}},
    };
    // The picture is scaled to fit the box while keeping its aspect ratio, and fractions are
    // truncated. For 480×640 in 100×600 the width is tight and 640 × 100 / 480 = 133.33 becomes
    // 133. Any zero or negative dimension gives an empty size.
    for (const ProportionalCase& c : cases)
        EXPECT_EQ(ProportionalSize(c.picture, c.box), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.box.width() << "x" << c.box.height();
}

TEST(TImage, DrawsTheScaledPictureAtItsTopLeftCorner)
{
    QWidget background;
    background.setAutoFillBackground(true);
    QPalette palette = background.palette();
    palette.setColor(QPalette::Window, Qt::green);
    background.setPalette(palette);
    background.resize(300, 300);
    auto* image = new TImage(&background);
    image->setGeometry(0, 0, 300, 300);
    image->setStretch(true);
    image->setProportional(true);
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    image->setPicture(red);
    // For a 200×100 picture in a 300×300 box the width is the tight side, so the picture becomes
    // 300×150 placed at the top-left.
    EXPECT_EQ(image->PictureRect(), QRect(0, 0, 300, 150));

    const QImage shot = background.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(299, 149)), QColor(Qt::red));
    // The rows just below the 150-pixel picture show the green background, so nothing is painted
    // outside PictureRect.
    EXPECT_EQ(QColor(shot.pixel(150, 152)), QColor(Qt::green));
    EXPECT_EQ(QColor(shot.pixel(299, 299)), QColor(Qt::green));

    // Without Proportional the picture fills the box; without Stretch it keeps its size.
    image->setProportional(false);
    EXPECT_EQ(image->PictureRect(), QRect(0, 0, 300, 300));
    image->setStretch(false);
    // Without stretching, the picture keeps its own 200×100 size.
    EXPECT_EQ(image->PictureRect(), QRect(0, 0, 200, 100));

    // No room or no picture: nothing drawn, nothing fails.
    image->setStretch(true);
    image->setProportional(true);
    image->resize(0, 0);
    EXPECT_TRUE(image->PictureRect().isEmpty());
    image->setPicture(QImage());
    image->resize(100, 100);
    EXPECT_TRUE(image->PictureRect().isEmpty());
    // With an empty PictureRect, the grab only checks that painting completes without failing.
    background.grab();
}

class CountingPanel : public TPanel {
public:
    using TPanel::TPanel;
    int painted = 0;
    bool hadCanvas = false;

protected:
    // Paint first records whether Canvas() points at the painter it was handed. It then throws, so
    // the test can see whether the panel catches exceptions from its own paint.
    void Paint(QPainter& canvas) override
    {
        TPanel::Paint(canvas);
        hadCanvas = Canvas() == &canvas;
        ++painted;
        throw std::runtime_error("paint failed");
    }
};

TEST(TPanel, PaintsColourBevelAndCaptionAndGuardsItsPaint)
{
    QStringList errors;
    Application::setErrorSink([&](const QString& m) { errors << m; });
    CountingPanel panel;
    panel.resize(200, 100);
    panel.setColor(0xB36A36);
    panel.setBevelOuter(bvNone);
    QImage shot = panel.grab().toImage();
    // A TColor keeps red in its low byte, so 0xB36A36 appears as QColor(0x36, 0x6A, 0xB3).
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(0x36, 0x6A, 0xB3));
    EXPECT_EQ(QColor(shot.pixel(100, 50)), QColor(0x36, 0x6A, 0xB3));
    EXPECT_GT(panel.painted, 0);
    EXPECT_TRUE(panel.hadCanvas);
    // Once painting ends, Canvas() is null again, so it is valid only inside Paint.
    EXPECT_EQ(panel.Canvas(), nullptr);
    // The exception leaves neither the paint nor grab; its message reaches the error sink instead.
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last(), QStringLiteral("paint failed"));

    panel.setBevelOuter(bvRaised);
    panel.setCaption(QStringLiteral("Caption"));
    shot = panel.grab().toImage();
    // With a raised bevel the left edge is drawn white and the right edge differs from the fill
    // colour.
    EXPECT_EQ(QColor(shot.pixel(0, 50)), QColor(Qt::white));
    EXPECT_NE(QColor(shot.pixel(199, 50)), QColor(0x36, 0x6A, 0xB3));
    bool captionDrawn = false;
    // The caption is detected by scanning the central 80×20 area for any pixel not in the fill
    // colour, without matching glyph shapes.
    for (int x = 60; x < 140; ++x)
        for (int y = 40; y < 60; ++y)
            captionDrawn = captionDrawn || QColor(shot.pixel(x, y)) != QColor(0x36, 0x6A, 0xB3);
    EXPECT_TRUE(captionDrawn);
    Application::setErrorSink({});
}

TEST(TextControls, HeightFollowsTheFontAndColourIsTheBackground)
{
    TEdit edit;
    TStaticText text;
    const int editSmall = edit.height();
    const int textSmall = text.height();
    edit.setFontSize(18);
    text.setFontSize(18);
    EXPECT_GT(edit.height(), editSmall);
    EXPECT_GT(text.height(), textSmall);
    // After the font grows, the static text must be at least as tall as one line of the font.
    EXPECT_GE(text.height(), QFontMetrics(text.font()).height());
    text.setCaption(QStringLiteral("Текст"));
    text.setColor(0xB36A36);
    text.resize(100, text.height());
    const QImage shot = text.grab().toImage();
    // The rightmost pixel of the top row shows the colour, so the colour fills the whole control
    // rather than only the text behind it.
    EXPECT_EQ(QColor(shot.pixel(99, 0)), QColor(0x36, 0x6A, 0xB3));
}

TEST(TStaticText, ShowsMarkupAsPlainText)
{
    TStaticText text;
    text.setCaption(QStringLiteral("<b>bold</b> & <img src=\"/etc/x.png\">"));
    // The caption is stored unchanged and shown as plain text, so neither tags nor image
    // references are interpreted.
    EXPECT_EQ(text.textFormat(), Qt::PlainText);
    EXPECT_EQ(text.Caption(), QStringLiteral("<b>bold</b> & <img src=\"/etc/x.png\">"));
}

TEST(ShortCutToKeySequence, TranslatesWindowsShortcutValues)
{
    // 49221 is 0xC045. 0x4000 means Ctrl, as the next line shows, and 0x45 is 'E', which leaves
    // 0x8000 for Alt.
    EXPECT_EQ(ShortCutToKeySequence(49221), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    EXPECT_EQ(ShortCutToKeySequence(0x4000 | 'S'), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(ShortCutToKeySequence(0x2000 | '1'), QKeySequence(Qt::SHIFT | Qt::Key_1));
    EXPECT_TRUE(ShortCutToKeySequence(0).isEmpty());
    // A key code the translation does not map gives an empty sequence even with Ctrl set.
    EXPECT_TRUE(ShortCutToKeySequence(0x4000 | 0x70).isEmpty());
}

TEST(Handlers, EscapingExceptionsReachTheDefaultErrorHandler)
{
    QStringList errors;
    Application::setErrorSink([&](const QString& m) { errors << m; });
    TButton button;
    button.OnClick = [&](QObject* sender) {
        // The sender passed to the handler is the control itself.
        EXPECT_EQ(sender, &button);
        throw std::runtime_error("button");
    };
    QTest::mouseClick(&button, Qt::LeftButton);
    TAction action(QStringLiteral("act"), nullptr);
    action.OnExecute = [](QObject*) { throw std::runtime_error("action"); };
    action.trigger();
    TMenuItem item(QStringLiteral("item"), nullptr);
    item.OnClick = [](QObject*) { throw std::runtime_error("item"); };
    item.trigger();
    // The three messages arrive in order. Each exception was caught where its control ran the
    // handler, not thrown out of the click or trigger.
    EXPECT_EQ(errors, QStringList({QStringLiteral("button"), QStringLiteral("action"), QStringLiteral("item")}));
    EXPECT_FALSE(button.autoDefault());
    Application::setErrorSink({});
}

TEST(TPopupMenu, RemembersTheControlItWasOpenedOn)
{
    TPopupMenu menu;
    auto* item = new TMenuItem(QStringLiteral("Выбрать изображение"), &menu);
    menu.Add(item);
    EXPECT_EQ(menu.Items(), QList<TMenuItem*>({item}));
    EXPECT_EQ(menu.Menu()->actions().size(), 1);

    QWidget holder;
    auto* image = new TImage(&holder);
    image->resize(50, 50);
    image->setPopupMenu(&menu);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(image, &event);
    // PopupComponent names the control that received the context-menu event.
    EXPECT_EQ(menu.PopupComponent(), image);
    // The menu is hidden before the next event, so one popup never stays open over the next.
    menu.Menu()->hide();

    auto* panel = new TPanel(&holder);
    panel->setPopupMenu(&menu);
    QCoreApplication::sendEvent(panel, &event);
    EXPECT_EQ(menu.PopupComponent(), panel);
    menu.Menu()->hide();

    delete panel;
    // Deleting the panel clears PopupComponent, so the menu keeps no pointer to a destroyed
    // control.
    EXPECT_EQ(menu.PopupComponent(), nullptr);
}

TEST(TOpenDialog, TheChooserAnswersForTheOperator)
{
    TOpenDialog dialog;
    dialog.setFileName(QStringLiteral("before"));
    TOpenDialog::setChooser([](const TOpenDialog&) { return std::optional<QString>(); });
    // A chooser that returns no value makes Execute fail and leaves the old file name in place.
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), QStringLiteral("before"));
    TOpenDialog::setChooser(
        [](const TOpenDialog&) { return std::optional<QString>(QStringLiteral("/data/clip.avi")); });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), QStringLiteral("/data/clip.avi"));
    // The chooser is reset so that later tests do not inherit the stubbed answer.
    TOpenDialog::setChooser({});
}

} // namespace
