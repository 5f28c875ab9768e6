/*
 * Tests the autostart entries against a temporary configuration tree. The fixture points
 * XDG_CONFIG_HOME and XDG_CONFIG_DIRS at folders under a QTemporaryDir and restores the earlier
 * values after each test, so Autostart::Folder resolves inside that tree. The tests check how the
 * folders follow those variables and which entry names are refused. They check that a written
 * entry reads back the same program path with a matching Path line, and how Exec values are quoted
 * and parsed. They also check that only CreateFolder makes a missing folder, and that
 * CliMainForm::SetAutoRun keeps to the machine-wide scope and raises nothing.
 */
#include "CliMainForm.h"
#include "autostart.h"
#include "exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points both configuration roots into a temporary folder; the autostart folders themselves
// exist only when a test makes them.
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        userConfig_ = root_.path() + QStringLiteral("/user");
        machineConfig_ = root_.path() + QStringLiteral("/machine");
        savedHome_ = qgetenv("XDG_CONFIG_HOME");
        savedDirs_ = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(userConfig_));
        // The list starts with a relative element and ends with /etc/xdg. Since the Machine folder
        // is expected under machineConfig_, the relative element is passed over and the first
        // absolute one is taken.
        qputenv("XDG_CONFIG_DIRS",
                QFile::encodeName(QStringLiteral("relative/ignored:") + machineConfig_ + QStringLiteral(":/etc/xdg")));
    }
    void TearDown() override
    {
        // Puts back the values saved in SetUp, including variables that a test changed itself, as
        // FoldersFollowTheConfigurationRoots does.
        qputenv("XDG_CONFIG_HOME", savedHome_);
        qputenv("XDG_CONFIG_DIRS", savedDirs_);
    }
    // Makes the folder of one scope only, with its parents; tests that call it for neither scope
    // find both folders absent.
    void makeFolder(AutostartScope scope) { ASSERT_TRUE(QDir().mkpath(Autostart::Folder(scope))); }

    QTemporaryDir root_;
    QString userConfig_;
    QString machineConfig_;
    QByteArray savedHome_;
    QByteArray savedDirs_;
};

TEST_F(AutostartTest, FoldersFollowTheConfigurationRoots)
{
    EXPECT_EQ(Autostart::Folder(AutostartScope::User), userConfig_ + QStringLiteral("/autostart"));
    EXPECT_EQ(Autostart::Folder(AutostartScope::Machine), machineConfig_ + QStringLiteral("/autostart"));
    EXPECT_EQ(Autostart::EntryPath(AutostartScope::Machine, QStringLiteral("Tarnwick Client")),
              machineConfig_ + QStringLiteral("/autostart/Tarnwick Client.desktop"));

    // With XDG_CONFIG_DIRS empty the machine folder falls back to /etc/xdg. A relative
    // XDG_CONFIG_HOME is not used, and the user folder falls back to ~/.config.
    qputenv("XDG_CONFIG_DIRS", "");
    EXPECT_EQ(Autostart::Folder(AutostartScope::Machine), QStringLiteral("/etc/xdg/autostart"));
    qputenv("XDG_CONFIG_HOME", "not/absolute");
    EXPECT_EQ(Autostart::Folder(AutostartScope::User), QDir::homePath() + QStringLiteral("/.config/autostart"));
}

