// Pixel bitmaps from bitmap files and to and from Qt images.
#include "bitmapimage.h"
#include "bmp_writer.h"
#include "coded_bitmap.h"
#include "exception.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace {

::testing::AssertionResult samePixels(const TBitmap& actual, const TBitmap& expected)
{
    // The comparison fails on a size mismatch and stops at the first differing pixel, naming only
    // that one.
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < actual.Height(); ++y)
        for (int x = 0; x < actual.Width(); ++x)
            if (actual.Pixel(x, y) != expected.Pixel(x, y))
                return ::testing::AssertionFailure() << "(" << x << "," << y << ") differs";
    return ::testing::AssertionSuccess();
}

TEST(BitmapFiles, TwentyFourAndThirtyTwoBitsPerPixel)
{
    QTemporaryDir dir;
    const TBitmap picture = codedBitmap(6, 15);
    // The same 6×15 picture is written at each depth and read back, and must come back pixel for
    // pixel as a colour bitmap.
    for (int bits : {24, 32}) {
        const QString path = dir.filePath(QStringLiteral("t%1.bmp").arg(bits));
        ASSERT_TRUE(writeBmp(path, picture, bits));
        const TBitmap loaded = LoadBitmapFromFile(path);
        ASSERT_EQ(loaded.Width(), 6);
        ASSERT_EQ(loaded.Height(), 15);
        EXPECT_FALSE(loaded.Monochrome());
        EXPECT_TRUE(samePixels(loaded, picture)) << bits << " bits";
        // The loaded bitmap's transparent colour is its bottom-left pixel, which is (0, 14) in a
        // 15-row picture.
        EXPECT_EQ(loaded.TransparentColor(), coded(0, 14));
    }
    EXPECT_THROW(LoadBitmapFromFile(dir.filePath(QStringLiteral("missing.bmp"))), Exception);
    QFile bad(dir.filePath(QStringLiteral("bad.bmp")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file carries the "BM" signature but no valid header or pixels. Loading it must throw
    // Exception, just as loading a file that does not exist must.
    bad.write("BM this is no bitmap at all, only words");
    bad.close();
    EXPECT_THROW(LoadBitmapFromFile(bad.fileName()), Exception);
}

TEST(BitmapFiles, ImagesBothWays)
{
    const TBitmap picture = codedBitmap(5, 3);
    const QImage image = ImageFromBitmap(picture);
    EXPECT_EQ(image.pixel(2, 1), qRgb(0x40, 2, 1));
    // Converting the image back must reproduce every pixel of the original bitmap.
    EXPECT_TRUE(samePixels(BitmapFromImage(image), picture));
    QImage mono(4, 4, QImage::Format_Mono);
    // A one-bit image filled with index 1 must convert to a monochrome bitmap.
    mono.fill(1);
    EXPECT_TRUE(BitmapFromImage(mono).Monochrome());
}

} // namespace
