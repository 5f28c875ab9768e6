// The display type kept per client name and the layout text sent to a client.
#include "ClientDisplayStore.h"
#include "application.h"
#include "cp1251.h"
#include "dialogmainform.h"
#include "exception.h"
#include "layoutstore.h"
#include "support_server.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class DisplayStoreTest : public ::testing::Test {
protected:
    ProgramFolder folder;
};

TEST_F(DisplayStoreTest, TheIniFileIsTheProgramsPathWithIniInPlaceOfItsExtension)
{
    // Saving under "Client 1" writes a section named with the blank dropped, with CRLF line ends.
    SaveClientDisplayType(QStringLiteral("Client 1"), 4);
    EXPECT_TRUE(folder.readIni().contains("[ClientDisplay_Client1]\r\nDisplayType=4\r\n"));
    // With the program path set to Server.exe, later saves and loads go to Server.ini in the same
    // folder, which is then opened directly to check the saved value.
    Application::setExeName(folder.path(QStringLiteral("Server.exe")));
    SaveClientDisplayType(QStringLiteral("Client 1"), 6);
    EXPECT_EQ(LoadClientDisplayType(QStringLiteral("Client 1")), 6);
    QFile server(folder.path(QStringLiteral("Server.ini")));
    ASSERT_TRUE(server.open(QIODevice::ReadOnly));
    EXPECT_TRUE(server.readAll().contains("DisplayType=6"));
}

// The server sends the section that the layout editor wrote, from the file the editor wrote,
// whatever blanks or letters the client's name holds.
TEST_F(DisplayStoreTest, LayoutTextIsTheSectionTheEditorSaved)
{
    // The names cover leading, inner and trailing blanks, a tab, Cyrillic letters and an empty
    // name, each with a different display type.
    const struct {
        QString client;
        int type;
    } cases[] = {
        {QStringLiteral("Client 1"), 3},  {QStringLiteral("  Клиент  2 "), 8},
        {QStringLiteral("Client\t1"), 2}, {QString(), 4},
        {QStringLiteral("a b c"), 6},     {QStringLiteral("Client 7"), 7},
    };
    // CurrentDisplayType is global and each case sets it, so its old value is put back after the
    // loop for later tests.
    const int oldType = CurrentDisplayType;
    for (const auto& c : cases) {
        CurrentDisplayType = c.type;
        TfmDisplaySetup editor;
        editor.Mode = 0;
        editor.ClientName = c.client;
        editor.BuildLayout();
        // Without at least one text box the checks below would loop zero times and pass without
        // checking anything.
        ASSERT_FALSE(editor.TextBoxes.isEmpty()) << "display type " << c.type;
        for (int n = 0; n < editor.TextBoxes.size(); ++n)
            editor.TextBoxes[n]->setText(QStringLiteral("%1 text %2").arg(c.type).arg(n));
        editor.SaveLayout();

        // The layout is read back from the file the editor just saved. Each box must appear as a
        // whole CRLF-bounded line, e.g. type 3, box 0 gives the value "3 text 0" under TextKey(0).
        const QString sent = BuildLayoutText(c.type, c.client);
        for (int n = 0; n < editor.TextBoxes.size(); ++n)
            EXPECT_TRUE(sent.contains(QStringLiteral("\r\n%1=%2 text %3\r\n").arg(TextKey(n)).arg(c.type).arg(n)))
                << "client \"" << c.client.toStdString() << "\" type " << c.type << ": " << sent.toStdString();
    }
    CurrentDisplayType = oldType;
}

TEST_F(DisplayStoreTest, WithoutAnIniFileEveryNameReadsOne)
{
    // With no file the default 1 comes back for every name, the empty one included.
    for (const QString& name : {QStringLiteral("Client 1"), QString(), QStringLiteral("Клиент")})
        EXPECT_EQ(LoadClientDisplayType(name), 1) << name.toStdString();
}

TEST_F(DisplayStoreTest, StoredTextReadsAsTheIniIntegerRulesSay)
{
    // Hex with a 0x or $ prefix is read, so "$1F" gives 31; "5 " still reads 5; text that is no
    // number and an empty value both fall back to 1.
    const struct {
        const char* stored;
        int expected;
    } cases[] = {
        {"12", 12}, {"0", 0}, {"-3", -3}, {"letters", 1}, {"0x0A", 10}, {"$1F", 31}, {"", 1}, {"5 ", 5},
    };
    for (const auto& c : cases) {
        // Each case replaces the whole file with a single section.
        folder.writeIni(QByteArray("[ClientDisplay_Client3]\r\nDisplayType=") + c.stored + "\r\n");
        EXPECT_EQ(LoadClientDisplayType(QStringLiteral("Client 3")), c.expected) << c.stored;
    }
}

