// The gauge render tool from outside: its command line, exit status and PNG file.
#include "bmp_writer.h"
#include "gauge_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The tool's path inside the build tree, set by the build through PLAKATIX_BINARY_DIR.
const QString Tool = QStringLiteral(PLAKATIX_BINARY_DIR "/tools/gaugeshot");

struct ToolRun {
    // -1 stands for a run that timed out or crashed. No case expects that status, so such a run
    // fails the test.
    int status = -1;
    QString errors;
};

// Runs the tool with the given arguments, waiting at most 60 s, and collects its standard error
// for the messages the tests check.
ToolRun gaugeshot(const QStringList& args)
{
    QProcess p;
    p.start(Tool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

class GaugeShot : public ::testing::Test {
protected:
    // A fresh directory for each test, so the output file never exists beforehand. The error test
    // relies on that. out is built from dir, so dir must stay declared first.
    QTemporaryDir dir;
    QString out = dir.filePath(QStringLiteral("gauge.png"));
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(GaugeShot, WritesTheWholeClientAreaAsAnRgbPng)
{
    // With only the output path, every property keeps its default.
    ASSERT_EQ(gaugeshot({out}).status, 0);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first 33 bytes cover the PNG signature and the IHDR chunk. Bytes 16 to 23 hold the width
    // and height as big-endian integers, byte 24 the bit depth, and byte 25 the colour type.
    const QByteArray head = file.read(33);
    ASSERT_EQ(head.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(head.mid(16, 8), QByteArray("\0\0\0\x96\0\0\0\x14", 8)); // 150 x 20
    EXPECT_EQ(int(head[24]), 8);                                       // 8 bits a channel
    EXPECT_TRUE(head[25] == 2 || head[25] == 6);                       // RGB or RGBA
    const QImage image(out);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));       // the frame
    EXPECT_EQ(image.pixel(3, 3), qRgb(255, 255, 255)); // the empty bar
}

TEST_F(GaugeShot, AppliesTheArgumentsInOrder)
{
    // Name=value pairs follow the output path. ForeColor takes a $-prefixed hex TColor, so $0000FF
    // shows as red in the image.
    ASSERT_EQ(
        gaugeshot({out, QStringLiteral("Width=40"), QStringLiteral("Height=10"), QStringLiteral("BorderStyle=0"),
                   QStringLiteral("ShowText=0"), QStringLiteral("ForeColor=$0000FF"), QStringLiteral("Progress=70"),
                   QStringLiteral("MaxValue=140"), QStringLiteral("StepProgress=0")})
            .status,
        0);
    const QImage image(out);
    ASSERT_EQ(image.size(), QSize(40, 10));
    // Progress 70 of 0..140 is 50 %: 20 of the 41 pixels of the bar's length.
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(image.pixel(x, 5), x < 20 ? qRgb(255, 0, 0) : qRgb(255, 255, 255)) << x;
}

TEST_F(GaugeShot, TexturesFromBitmapFiles)
{
    const TBitmap back = splashBackTexture(), fore = splashForeTexture();
    // The two textures are written at 32 and 24 bits a pixel, so the tool reads both depths.
    ASSERT_TRUE(writeBmp(path("back.bmp"), back, 32));
    ASSERT_TRUE(writeBmp(path("fore.bmp"), fore, 24));
    const ToolRun run =
        gaugeshot({out, QStringLiteral("Width=140"), QStringLiteral("Height=15"), QStringLiteral("BorderStyle=0"),
                   QStringLiteral("ShowText=0"), QStringLiteral("TextureOnBack=") + path("back.bmp"),
                   QStringLiteral("TextureOnFore=") + path("fore.bmp"), QStringLiteral("TransparentFore=1"),
                   QStringLiteral("StepProgress=61")});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    const QImage image(out);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 140; ++x) {
            const TColor f = fore.Pixel(x % 6, y);
            // Left of column 86 the fore texture shows, with its PureGreen pixels transparent to
            // the back texture. Elsewhere the back texture shows.
            const TColor want = x < 86 && f != PureGreen ? f : back.Pixel(x % 6, y);
            // TColor keeps red in the low byte, so the channels are swapped for qRgb.
            ASSERT_EQ(image.pixel(x, y), qRgb(want & 0xFF, (want >> 8) & 0xFF, (want >> 16) & 0xFF)) << x << "," << y;
        }
    // An empty value empties the texture again.
    ASSERT_EQ(gaugeshot({out, QStringLiteral("ShowText=0"), QStringLiteral("TextureOnBack=") + path("back.bmp"),
                         QStringLiteral("TextureOnBack=")})
                  .status,
              0);
    EXPECT_EQ(QImage(out).pixel(5, 5), qRgb(255, 255, 255));
}

TEST_F(GaugeShot, ExitStatusAndNoFileOnErrors)
{
    // Status 2 means an argument the tool cannot parse: an unknown name, a missing '=', a bad
    // number, an overflow, an out-of-range choice, an unknown style or an unreadable file. Status
    // 3 means a value the gauge rejects when it is applied.
    struct Case {
        QStringList args;
        int status;
        const char* message; // part of what standard error says
    } cases[] = {
        {{QStringLiteral("Colour=1")}, 2, "Colour"},
        {{QStringLiteral("Progress")}, 2, "Progress"},
        {{QStringLiteral("Progress=ten")}, 2, "ten"},
        {{QStringLiteral("Progress=99999999999")}, 2, "99999999999"},
        {{QStringLiteral("ShowText=2")}, 2, "ShowText"},
        {{QStringLiteral("Kind=4")}, 2, "Kind"},
        {{QStringLiteral("Font.Style=heavy")}, 2, "heavy"},
        {{QStringLiteral("TextureOnFore=/nonexistent/t.bmp")}, 2, "t.bmp"},
        {{QStringLiteral("MinValue=101")}, 3, "Value must be between -2147483647 and 99"},
        {{QStringLiteral("MaxValue=-1")}, 3, "Value must be between 1 and 2147483647"},
        {{QStringLiteral("Text=%s")}, 3, "Format '%s' invalid or incompatible with argument"},
        // A bad argument is found before anything is applied.
        {{QStringLiteral("MinValue=101"), QStringLiteral("Nothing=1")}, 2, "Nothing"},
    };
    for (const Case& c : cases) {
        const ToolRun run = gaugeshot(QStringList{out} + c.args);
        EXPECT_EQ(run.status, c.status) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.message))) << run.errors.toStdString();
        // No error, of either status, may leave an output file behind.
        EXPECT_FALSE(QFile::exists(out)) << c.args.join(u' ').toStdString();
    }
    // With no arguments at all, not even the output path, the tool exits with status 2.
    EXPECT_EQ(gaugeshot({}).status, 2);
}