TEST_F(AutostartTest, NamesThatAreNoFileNamesAreRefused)
{
    // Each of these is refused with Exception; the streamed name shows which one was accepted when
    // the check fails.
    for (const QString& name : {QStringLiteral(""), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b")})
        EXPECT_THROW(Autostart::EntryPath(AutostartScope::User, name), Exception) << name.toStdString();
}

TEST_F(AutostartTest, AnEntryStartsExactlyTheProgramItWasWrittenFor)
{
    makeFolder(AutostartScope::User);
    // Each with the Path line that starts it in its own folder, as the entry holds it.
    const struct {
        QString path;
        QByteArray folderLine;
    } programs[] = {
        {QStringLiteral("/opt/plakatix/Plakatix"), "\nPath=/opt/plakatix\n"},
        {QStringLiteral("/home/a user/Program Folder/Plakatix"), "\nPath=/home/a user/Program Folder\n"},
        {QStringLiteral("/tmp/odd \"quoted\" $HOME `cmd` back\\slash 100%/Plakatix"),
         "\nPath=/tmp/odd \"quoted\" $HOME `cmd` back\\\\slash 100%\n"},
        {QStringLiteral("/Plakatix"), "\nPath=/\n"},
        {QStringLiteral("/tmp/Плакаты/Plakatix"), "\nPath=/tmp/Плакаты\n"},
    };
    // An entry that cannot be opened reads as an empty array, so the contains checks fail instead
    // of the read.
    const auto entryText = [] {
        QFile file(Autostart::EntryPath(AutostartScope::User, QStringLiteral("Plakatix")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Every program overwrites the same entry, so the checks after the loop see the last one
    // written, /tmp/Плакаты/Plakatix.
    for (const auto& program : programs) {
        Autostart::WriteEntry(AutostartScope::User, QStringLiteral("Plakatix"), program.path);
        EXPECT_EQ(Autostart::ReadEntry(AutostartScope::User, QStringLiteral("Plakatix")), program.path)
            << program.path.toStdString();
        // The Path line holds the folder part of the program path, and for /Plakatix it is the
        // root. In the third case only the backslash is doubled there, while quotes, dollar,
        // backtick and percent stay as written.
        EXPECT_TRUE(entryText().contains(program.folderLine)) << entryText().constData();
    }
    const QByteArray content = entryText();
    EXPECT_TRUE(content.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(content.contains("\nType=Application\n"));
    EXPECT_TRUE(content.contains("\nName=Plakatix\n"));
}

TEST_F(AutostartTest, ExecValuesAreQuotedAsDesktopEntriesNeedThem)
{
    EXPECT_EQ(Autostart::ExecValueFor(QStringLiteral("/a b/c")), QStringLiteral("\"/a b/c\""));
    // Worked example: in /a"$`\% each of the quote, dollar, backtick and backslash gets a leading
    // backslash, % becomes %%, and the whole value is wrapped in double quotes.
    EXPECT_EQ(Autostart::ExecValueFor(QStringLiteral("/a\"$`\\%")), QStringLiteral("\"/a\\\"\\$\\`\\\\%%\""));
    // Entries written by others: bare paths and arguments after the program.
    EXPECT_EQ(Autostart::ProgramOfExecValue(QStringLiteral("/usr/bin/prog --hidden")), QStringLiteral("/usr/bin/prog"));
    EXPECT_EQ(Autostart::ProgramOfExecValue(QStringLiteral("\"/a b/prog\" %U")), QStringLiteral("/a b/prog"));
}

TEST_F(AutostartTest, WithoutItsFolderNothingIsFoundRemovedOrWritten)
{
    // The fixture never made the machine folder. Reading then gives an empty string and removing
    // raises nothing. Writing raises Exception naming the entry's full path, and the folder is
    // still absent afterwards.
    EXPECT_FALSE(Autostart::FolderExists(AutostartScope::Machine));
    EXPECT_EQ(Autostart::ReadEntry(AutostartScope::Machine, QStringLiteral("Tarnwick Client")), QString());
    EXPECT_NO_THROW(Autostart::RemoveEntry(AutostartScope::Machine, QStringLiteral("Tarnwick Client")));
    try {
        Autostart::WriteEntry(AutostartScope::Machine, QStringLiteral("Tarnwick Client"), QStringLiteral("/x/Client"));
        FAIL() << "written without a folder";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + machineConfig_
                                   + QStringLiteral("/autostart/Tarnwick Client.desktop"));
    }
    EXPECT_FALSE(QFileInfo::exists(Autostart::Folder(AutostartScope::Machine)));
}

TEST_F(AutostartTest, AFolderMadeOnPurposeTakesEntries)
{
    // CreateFolder makes the User folder only; the Machine one stays absent.
    Autostart::CreateFolder(AutostartScope::User);
    EXPECT_TRUE(Autostart::FolderExists(AutostartScope::User));
    EXPECT_FALSE(Autostart::FolderExists(AutostartScope::Machine));
    Autostart::WriteEntry(AutostartScope::User, QStringLiteral("Plakatix"), QStringLiteral("/x/Plakatix"));
    EXPECT_EQ(Autostart::ReadEntry(AutostartScope::User, QStringLiteral("Plakatix")), QStringLiteral("/x/Plakatix"));

    // A file where the folder should be cannot become one.
    ASSERT_TRUE(QDir().mkpath(machineConfig_));
    // The machine root is made first so that a plain file can take the name of its autostart
    // folder.
    QFile blocker(machineConfig_ + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(Autostart::CreateFolder(AutostartScope::Machine), Exception);
}

TEST_F(AutostartTest, RemovingTouchesOnlyTheNamedEntryOfItsScope)
{
    makeFolder(AutostartScope::User);
    makeFolder(AutostartScope::Machine);
    Autostart::WriteEntry(AutostartScope::Machine, QStringLiteral("Tarnwick Client"), QStringLiteral("/x/Client"));
    Autostart::WriteEntry(AutostartScope::Machine, QStringLiteral("Other"), QStringLiteral("/x/Other"));
    Autostart::WriteEntry(AutostartScope::User, QStringLiteral("Tarnwick Client"), QStringLiteral("/x/Client"));

    // The same name exists in both scopes and the machine scope holds another entry, so this shows
    // that RemoveEntry picks by scope and name together.
    Autostart::RemoveEntry(AutostartScope::Machine, QStringLiteral("Tarnwick Client"));
    EXPECT_EQ(Autostart::ReadEntry(AutostartScope::Machine, QStringLiteral("Tarnwick Client")), QString());
    EXPECT_EQ(Autostart::ReadEntry(AutostartScope::Machine, QStringLiteral("Other")), QStringLiteral("/x/Other"));
    EXPECT_EQ(Autostart::ReadEntry(AutostartScope::User, QStringLiteral("Tarnwick Client")),
              QStringLiteral("/x/Client"));
    // Removing an entry that is already gone raises nothing.
    EXPECT_NO_THROW(Autostart::RemoveEntry(AutostartScope::Machine, QStringLiteral("Tarnwick Client")));
}

TEST_F(AutostartTest, AnEntryThatCannotBeRemovedIsAnError)
{
    makeFolder(AutostartScope::User);
    // A folder in the entry's place cannot be removed as a file, whatever the rights.
    ASSERT_TRUE(QDir().mkpath(Autostart::EntryPath(AutostartScope::User, QStringLiteral("Stuck"))));
    // A folder at the entry path raises Exception, unlike an absent entry.
    EXPECT_THROW(Autostart::RemoveEntry(AutostartScope::User, QStringLiteral("Stuck")), Exception);
}

TEST_F(AutostartTest, TheClientsRunAtLogOnSwitchKeepsToTheMachineWideEntry)
{
    using CliMainForm::SetAutoRun;
    // No machine-wide folder: nothing happens and nothing is raised.
    EXPECT_NO_THROW(SetAutoRun(QStringLiteral("/x/Client"), QStringLiteral("Tarnwick Client"), true));
    EXPECT_FALSE(Autostart::FolderExists(AutostartScope::Machine));

    makeFolder(AutostartScope::Machine);
    // With the folder present, true writes the machine entry; the next call replaces its program
    // path, /x/Client, with /y/Client.
    SetAutoRun(QStringLiteral("/x/Client"), QStringLiteral("Tarnwick Client"), true);
    EXPECT_EQ(Autostart::ReadEntry(AutostartScope::Machine, QStringLiteral("Tarnwick Client")),
              QStringLiteral("/x/Client"));
    SetAutoRun(QStringLiteral("/y/Client"), QStringLiteral("Tarnwick Client"), true);
    EXPECT_EQ(Autostart::ReadEntry(AutostartScope::Machine, QStringLiteral("Tarnwick Client")),
              QStringLiteral("/y/Client"));
    // False removes the entry file itself.
    SetAutoRun(QStringLiteral("/y/Client"), QStringLiteral("Tarnwick Client"), false);
    EXPECT_FALSE(QFileInfo::exists(Autostart::EntryPath(AutostartScope::Machine, QStringLiteral("Tarnwick Client"))));

    // An entry that cannot be removed is ignored.
    ASSERT_TRUE(QDir().mkpath(Autostart::EntryPath(AutostartScope::Machine, QStringLiteral("Tarnwick Client"))));
    // RemoveEntry raises Exception for a folder at the entry path, so with false that Exception
    // does not leave SetAutoRun.
    EXPECT_NO_THROW(SetAutoRun(QStringLiteral("/y/Client"), QStringLiteral("Tarnwick Client"), false));
}

} // namespace
