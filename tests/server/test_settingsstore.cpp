// The per-user typed settings store that stands in for the registry.
#include "exception.h"
#include "settingsstore.h"
#include "support_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Backslash-separated parts with a trailing backslash map to nested folders under the root
// (SoftWare/Tovrin Softhaus/Plakatix), in this exact spelling.
const QString Key = QStringLiteral("SoftWare\\Tovrin Softhaus\\Plakatix\\");

class SettingsStoreTest : public ::testing::Test {
protected:
    ProgramFolder folder;
    // Members are set up in declaration order, so folder exists first and root reflects the config
    // home it provides.
    QString root = TSettingsKey::RootFolder();
};

TEST_F(SettingsStoreTest, LivesUnderTheConfigHomeAtTheKeysPath)
{
    EXPECT_EQ(root, folder.path(QStringLiteral("config")));
    TSettingsKey key(Key, true);
    key.WriteInteger(QStringLiteral("LogOK"), 1);
    EXPECT_TRUE(QDir(root + QStringLiteral("/SoftWare/Tovrin Softhaus/Plakatix")).exists());

    // Without XDG_CONFIG_HOME the folder is ~/.config.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // RootFolder is read again with the variable gone, which shows it consults the environment on
    // each call.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TSettingsKey::RootFolder(), QDir::homePath() + QStringLiteral("/.config"));
    // The variable is restored so later tests keep the folder's config home.
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(SettingsStoreTest, ValuesKeepTheirTypeAndTheOtherTypeCannotBeRead)
{
    {
        TSettingsKey key(Key, true);
        key.WriteInteger(QStringLiteral("Number"), -7);
        // Non-ASCII letters, quotes, a backslash and a newline must all survive the file's quoting
        // unchanged.
        key.WriteString(QStringLiteral("Text"), QStringLiteral("Русский \"quoted\" \\ line\nnext"));
        // 0x7FFFFFFF is 2147483647, the largest int, which must come back without loss.
        key.WriteInteger(QStringLiteral("Big"), 0x7FFFFFFF);
    }
    const TSettingsKey key(Key, false);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("Number")), -7);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("Big")), 0x7FFFFFFF);
    EXPECT_EQ(key.ReadString(QStringLiteral("Text")), QStringLiteral("Русский \"quoted\" \\ line\nnext"));
    EXPECT_EQ(key.TypeOf(QStringLiteral("Text")), TSettingsKey::ValueType::Text);
    EXPECT_EQ(key.TypeOf(QStringLiteral("Number")), TSettingsKey::ValueType::Number);

    // A read of the wrong type throws instead of converting. ReadBool refuses Text too, so it
    // reads only Numbers, and a missing value throws on read while ValueExists just gives false.
    EXPECT_THROW(key.ReadInteger(QStringLiteral("Text")), Exception);
    EXPECT_THROW(key.ReadBool(QStringLiteral("Text")), Exception);
    EXPECT_THROW(key.ReadString(QStringLiteral("Number")), Exception);
    EXPECT_THROW(key.ReadInteger(QStringLiteral("Missing")), Exception);
    EXPECT_FALSE(key.ValueExists(QStringLiteral("Missing")));
}

TEST_F(SettingsStoreTest, KeyAndValueNamesMatchWithoutRegardToCase)
{
    TSettingsKey(Key, true).WriteInteger(QStringLiteral("HintShow"), 1);
    // Different case and no trailing backslash still resolve to the same folder.
    const TSettingsKey other(QStringLiteral("software\\TOVRIN SOFTHAUS\\plakatix"), false);
    EXPECT_EQ(other.FolderPath(), TSettingsKey(Key, false).FolderPath());
    EXPECT_TRUE(other.ReadBool(QStringLiteral("hintshow")));

    // Rewriting under another spelling replaces the value instead of adding a second one.
    TSettingsKey(Key, true).WriteInteger(QStringLiteral("HINTSHOW"), 0);
    EXPECT_FALSE(other.ReadBool(QStringLiteral("HintShow")));
    TSettingsKey writer(Key, true);
    writer.DeleteValue(QStringLiteral("hintSHOW"));
    EXPECT_FALSE(other.ValueExists(QStringLiteral("HintShow")));
}

TEST_F(SettingsStoreTest, AMissingKeyOpensOnlyWhenItMayBeCreated)
{
    // Opening a missing key without leave to create throws. Once it is created, a plain open
    // succeeds.
    EXPECT_THROW(TSettingsKey(QStringLiteral("Software\\Nobody"), false), Exception);
    EXPECT_NO_THROW(TSettingsKey(QStringLiteral("Software\\Nobody"), true));
    EXPECT_NO_THROW(TSettingsKey(QStringLiteral("Software\\Nobody"), false));
    // A key path cannot climb out of the store.
    EXPECT_THROW(TSettingsKey(QStringLiteral("Software\\..\\..\\etc"), true), Exception);
}

TEST_F(SettingsStoreTest, AFailedWriteThrowsAndLeavesNoTemporaryFileBehind)
{
    TSettingsKey key(Key, true);
    // A folder where the values file should be cannot be replaced, not even by root.
    ASSERT_TRUE(QDir(key.FolderPath()).mkpath(QStringLiteral("values.reg/blocker")));
    EXPECT_THROW(key.WriteInteger(QStringLiteral("AutoRun"), 0), Exception);
    // Hidden entries are listed too, so a leftover dot-named temporary file would show up here.
    EXPECT_EQ(QDir(key.FolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("values.reg")});
    EXPECT_FALSE(key.ValueExists(QStringLiteral("AutoRun")));
}

TEST_F(SettingsStoreTest, AHandEditedFileWithBrokenLinesKeepsItsGoodValues)
{
    TSettingsKey key(Key, true);
    QFile file(key.FolderPath() + QStringLiteral("/values.reg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The line without "=", the bad hex, and the unterminated string are each skipped, and
    // HintShow after them is still read.
    file.write("\"LogOK\"=dword:00000001\ngarbage\n\"Bad\"=dword:xyz\n\"Name\"=\"text\n\"HintShow\"=dword:00000000\n");
    file.close();
    EXPECT_TRUE(key.ReadBool(QStringLiteral("LogOK")));
    EXPECT_FALSE(key.ReadBool(QStringLiteral("HintShow")));
    EXPECT_FALSE(key.ValueExists(QStringLiteral("Bad")));
    EXPECT_FALSE(key.ValueExists(QStringLiteral("Name")));
}

} // namespace
