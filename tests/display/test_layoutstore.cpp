// The layout store: section and key names, saving and loading through the ini files,
// default media, the media folder of the full-screen player, and the editor's choice
// of media files.
#include "cp1251.h"

#include "inifile.h"
#include "layoutstore.h"
#include "opendialog.h"
#include "support_display.h"
#include "support_metafiles.h"

#include <QDir>
#include <QFile>

#include <vector>

namespace {

// LayoutSectionName joins "DisplayParams_", the client name with every space removed, "_" and the
// type in decimal. Only spaces are removed, so a tab stays. An empty client leaves two underscores
// together, and a negative or two-digit type is written as it is. For example, "  a b  c " with
// type 1 gives "DisplayParams_abc_1".
TEST(LayoutSectionName, JoinsPrefixClientWithoutSpacesAndType)
{
    const std::vector<std::tuple<QString, int, QString>> cases = {
        {QStringLiteral("Client 1"), 3, QStringLiteral("DisplayParams_Client1_3")},
        {QStringLiteral("Client 1"), 4, QStringLiteral("DisplayParams_Client1_4")},
        {QStringLiteral("  a b  c "), 1, QStringLiteral("DisplayParams_abc_1")},
        {QStringLiteral(""), 3, QStringLiteral("DisplayParams__3")},
        {QStringLiteral("Клиент 2"), 8, QStringLiteral("DisplayParams_Клиент2_8")},
        {QStringLiteral("Client\t1"), 2, QStringLiteral("DisplayParams_Client\t1_2")},
        {QStringLiteral("x"), -1, QStringLiteral("DisplayParams_x_-1")},
        {QStringLiteral("x"), 10, QStringLiteral("DisplayParams_x_10")},
    };
    for (const auto& [client, type, expected] : cases)
        EXPECT_EQ(LayoutSectionName(client, type), expected);
}

// The index is written in plain decimal between a fixed prefix and suffix, with no padding, so
// index 12 simply adds two digits.
TEST(LayoutKeys, CarryTheElementIndex)
{
    EXPECT_EQ(ImageKey(0), QStringLiteral("Images_0_FileName"));
    EXPECT_EQ(TextKey(5), QStringLiteral("Edits_5_Text"));
    EXPECT_EQ(VideoKey(12), QStringLiteral("MediaPlayers_12_FileName"));
}

// MediaNamePart keeps what follows the last backslash, slash or colon, whichever comes last. So
// "a\\b/c:d.bmp" gives "d.bmp", and a path that ends in a separator gives an empty name. ".." is
// kept as a name; it is never resolved.
TEST(MediaNames, NamePartFollowsTheLastSeparator)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("C:\\Media\\clip.avi"), QStringLiteral("clip.avi")},
        {QStringLiteral("clip.avi"), QStringLiteral("clip.avi")},
        {QStringLiteral("/home/u/pic.jpg"), QStringLiteral("pic.jpg")},
        {QStringLiteral("D:pic.bmp"), QStringLiteral("pic.bmp")},
        {QStringLiteral("a\\b/c:d.bmp"), QStringLiteral("d.bmp")},
        {QStringLiteral("C:\\data\\"), QStringLiteral("")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral(".."), QStringLiteral("..")},
        {QStringLiteral("x\\.."), QStringLiteral("..")},
    };
    // Streaming the stored path into the failure message shows which row of the table failed.
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(MediaNamePart(stored), expected) << qPrintable(stored);
}

// An empty subclass of LayoutTest; the tests use it as their fixture and group name.
class MediaFolderNames : public LayoutTest {};