TEST_F(GaugeShot, LoadingSkipsTheRangeTests)
{
    // MinValue=200 comes before MaxValue=300. Without --loading, applying it fails the range test
    // and the run exits with 3.
    const QStringList range{QStringLiteral("MinValue=200"), QStringLiteral("MaxValue=300"),
                            QStringLiteral("Progress=250"), QStringLiteral("BorderStyle=0"),
                            QStringLiteral("ShowText=0")};
    EXPECT_EQ(gaugeshot(QStringList{out} + range).status, 3);
    // --loading goes before the output path and lets the same arguments apply unchecked.
    ASSERT_EQ(gaugeshot(QStringList{QStringLiteral("--loading"), out} + range).status, 0);
    const QImage image(out);
    EXPECT_EQ(image.pixel(74, 10), qRgb(0, 0, 128)); // 50 %: 75 of 151 pixels
    EXPECT_EQ(image.pixel(75, 10), qRgb(255, 255, 255));
}

TEST_F(GaugeShot, FontArguments)
{
    // Font.Style= empties the style set just before it, and ColorOnBackground takes a plain
    // decimal number. With FixTextColor the fixed green must win over both text colours.
    const ToolRun run = gaugeshot({out, QStringLiteral("Progress=100"), QStringLiteral("Font.Name=DejaVu Sans"),
                                   QStringLiteral("Font.Height=-14"), QStringLiteral("Font.Style=bold,italic"),
                                   QStringLiteral("Font.Style="), QStringLiteral("Font.Color=$00FF00"),
                                   QStringLiteral("Font.FixTextColor=1"), QStringLiteral("Font.ColorOnFilled=$0000FF"),
                                   QStringLiteral("Font.ColorOnBackground=255")});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    const QImage image(out);
    int green = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 150; ++x)
            green += image.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_GT(green, 10); // the fixed colour, not the two text colours
}

} // namespace
