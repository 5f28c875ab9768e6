// At its start the server removes what an earlier run, killed while it replaced one of its
// files, left beside them, and nothing else.
#include "application.h"
#include "autostart.h"
#include "settingsstore.h"
#include "support_mainform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Creates the file and any missing folders above it, with a few bytes in it, so that the server
// finds a real file of that name at its start.
void touch(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half a file");
}

class LeftoversTest : public MainFormTest {};

TEST_F(LeftoversTest, TheServerRemovesTheLeftoversOfItsIniItsSettingsAndItsAutostartEntryAtItsStart)
{
    const QString settings = TSettingsKey(ServerSettingsKey, true).ValuesFilePath();
    const QString autostart = Autostart::EntryPath(AutostartScope::User, Application::Title());
    const QStringList leftovers{
        folder.path(QStringLiteral("Plakatix.ini.unfinished-Ab12Cd")),
        folder.path(QStringLiteral("Plakatix.ini.unfinished-zz99ZZ")),
        settings + QStringLiteral(".unfinished-Xy34Zw"),
        autostart + QStringLiteral(".unfinished-Qw12Er"),
    };
    // Each of these differs in one way: the display client's files, a suffix without
    // "unfinished-", text after the suffix, or another file's name in the settings or autostart
    // folder. All of them must survive.
    const QStringList others{
        folder.path(QStringLiteral("Client_dat.ini.unfinished-Ab12Cd")), // the display client's
        folder.path(QStringLiteral("Client.ini.unfinished-Ab12Cd")),
        folder.path(QStringLiteral("Plakatix.ini.a8Zk2Q")),
        folder.path(QStringLiteral("Plakatix.ini.unfinished-Ab12Cd.txt")),
        QFileInfo(settings).absolutePath() + QStringLiteral("/other.reg.unfinished-Xy34Zw"),
        QFileInfo(autostart).absolutePath() + QStringLiteral("/Other.desktop.unfinished-Qw12Er"),
    };
    for (const QString& path : leftovers + others)
        touch(path);

    // Creating the window is the server's start, so the removal has to be finished by the time
    // create() returns.
    create();
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : others)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    // Removing the leftovers reports nothing to the user.
    EXPECT_TRUE(folder.errors.isEmpty());
}

} // namespace