// MediaFolderFile keeps only the name part of a stored path and places it in the media folder, so
// any folder in the stored path, ".." steps included, is dropped: "../../etc/passwd" becomes the
// media folder plus "passwd". A name part that is empty, "." or ".." gives an empty string, not a
// path.
TEST_F(MediaFolderNames, OnlyFilesInsideTheMediaFolderAreNamed)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("C:\\Other\\1.bmp"), QStringLiteral("1.bmp")},
        {QStringLiteral("1.bmp"), QStringLiteral("1.bmp")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("..\\..\\secret.avi"), QStringLiteral("secret.avi")},
        {QStringLiteral("C:\\data\\"), QStringLiteral("")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("."), QStringLiteral("")},
        {QStringLiteral(".."), QStringLiteral("")},
        {QStringLiteral("C:\\a\\.."), QStringLiteral("")},
        {QStringLiteral("/tmp/."), QStringLiteral("")},
        {QStringLiteral("x:.."), QStringLiteral("")},
    };
    for (const auto& [stored, name] : cases)
        EXPECT_EQ(MediaFolderFile(stored), name.isEmpty() ? QString() : mediaFolder() + name) << qPrintable(stored);
    // Default media are numbered from one and live in the media folder: picture index 0 gives
    // "1.bmp", and video index 2 gives "3.avi".
    EXPECT_EQ(DefaultPictureName(0), mediaFolder() + QStringLiteral("1.bmp"));
    EXPECT_EQ(DefaultVideoName(2), mediaFolder() + QStringLiteral("3.avi"));
    // The program's ini path and layout file path must equal the fixture's paths, because the
    // later tests write and read those files directly.
    EXPECT_EQ(ProgramIniFileName(), ownIniPath());
    EXPECT_EQ(LayoutFileName(), layoutFilePath());
}

// Layouts come from Windows, where "1.BMP" and "1.bmp" are one file.
TEST_F(MediaFolderNames, NameMatchingOneFileWithoutRegardToCaseTakesThatFile)
{
    // The pairs twin/TWIN and exact/EXACT are written as two files each, so a lookup that ignores
    // case finds two candidates for them.
    for (const char* file : {"1.bmp", "Clip.AVI", "twin.jpg", "TWIN.jpg", "exact.bmp", "EXACT.bmp", "Фото.bmp"})
        writeFile(mediaFolder() + QString::fromUtf8(file), "x");
    // A folder named like a picture, to show that the lookup takes only files.
    ASSERT_TRUE(QDir(mediaFolder()).mkpath(QStringLiteral("Folder.bmp")));
    // Beside the program, outside the media folder: never taken.
    writeFile(programFolder() + QStringLiteral("Outside.bmp"), "x");
    // The expected name is what MediaFolderFile appends to the media folder. It is the found
    // file's own spelling when exactly one file matches, and otherwise the name part as stored.
    // For example, "CLIP.AVI" matches only "Clip.AVI" and returns that spelling.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("C:\\Media\\1.BMP"), QStringLiteral("1.bmp")},
        {QStringLiteral("1.Bmp"), QStringLiteral("1.bmp")},
        {QStringLiteral("clip.avi"), QStringLiteral("Clip.AVI")},
        {QStringLiteral("CLIP.AVI"), QStringLiteral("Clip.AVI")},
        {QStringLiteral("ФОТО.BMP"), QStringLiteral("Фото.bmp")},
        // An exact match wins over the others.
        {QStringLiteral("exact.bmp"), QStringLiteral("exact.bmp")},
        {QStringLiteral("EXACT.bmp"), QStringLiteral("EXACT.bmp")},
        // Two files answer without regard to case: neither is taken, the name stays as written.
        {QStringLiteral("Twin.jpg"), QStringLiteral("Twin.jpg")},
        // Folders are no files; nothing outside the media folder answers.
        {QStringLiteral("folder.BMP"), QStringLiteral("folder.BMP")},
        {QStringLiteral("outside.bmp"), QStringLiteral("outside.bmp")},
        {QStringLiteral("..\\OUTSIDE.BMP"), QStringLiteral("OUTSIDE.BMP")},
        {QStringLiteral("missing.bmp"), QStringLiteral("missing.bmp")},
        {QStringLiteral("1.bmp."), QStringLiteral("1.bmp.")},
    };
    // "1.bmp." finds no file, so the name part is compared whole and a trailing dot is not
    // dropped.
    for (const auto& [stored, name] : cases)
        EXPECT_EQ(MediaFolderFile(stored), mediaFolder() + name) << qPrintable(stored);
}