TEST_F(DisplayStoreTest, NamesDifferingInCaseOrBlanksShareOneSection)
{
    SaveClientDisplayType(QStringLiteral("Client 3"), 5);
    EXPECT_EQ(LoadClientDisplayType(QStringLiteral("client 3")), 5);
    EXPECT_EQ(LoadClientDisplayType(QStringLiteral("Client3")), 5);
    // A save under another spelling rewrites the existing section, which keeps the spelling
    // "Client3".
    SaveClientDisplayType(QStringLiteral("CLIENT 3"), -2);
    EXPECT_EQ(LoadClientDisplayType(QStringLiteral("Client 3")), -2);
    EXPECT_TRUE(folder.readIni().contains("[ClientDisplay_Client3]\r\nDisplayType=-2\r\n"))
        << folder.readIni().constData();

    // An empty name uses the bare prefix as its section.
    SaveClientDisplayType(QString(), 7);
    EXPECT_TRUE(folder.readIni().contains("[ClientDisplay_]\r\nDisplayType=7\r\n"));
}

TEST_F(DisplayStoreTest, ASavedTypeIsReadBackFromAnotherThread)
{
    SaveClientDisplayType(QStringLiteral("Client 3"), 5);
    int fromThread = 0;
    // The thread is joined before fromThread is read, so a plain int is enough.
    std::thread([&] { fromThread = LoadClientDisplayType(QStringLiteral("Client 3")); }).join();
    EXPECT_EQ(fromThread, 5);
}

TEST_F(DisplayStoreTest, AFailedWriteRaisesThePlatformsMessageAndReadingStillGivesOne)
{
    // "Plakatix" has no extension, so ".ini" is appended; its parent folder does not exist, so the
    // save must fail.
    const QString missingFolder = folder.path(QStringLiteral("gone/Plakatix"));
    Application::setExeName(missingFolder);
    try {
        SaveClientDisplayType(QStringLiteral("Client 1"), 4);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Unable to write to ") + folder.path(QStringLiteral("gone/Plakatix.ini")));
    }
    // The failed save left nothing behind, so the default 1 is read.
    EXPECT_EQ(LoadClientDisplayType(QStringLiteral("Client 1")), 1);
}

TEST_F(DisplayStoreTest, ReadersOnConnectionThreadsNeverSeeAHalfWrittenFile)
{
    // Seeding a valid value first means readers never start from an empty file.
    SaveClientDisplayType(QStringLiteral("Client 1"), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const int v = LoadClientDisplayType(QStringLiteral("Client 1"));
                // Every saved value lies in 1..8, so any other reading counts as bad.
                if (v < 1 || v > 8)
                    ++bad;
            }
        });
    }
    // Types cycle through 1..8; the last save (i = 199) writes 1 + 199 % 8 = 8, which the final
    // check expects.
    for (int i = 0; i < 200; ++i)
        SaveClientDisplayType(QStringLiteral("Client 1"), 1 + i % 8);
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(LoadClientDisplayType(QStringLiteral("Client 1")), 1 + 199 % 8);
}

TEST_F(DisplayStoreTest, LayoutTextListsTheSectionsKeysInFileOrderWithCrLf)
{
    // Only the type 3 section is wanted; its keys must come back in file order, and the Cyrillic
    // value stored in code page 1251 must come back decoded.
    folder.writeIni("[DisplayParams_Client1_3]\r\n"
                    "MediaPlayers_0_FileName=C:\\media\\loop.avi\r\n"
                    "Edits_1_Text="
                    + cp1251::fromUnicode(QStringLiteral("Привет"))
                    + "\r\n"
                      "Images_0_FileName=\r\n"
                      "Edits_0_Text=first\r\n"
                      "[DisplayParams_Client1_4]\r\n"
                      "Edits_0_Text=other type\r\n");
    const QString body = QStringLiteral("MediaPlayers_0_FileName=C:\\media\\loop.avi\r\n"
                                        "Edits_1_Text=Привет\r\n"
                                        "Images_0_FileName=\r\n"
                                        "Edits_0_Text=first\r\n");
    EXPECT_EQ(BuildLayoutText(3, QStringLiteral("Client 1")), QStringLiteral("[DisplayParams_Client1_3]\r\n") + body);
    // Blanks are dropped from the name; section names match without regard to case.
    EXPECT_EQ(BuildLayoutText(3, QStringLiteral("  client 1 ")),
              QStringLiteral("[DisplayParams_client1_3]\r\n") + body);
}

TEST_F(DisplayStoreTest, AMissingFileOrSectionGivesTheHeaderLineAlone)
{
    EXPECT_EQ(BuildLayoutText(2, QStringLiteral("Client 5")), QStringLiteral("[DisplayParams_Client5_2]\r\n"));
    // A section for another display type of the same client does not count as a match.
    folder.writeIni("[DisplayParams_Client5_3]\r\nEdits_0_Text=x\r\n");
    EXPECT_EQ(BuildLayoutText(2, QStringLiteral("Client 5")), QStringLiteral("[DisplayParams_Client5_2]\r\n"));
    // An empty name and a negative type still give a header: the prefix, a double underscore, then
    // "-1".
    EXPECT_EQ(BuildLayoutText(-1, QString()), QStringLiteral("[DisplayParams__-1]\r\n"));
}

} // namespace
