/*
 * Provides the LayoutTest fixture shared by the display tests. SetUp gives each test a temporary
 * program folder with a data subfolder, points the executable name into it and collects error
 * messages in `errors`. TearDown undoes each of these and resets the display globals. The path
 * helpers all build on programFolder, and openForm builds, loads, shows and sizes a form in that
 * order.
 */
#include "support_display.h"
#include "qt_application.h"

#include "application.h"
#include "opendialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

// The source directory macro is a string literal joined to the path at compile time, so the result
// is a path into the source tree whatever the working directory.
QString sampleMedia(const QString& name) { return QStringLiteral(PLAKATIX_SOURCE_DIR "/resources/media/") + name; }

void LayoutTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("data")));
    Application::setExeName(programFolder() + QStringLiteral("Plakatix"));
    // The lambda captures the fixture, so TearDown clears the sink before the fixture goes away.
    Application::setErrorSink([this](const QString& message) { errors << message; });
    fmDisplaySetup = nullptr;
    CurrentDisplayType = 0;
    LayoutPending = false;
}

void LayoutTest::TearDown()
{
    TOpenDialog::setChooser({});
    Application::setErrorSink({});
    Application::setExeName(QString());
    CurrentDisplayType = 0;
    fmDisplaySetup = nullptr;
}

QString LayoutTest::programFolder() const { return dir.path() + QLatin1Char('/'); }
QString LayoutTest::mediaFolder() const { return programFolder() + QStringLiteral("data/"); }
QString LayoutTest::ownIniPath() const { return programFolder() + QStringLiteral("Plakatix.ini"); }
QString LayoutTest::layoutFilePath() const { return programFolder() + QStringLiteral("Plakatix_dat.ini"); }

void LayoutTest::addMedia(const QString& sample, const QString& asName)
{
    // QFile::copy does not overwrite, so an earlier copy under the same name is removed first.
    QFile::remove(mediaFolder() + asName);
    ASSERT_TRUE(QFile::copy(sampleMedia(sample), mediaFolder() + asName)) << qPrintable(sample);
}

void LayoutTest::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT here returns only from this helper, not from the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray LayoutTest::readFile(const QString& path) const
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same result as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::unique_ptr<TfmDisplaySetup> LayoutTest::openForm(std::uint8_t mode, int type, int width, int height,
                                                      const QString& clientName)
{
    CurrentDisplayType = type;
    auto form = std::make_unique<TfmDisplaySetup>();
    form->Mode = mode;
    form->ClientName = clientName;
    form->BuildLayout();
    form->LoadLayout();
    form->show();
    form->resize(width, height);
    // Waits up to two seconds for the window system to apply the size, since resizing a shown
    // window can take effect later.
    waitUntil([&] { return form->width() == width && form->height() == height; }, 2s);
    return form;
}