// Fixture that builds a TfmDisplaySetup for a chosen mode, display type and client, and writes ini
// text in cp1251. The tests use mode 0 for the editor, 2 for the preview and 1 for the full-screen
// player.
class LayoutStore : public LayoutTest {
protected:
    // The global CurrentDisplayType and the form's Mode and ClientName are all set before
    // BuildLayout runs.
    std::unique_ptr<TfmDisplaySetup> built(std::uint8_t mode, int type,
                                           const QString& client = QStringLiteral("Client 1"))
    {
        CurrentDisplayType = type;
        auto form = std::make_unique<TfmDisplaySetup>();
        form->Mode = mode;
        form->ClientName = client;
        form->BuildLayout();
        return form;
    }
    // Ini text is encoded to cp1251 bytes before it is written, so the Cyrillic texts in these
    // tests load back as the same characters.
    void writeIni(const QString& path, const QString& text) { writeFile(path, cp1251::fromUnicode(text)); }
};

TEST_F(LayoutStore, SavedLayoutLoadsBackIntoEditorAndPreview)
{
    addMedia(QStringLiteral("picture.jpg"), QStringLiteral("chosen.jpg"));
    // Type 8 holds one picture and six text boxes; one box is left empty on purpose.
    auto editor = built(0, 8, QStringLiteral("Client 1"));
    const QStringList texts = {QStringLiteral("Заголовок"), QStringLiteral("один"),   QStringLiteral(""),
                               QStringLiteral("три"),       QStringLiteral("четыре"), QStringLiteral("Бегущая строка")};
    for (int i = 0; i < 6; ++i)
        editor->TextBoxes[i]->setText(texts[i]);
    editor->ImageFiles[0] = mediaFolder() + QStringLiteral("chosen.jpg");
    editor->SaveLayout();
    // The global IniFile is null again once SaveLayout returns.
    EXPECT_EQ(IniFile, nullptr);

    // "client1" names the same section: spaces go, case does not matter.
    for (std::uint8_t mode : {0, 2}) {
        auto other = built(mode, 8, QStringLiteral("client1"));
        other->LoadLayout();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(other->TextBoxes[i]->Text(), texts[i]) << int(mode) << " box " << i;
        EXPECT_EQ(other->ImageFiles[0], mediaFolder() + QStringLiteral("chosen.jpg"));
        // Both the editor and the preview load the picture itself, not only its name.
        EXPECT_FALSE(other->Images[0]->Picture().isNull());
    }
    // An emptied box is saved as the key with nothing after "=".
    EXPECT_TRUE(readFile(ownIniPath()).contains("\r\nEdits_2_Text=\r\n"));
    // errors collects what reaches the default error handler; a clean save and load adds nothing.
    EXPECT_TRUE(errors.isEmpty());
}

// SaveLayout writes only the keys of the type's own elements into the type's section. Keys already
// present keep their place, and other sections are left as they were.
TEST_F(LayoutStore, SaveWritesTheKeysOfTheTypeInOrderAndTouchesNothingElse)
{
    // Section 2 starts with an unrelated key and an image key; section 3 belongs to another type
    // of the same client.
    writeIni(ownIniPath(), QStringLiteral("[DisplayParams_Client1_2]\r\nOther=kept\r\nImages_0_FileName=old\r\n"
                                          "[DisplayParams_Client1_3]\r\nEdits_0_Text=three\r\n"));
    auto form = built(0, 2);
    form->TextBoxes[0]->setText(QStringLiteral("banner"));
    form->MediaPlayers[0]->setFileName(QStringLiteral("/media/clip.avi"));
    form->SaveLayout();

    TIniFile ini(ownIniPath());
    // Existing keys keep their old order, and the keys SaveLayout adds follow them, the text
    // before the video.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("DisplayParams_Client1_2")),
              QStringList({QStringLiteral("Other"), QStringLiteral("Images_0_FileName"), QStringLiteral("Edits_0_Text"),
                           QStringLiteral("MediaPlayers_0_FileName")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DisplayParams_Client1_2"), QStringLiteral("Other"), QStringLiteral("")),
              QStringLiteral("kept"));
    // Type 2 writes no image key, so the old value survives the save.
    EXPECT_EQ(ini.ReadString(QStringLiteral("DisplayParams_Client1_2"), QStringLiteral("Images_0_FileName"),
                             QStringLiteral("")),
              QStringLiteral("old"));
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("DisplayParams_Client1_2"), QStringLiteral("Edits_0_Text"), QStringLiteral("")),
        QStringLiteral("banner"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DisplayParams_Client1_2"), QStringLiteral("MediaPlayers_0_FileName"),
                             QStringLiteral("")),
              QStringLiteral("/media/clip.avi"));
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("DisplayParams_Client1_3"), QStringLiteral("Edits_0_Text"), QStringLiteral("")),
        QStringLiteral("three"));

    // A new section gets pictures, then texts, then videos.
    auto fresh = built(0, 7, QStringLiteral("Client 9"));
    // Type 7 has one picture and five texts and no video, so the new section gets six keys. The
    // ini object made before this save still lists the new section.
    fresh->SaveLayout();
    EXPECT_EQ(ini.ReadSection(QStringLiteral("DisplayParams_Client9_7")),
              QStringList({QStringLiteral("Images_0_FileName"), QStringLiteral("Edits_0_Text"),
                           QStringLiteral("Edits_1_Text"), QStringLiteral("Edits_2_Text"),
                           QStringLiteral("Edits_3_Text"), QStringLiteral("Edits_4_Text")}));
}

TEST_F(LayoutStore, SavingTypeNineWritesNothing)
{
    // Type 9 has nothing to store, so SaveLayout does not even create the ini file.
    auto form = built(0, 9);
    form->SaveLayout();
    EXPECT_FALSE(QFile::exists(ownIniPath()));
}

TEST_F(LayoutStore, MissingKeysGiveDefaultMediaAndEmptyTexts)
{
    addMedia(QStringLiteral("1.bmp"), QStringLiteral("1.bmp"));
    // The only section present is for type 6, so type 8 of the same client finds none of its keys.
    writeIni(ownIniPath(),
             QStringLiteral("[DisplayParams_Client1_6]\r\nEdits_0_Text=kept only in another section\r\n"));
    auto form = built(0, 8);
    // A stale text shows that LoadLayout clears a box whose key is missing instead of leaving it
    // alone.
    form->TextBoxes[1]->setText(QStringLiteral("stale"));
    form->LoadLayout();
    EXPECT_EQ(form->ImageFiles[0], mediaFolder() + QStringLiteral("1.bmp"));
    EXPECT_FALSE(form->Images[0]->Picture().isNull());
    for (TDisplayTextBox* box : form->TextBoxes)
        EXPECT_EQ(box->Text(), QString());
    // A save then writes the full default path.
    form->SaveLayout();
    // The default picture is saved as the full media-folder path, not as the bare "1.bmp".
    EXPECT_EQ(TIniFile(ownIniPath())
                  .ReadString(QStringLiteral("DisplayParams_Client1_8"), QStringLiteral("Images_0_FileName"),
                              QStringLiteral("")),
              mediaFolder() + QStringLiteral("1.bmp"));

    // The type 1 preview gets the default "1.avi" for video index 0. Loading only sets the name,
    // and the player stays closed; no 1.avi file exists here.
    auto video = built(2, 1);
    video->LoadLayout();
    EXPECT_EQ(video->MediaPlayers[0]->FileName(), mediaFolder() + QStringLiteral("1.avi"));
    EXPECT_FALSE(video->MediaPlayers[0]->IsOpen());
}

TEST_F(LayoutStore, EditorAndPreviewUseStoredPathsUnchanged)
{
    // A picture outside the media folder loads in the server's own windows.
    QFile::copy(sampleMedia(QStringLiteral("picture.jpg")), programFolder() + QStringLiteral("outside.jpg"));
    // programFolder() ends in a separator, as the copy above shows, so "%1outside.jpg" is a full
    // path to the copied picture.
    writeIni(ownIniPath(), QStringLiteral("[DisplayParams_Client1_5]\r\nImages_0_FileName=%1outside.jpg\r\n"
                                          "[DisplayParams_Client1_1]\r\nMediaPlayers_0_FileName=C:\\v\\x.avi\r\n")
                               .arg(programFolder()));
    for (std::uint8_t mode : {0, 2}) {
        auto picture = built(mode, 5);
        picture->LoadLayout();
        EXPECT_FALSE(picture->Images[0]->Picture().isNull()) << int(mode);
        auto video = built(mode, 1);
        video->LoadLayout();
        // A stored Windows path that names no existing file is kept unchanged as the player's file
        // name.
        EXPECT_EQ(video->MediaPlayers[0]->FileName(), QStringLiteral("C:\\v\\x.avi")) << int(mode);
    }
}

// One row of the full-screen player table. It holds what the layout file stores for the type 5
// picture and the type 1 video, whether the picture should load, and which media-folder file the
// video should get.
struct PlayerMediaCase {
    QString storedPicture; // empty: no key
    bool pictureLoads;
    QString storedVideo; // empty: no key
    QString videoFile;   // relative to the media folder; "-" for no file at all
};

TEST_F(LayoutStore, FullScreenPlayerTakesMediaOnlyFromTheMediaFolder)
{
    addMedia(QStringLiteral("1.bmp"), QStringLiteral("1.bmp"));
    addMedia(QStringLiteral("picture.jpg"), QStringLiteral("shown.jpg"));
    // A picture that the player must never reach: beside the program, outside data/.
    QFile::copy(sampleMedia(QStringLiteral("1.bmp")), programFolder() + QStringLiteral("outside.bmp"));
    // Each stored path is reduced to its name part inside the media folder. For example,
    // "..\\outside.bmp" names outside.bmp in the media folder, which does not exist, so nothing
    // loads even though a file of that name sits beside the program. Empty keys give the defaults
    // 1.bmp and 1.avi. A name part that is empty, "." or ".." gives no video at all.
    const std::vector<PlayerMediaCase> cases = {
        {QStringLiteral("C:\\Other\\shown.jpg"), true, QStringLiteral("C:\\Videos\\clip.avi"),
         QStringLiteral("clip.avi")},
        {QStringLiteral("shown.jpg"), true, QStringLiteral("clip.avi"), QStringLiteral("clip.avi")},
        {QStringLiteral(""), true, QStringLiteral(""), QStringLiteral("1.avi")},
        {programFolder() + QStringLiteral("outside.bmp"), false, QStringLiteral("/etc/clip.avi"),
         QStringLiteral("clip.avi")},
        {QStringLiteral("..\\outside.bmp"), false, QStringLiteral("../clip.avi"), QStringLiteral("clip.avi")},
        {QStringLiteral("C:\\data\\"), false, QStringLiteral("C:\\data\\"), QStringLiteral("-")},
        {QStringLiteral(".."), false, QStringLiteral(".."), QStringLiteral("-")},
        {QStringLiteral("C:\\x\\."), false, QStringLiteral("a/."), QStringLiteral("-")},
    };
    for (const PlayerMediaCase& c : cases) {
        // Each row rewrites both files, so no row sees what an earlier row stored.
        QString section = QStringLiteral("[DisplayParams_Client1_5]\r\n");
        if (!c.storedPicture.isEmpty())
            section += QStringLiteral("Images_0_FileName=") + c.storedPicture + QStringLiteral("\r\n");
        section += QStringLiteral("[DisplayParams_Client1_1]\r\n");
        if (!c.storedVideo.isEmpty())
            section += QStringLiteral("MediaPlayers_0_FileName=") + c.storedVideo + QStringLiteral("\r\n");
        writeIni(layoutFilePath(), section);
        // The player's own ini is not the layout file of the full-screen player.
        writeIni(ownIniPath(), QStringLiteral("[DisplayParams_Client1_1]\r\nMediaPlayers_0_FileName=wrong.avi\r\n"));

        // The full-screen player reads layoutFilePath(); "wrong.avi", stored only in the own ini
        // file, is never expected.
        auto picture = built(1, 5);
        picture->LoadLayout();
        EXPECT_EQ(!picture->Images[0]->Picture().isNull(), c.pictureLoads) << qPrintable(c.storedPicture);
        // The stored (or default) name is kept as it was.
        EXPECT_EQ(picture->ImageFiles[0],
                  c.storedPicture.isEmpty() ? mediaFolder() + QStringLiteral("1.bmp") : c.storedPicture);

        auto video = built(1, 1);
        video->LoadLayout();
        // The expected video is always inside the media folder, or empty for "-", whatever folder
        // the stored path named.
        EXPECT_EQ(video->MediaPlayers[0]->FileName(),
                  c.videoFile == QStringLiteral("-") ? QString() : mediaFolder() + c.videoFile)
            << qPrintable(c.storedVideo);
    }
    EXPECT_TRUE(errors.isEmpty());
}

// "C:\\Pics\\SHOWN.BMP" has the name part "SHOWN.BMP", which matches shown.bmp alone when case is
// ignored. ImageFiles keeps the stored string, while the video takes the found spelling
// "Loop.avi".
TEST_F(LayoutStore, FullScreenPlayerFindsMediaWhoseNameDiffersOnlyInCase)
{
    addMedia(QStringLiteral("1.bmp"), QStringLiteral("shown.bmp"));
    writeFile(mediaFolder() + QStringLiteral("Loop.avi"), "x");
    writeIni(layoutFilePath(),
             QStringLiteral("[DisplayParams_Client1_5]\r\nImages_0_FileName=C:\\Pics\\SHOWN.BMP\r\n"
                            "[DisplayParams_Client1_1]\r\nMediaPlayers_0_FileName=C:\\Video\\LOOP.AVI\r\n"));
    auto picture = built(1, 5);
    picture->LoadLayout();
    EXPECT_FALSE(picture->Images[0]->Picture().isNull());
    EXPECT_EQ(picture->ImageFiles[0], QStringLiteral("C:\\Pics\\SHOWN.BMP"));
    auto video = built(1, 1);
    video->LoadLayout();
    EXPECT_EQ(video->MediaPlayers[0]->FileName(), mediaFolder() + QStringLiteral("Loop.avi"));
    // The editor and the preview take stored paths as they are.
    writeIni(ownIniPath(), QStringLiteral("[DisplayParams_Client1_5]\r\nImages_0_FileName=") + mediaFolder()
                               + QStringLiteral("SHOWN.BMP\r\n"));
    // The editor uses the stored path as written, with no lookup that ignores case, so a path
    // spelled "SHOWN.BMP" gives no picture here.
    auto editor = built(0, 5);
    editor->LoadLayout();
    EXPECT_TRUE(editor->Images[0]->Picture().isNull());
}

// A metafile picture is drawn at its own size and then placed like any picture: scaled
// by its aspect at the top-left of its box.
TEST_F(LayoutStore, FullScreenPlayerPlacesAMetafilePictureLikeAnyPicture)
{
    // Both samples are 192 x 96, red on the left, blue on the right.
    const std::pair<QString, QByteArray> metafiles[] = {{QStringLiteral("logo.wmf"), SampleWmf()},
                                                        {QStringLiteral("logo.emf"), SampleEmf()}};
    for (const auto& [name, bytes] : metafiles) {
        SCOPED_TRACE(qPrintable(name));
        writeFile(mediaFolder() + name, bytes);
        // The name is stored upper-cased under another folder, so the player must find the file by
        // its name part, ignoring case.
        writeIni(layoutFilePath(), QStringLiteral("[DisplayParams_Client1_5]\r\nImages_0_FileName=C:\\Pics\\")
                                       + name.toUpper() + QStringLiteral("\r\n"));
        // On a 1024 by 768 screen the box is inset by 20 on every side: 1024 - 40 = 984 wide and
        // 768 - 40 = 728 high. The 192 by 96 picture has a 2:1 aspect, so at 984 wide it is 492
        // high, which fits within 728.
        auto form = openForm(1, 5, 1024, 768);
        TImage* image = form->Images[0];
        ASSERT_EQ(image->Picture().size(), QSize(192, 96));
        EXPECT_EQ(image->geometry(), QRect(20, 20, 984, 728));
        EXPECT_EQ(image->PictureRect(), QRect(0, 0, 984, 492));
        const QImage shown = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // x = 246 and x = 738 are a quarter and three quarters of 984, and y = 246 is half of 492,
        // so these points fall in the red and blue halves. y = 600 lies below the drawn picture.
        EXPECT_EQ(shown.pixel(246, 246), qRgb(255, 0, 0));
        EXPECT_EQ(shown.pixel(738, 246), qRgb(0, 0, 255));
        EXPECT_NE(shown.pixel(246, 600), qRgb(255, 0, 0)) << "below the picture";
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutStore, LayoutFilePaddedWithNulBytesLoads)
{
    addMedia(QStringLiteral("1.bmp"), QStringLiteral("a.bmp"));
    // The file is padded with NUL bytes to exactly 1000 bytes. The keys before the padding still
    // load, the cp1251 text decodes back, and the bare "a.bmp" resolves into the media folder.
    QByteArray data = cp1251::fromUnicode(
        QStringLiteral("[DisplayParams_Client1_6]\r\nImages_0_FileName=a.bmp\r\nEdits_0_Text=Привет\r\n"));
    data.append(QByteArray(1000 - data.size(), '\0'));
    writeFile(layoutFilePath(), data);
    auto form = built(1, 6);
    form->LoadLayout();
    EXPECT_EQ(form->TextBoxes[0]->Text(), QStringLiteral("Привет"));
    EXPECT_FALSE(form->Images[0]->Picture().isNull());
}

TEST_F(LayoutStore, ALayoutFileCutInTheMiddleOfALineLoadsWithoutAMessage)
{
    // A layout text of 1000 bytes or more fills the client's file without a NUL byte, so the
    // file ends inside a line: the cut line gives what it holds, the rest loads as stored.
    const struct {
        QByteArray cutLine;
        QString secondText;
    } cases[] = {
        {"Edits_1_Text=Hal", QStringLiteral("Hal")},
        {"Edits_1_Text=", QString()},
        {"Edits_1_Te", QString()},
        {"Edits_1_Text=Hal\r", QStringLiteral("Hal")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cutLine.toStdString());
        const QByteArray head = "[DisplayParams_Client1_8]\r\nEdits_0_Text=";
        // first is sized so the data is exactly 1000 bytes. For "Edits_1_Text=Hal" (16 bytes),
        // head is 27 + 13 = 40 bytes, so first holds 1000 - 40 - 2 - 16 = 942 bytes.
        const QByteArray first(1000 - head.size() - 2 - c.cutLine.size(), 'x');
        const QByteArray data = head + first + "\r\n" + c.cutLine;
        ASSERT_EQ(data.size(), 1000);
        writeFile(layoutFilePath(), data);
        auto form = built(1, 8);
        form->LoadLayout();
        // The box count is checked before the boxes are indexed, so an unbuilt layout fails the
        // case rather than reading out of range.
        ASSERT_EQ(form->TextBoxes.size(), 6);
        EXPECT_EQ(form->TextBoxes[0]->Text(), QString::fromLatin1(first));
        // A line cut inside the key name gives no key, so the box is empty. A lone trailing
        // carriage return still gives "Hal".
        EXPECT_EQ(form->TextBoxes[1]->Text(), c.secondText);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutStore, DamagedOrUnknownPicturesLeaveThePictureEmptyAndTheRestLoads)
{
    // A short file that cannot be read as a picture, next to a text file whose extension is not a
    // picture's.
    writeFile(mediaFolder() + QStringLiteral("broken.bmp"), QByteArray("BM\x10\x00garbage", 11));
    writeFile(mediaFolder() + QStringLiteral("note.txt"), "text");
    // Damaged, unknown and missing pictures each leave the picture empty and keep the stored name.
    // A later key still loads, and no message reaches errors.
    for (const char* name : {"broken.bmp", "note.txt", "missing.jpg"}) {
        writeIni(ownIniPath(), QStringLiteral("[DisplayParams_Client1_8]\r\nImages_0_FileName=") + mediaFolder()
                                   + QLatin1String(name) + QStringLiteral("\r\nEdits_5_Text=last\r\n"));
        auto form = built(0, 8);
        form->LoadLayout();
        EXPECT_TRUE(form->Images[0]->Picture().isNull()) << name;
        EXPECT_EQ(form->ImageFiles[0], mediaFolder() + QLatin1String(name));
        EXPECT_EQ(form->TextBoxes[5]->Text(), QStringLiteral("last"));
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutStore, AFailedSaveReachesTheDefaultErrorHandlerAndTheFormStays)
{
    // A folder in place of the ini file cannot be replaced, whoever runs the test.
    ASSERT_TRUE(QDir().mkdir(ownIniPath()));
    // Button1 on the editor saves. With the ini path taken by a folder, exactly one message names
    // the path, IniFile is still released, and the form stays open.
    auto form = openForm(0, 2, 800, 660);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("Unable to write to ") + ownIniPath());
    EXPECT_EQ(IniFile, nullptr);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(LayoutStore, SaveButtonWritesTheEditorsTexts)
{
    auto form = openForm(0, 6, 800, 660);
    // Typing into the box's Edit changes the text that Save writes.
    QTest::keyClicks(form->TextBoxes[0]->Edit, QStringLiteral("from the operator"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(
        TIniFile(ownIniPath())
            .ReadString(QStringLiteral("DisplayParams_Client1_6"), QStringLiteral("Edits_0_Text"), QStringLiteral("")),
        QStringLiteral("from the operator"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutStore, VideoChoiceSetsTheFileNameAndCaption)
{
    auto form = openForm(0, 3, 800, 660);
    const QString before = form->MediaPlayers[0]->FileName();
    QWidget* videoPanel = form->MediaPlayers[0]->Display();
    ASSERT_NE(videoPanel, nullptr);
    // setChooser supplies the dialog's answer; nullopt acts as a cancel. The chooser also checks
    // that the video choice goes through OD.
    TOpenDialog::setChooser([&](const TOpenDialog& dialog) -> std::optional<QString> {
        EXPECT_EQ(&dialog, form->OD);
        return std::nullopt;
    });
    ASSERT_TRUE(chooseFromContextMenu(videoPanel, form->N1));
    EXPECT_EQ(form->MediaPlayers[0]->FileName(), before);

    TOpenDialog::setChooser(
        [](const TOpenDialog&) -> std::optional<QString> { return QString(QStringLiteral("/any/file.txt")); });
    ASSERT_TRUE(chooseFromContextMenu(videoPanel, form->N1));
    EXPECT_EQ(form->MediaPlayers[0]->FileName(), QStringLiteral("/any/file.txt"));
    EXPECT_EQ(form->Panels[1]->Caption(), QStringLiteral("/any/file.txt"));
    EXPECT_FALSE(form->MediaPlayers[0]->IsOpen());
    // Only Save stores the choice.
    EXPECT_FALSE(QFile::exists(ownIniPath()));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutStore, PictureChoiceLoadsIntoThePictureTheMenuWasOpenedOn)
{
    const QString jpeg = mediaFolder() + QStringLiteral("chosen.jpg");
    addMedia(QStringLiteral("picture.jpg"), QStringLiteral("chosen.jpg"));
    // A six-byte file with a .gif extension, which the picture choice rejects by extension.
    writeFile(mediaFolder() + QStringLiteral("anim.gif"), "GIF89a");
    auto form = openForm(0, 7, 800, 660);
    TImage* image = form->Images[0];

    std::optional<QString> answer;
    TOpenDialog::setChooser([&](const TOpenDialog& dialog) {
        EXPECT_EQ(&dialog, form->ODPic);
        return answer;
    });
    // On a cancel the picture stays empty and the name stays the default 1.bmp, even though no
    // such file exists here.
    ASSERT_TRUE(chooseFromContextMenu(image, form->N2)); // cancelled
    EXPECT_TRUE(image->Picture().isNull());
    EXPECT_EQ(form->ImageFiles[0], mediaFolder() + QStringLiteral("1.bmp"));

    answer = jpeg;
    ASSERT_TRUE(chooseFromContextMenu(image, form->N2));
    // 640 by 480 is the size of the sample picture.jpg copied in as chosen.jpg.
    EXPECT_EQ(image->Picture().size(), QSize(640, 480));
    EXPECT_EQ(form->ImageFiles[0], jpeg);
    EXPECT_EQ(form->Panels[1]->Caption(), jpeg);
    EXPECT_TRUE(errors.isEmpty());

    // A choice that fails keeps the picture and its name; the next save writes the old name.
    answer = mediaFolder() + QStringLiteral("anim.gif");
    // The rejected choice adds exactly one message, and the picture, its name and the caption all
    // keep the previous choice.
    ASSERT_TRUE(chooseFromContextMenu(image, form->N2));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("Unknown picture file extension (.gif)"));
    EXPECT_EQ(image->Picture().size(), QSize(640, 480));
    EXPECT_EQ(form->ImageFiles[0], jpeg);
    EXPECT_EQ(form->Panels[1]->Caption(), jpeg);
    form->SaveLayout();
    EXPECT_EQ(TIniFile(ownIniPath())
                  .ReadString(QStringLiteral("DisplayParams_Client1_7"), QStringLiteral("Images_0_FileName"),
                              QStringLiteral("")),
              jpeg);

    // A missing file gives a second message that contains the file's name; the rest of its wording
    // is not checked.
    answer = mediaFolder() + QStringLiteral("none.bmp");
    ASSERT_TRUE(chooseFromContextMenu(image, form->N2));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].contains(QStringLiteral("none.bmp"))) << qPrintable(errors[1]);
}

} // namespace
