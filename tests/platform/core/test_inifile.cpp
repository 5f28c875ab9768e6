/*
 * Tests of TIniFile, a profile-style ini reader and writer over bytes in the Windows-1251 page.
 * Reads fall back to the default for a missing file, section or key, match names without regard to
 * case and stop at the first NUL. Writes edit only the line they change, append missing keys and
 * sections, keep the file's permissions and leave no temporary file. The tests also cover parsing
 * of odd and random input, integer and boolean forms, a failed write that must raise and change
 * nothing, and concurrent writers and readers.
 */
#include "exception.h"
#include "inifile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Plakatix.ini"));

    // Writes raw bytes so the tests control line ends, NULs and junk exactly.
    void writeRaw(const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readRaw() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lists only files, to show that a temporary or backup file was left behind.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files); }
};

TEST_F(IniFileTest, MissingFileSectionOrKeyReadTheDefault)
{
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("k"), 42), 42);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("k"), true));
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("S")).isEmpty());
    writeRaw("[Other]\r\nk=1\r\n[S]\r\nx=2\r\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Missing"), QStringLiteral("k"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("def")), QStringLiteral("def"));
    // Reading alone must create no temporary file.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

TEST_F(IniFileTest, WritesTheProfileTextForm)
{
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("ServerParams"), QStringLiteral("ServerPort"), QStringLiteral("5678"));
    ini.WriteBool(QStringLiteral("ServerParams"), QStringLiteral("ServerAutoStart"), true);
    ini.WriteString(QStringLiteral("DisplayParams_Client1_2"), QStringLiteral("Edits_0_Text"), QStringLiteral(""));
    ini.WriteInteger(QStringLiteral("ServerParams"), QStringLiteral("Negative"), -17);
    // New sections are separated from the previous one by a blank line, a true boolean is written
    // as 1, and every line ends in CRLF.
    EXPECT_EQ(readRaw(), QByteArray("[ServerParams]\r\nServerPort=5678\r\nServerAutoStart=1\r\nNegative=-17\r\n"
                                    "\r\n[DisplayParams_Client1_2]\r\nEdits_0_Text=\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DisplayParams_Client1_2"), QStringLiteral("Edits_0_Text"),
                             QStringLiteral("def")),
              QStringLiteral(""));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ServerParams"), QStringLiteral("Negative"), 0), -17);
    // Nothing but the ini file is left in the folder.
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("Plakatix.ini")});
}

TEST_F(IniFileTest, CyrillicTextIsWindows1251AndNamesMatchWithoutRegardToCase)
{
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("Параметры"), QStringLiteral("Ключ"), QStringLiteral("Значение"));
    EXPECT_EQ(
        readRaw(),
        QByteArray("[\xCF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xFB]\r\n\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("ПАРАМЕТРЫ"), QStringLiteral("ключ"), QStringLiteral("")),
              QStringLiteral("Значение"));
    ini.WriteString(QStringLiteral("SERVERPARAMS"), QStringLiteral("serverport"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("serverparams"), QStringLiteral("SERVERPORT"), QStringLiteral("2"));
    // Both writes hit the same key whatever their case, so the second value replaces the first.
    EXPECT_EQ(ini.ReadString(QStringLiteral("ServerParams"), QStringLiteral("ServerPort"), QStringLiteral("")),
              QStringLiteral("2"));
    // The key keeps the spelling of its first write.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("ServerParams")), QStringList{QStringLiteral("serverport")});
}

TEST_F(IniFileTest, EditsKeepEveryOtherLineByteForByte)
{
    // The file mixes CRLF and LF, a comment, padded blanks and a line without '=', all of which
    // must survive an edit byte for byte.
    const QByteArray original = "; operator's notes\r\n"
                                "[A]\r\n"
                                "  first = one  \r\n"
                                "second=two\r\n"
                                "\r\n"
                                "[B]\r\n"
                                "x=1\n"
                                "odd line without equals\r\n";
    writeRaw(original);
    TIniFile ini(path);

    ini.WriteString(QStringLiteral("a"), QStringLiteral("SECOND"), QStringLiteral("zwei"));
    // Section "a" finds [A] and SECOND finds "second": only that value changes.
    EXPECT_EQ(readRaw(), QByteArray(original).replace("second=two", "second=zwei"));

    // A missing key goes to the end of its section, before the blank line that separates it.
    writeRaw(original);
    ini.WriteString(QStringLiteral("A"), QStringLiteral("third"), QStringLiteral("drei"));
    EXPECT_EQ(readRaw(), QByteArray(original).replace("second=two\r\n", "second=two\r\nthird=drei\r\n"));

    // An existing key keeps its spelling and indentation; only the value changes.
    writeRaw(original);
    ini.WriteString(QStringLiteral("A"), QStringLiteral("first"), QStringLiteral("eins"));
    // The indentation before the key stays, but the blanks around '=' and after the value are
    // dropped.
    EXPECT_EQ(readRaw(), QByteArray(original).replace("  first = one  ", "  first=eins"));

    // A missing section is appended at the end; a last line without a break gets one.
    writeRaw("[A]\r\nk=v");
    ini.WriteString(QStringLiteral("C"), QStringLiteral("n"), QStringLiteral("1"));
    // A break is first added after "k=v", then the blank separator line and the new section.
    EXPECT_EQ(readRaw(), QByteArray("[A]\r\nk=v\r\n\r\n[C]\r\nn=1\r\n"));
}

TEST_F(IniFileTest, ReadSectionListsKeysInFileOrder)
{
    writeRaw("[L]\r\nImages_0_FileName=a\r\nEdits_0_Text=b\r\n; comment\r\nMediaPlayers_0_FileName=c\r\n"
             "[M]\r\nother=1\r\n");
    TIniFile ini(path);
    // The comment line is skipped, and the lowercase name "l" finds [L].
    EXPECT_EQ(ini.ReadSection(QStringLiteral("l")),
              (QStringList{QStringLiteral("Images_0_FileName"), QStringLiteral("Edits_0_Text"),
                           QStringLiteral("MediaPlayers_0_FileName")}));
}

TEST_F(IniFileTest, ValuesReadBackUpTo2047Characters)
{
    TIniFile ini(path);
    const QString longValue(3000, QLatin1Char('x'));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), longValue);
    // Reading stops at 2047 characters while the file keeps all 3000.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("")), longValue.left(2047));
    EXPECT_TRUE(readRaw().contains(QByteArray(3000, 'x')));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("after"), QStringLiteral("1"));
    // A later key in the same section is still found, so the long line did not throw off parsing.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("after"), QStringLiteral("")), QStringLiteral("1"));
}

TEST_F(IniFileTest, ALineBreakInAValueCannotStartALineOfItsOwn)
{
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("one\r\n[Injected]\r\nx=1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Injected"), QStringLiteral("x"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("")),
              QStringLiteral("one  [Injected]  x=1"));
}

TEST_F(IniFileTest, NulBytesEndTheReadableText)
{
    QByteArray layout = "[DisplayParams_Client1_5]\r\nImages_0_FileName=pic.jpg\r\n";
    // Padded with NULs to 1000 bytes like the client's layout file; the key at offset 900 lies
    // behind the first NUL and must stay unseen.
    layout.append(QByteArray(1000 - layout.size(), '\0'));
    layout.replace(900, 10, "hidden=yes");
    writeRaw(layout);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("DisplayParams_Client1_5"), QStringLiteral("Images_0_FileName"),
                             QStringLiteral("")),
              QStringLiteral("pic.jpg"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DisplayParams_Client1_5"), QStringLiteral("hidden"), QStringLiteral("no")),
              QStringLiteral("no"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("DisplayParams_Client1_5")),
              QStringList{QStringLiteral("Images_0_FileName")});
    // A write edits the readable text and keeps what follows the first NUL.
    ini.WriteString(QStringLiteral("DisplayParams_Client1_5"), QStringLiteral("Edits_0_Text"), QStringLiteral("t"));
    const QByteArray after = readRaw();
    // The new key goes before the first NUL, and everything from that NUL on is kept unchanged.
    EXPECT_TRUE(after.startsWith("[DisplayParams_Client1_5]\r\nImages_0_FileName=pic.jpg\r\nEdits_0_Text=t\r\n\0"));
    EXPECT_TRUE(after.endsWith(layout.mid(layout.indexOf('\0'))));
}

struct ParseCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    // nullptr means the lookup must return the "<default>" marker passed in below.
    const char* expected; // nullptr: the default
};

class IniParseTest : public IniFileTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(IniParseTest, ReadsAsTheProfileFunctionsDo)
{
    const ParseCase& c = GetParam();
    writeRaw(c.file);
    TIniFile ini(path);
    const QString section = QString::fromUtf8(c.section);
    const QString value = ini.ReadString(section, QString::fromUtf8(c.key), QStringLiteral("<default>"));
    EXPECT_EQ(value, c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("<default>"));
    // Whatever the file holds, a write of it works and reads back.
    ini.WriteString(section, QStringLiteral("written"), QStringLiteral("w"));
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("written"), QStringLiteral("")), QStringLiteral("w"));
}

const ParseCase kParseCases[] = {
    {"LfOnlyLines", "[S]\nk=v\nz=2\n", "S", "k", "v"},
    {"BlanksAroundKeyAndValue", "[S]\r\n  k \t=   v v  \r\n", "S", "k", "v v"},
    {"BlanksAroundSectionName", "  [ S ]  \r\nk=v\r\n", "S", "k", "v"},
    {"DoubleQuotesAreRemoved", "[S]\r\nk=\"quoted value\"\r\n", "S", "k", "quoted value"},
    {"SingleQuotesAreRemoved", "[S]\r\nk='q'\r\n", "S", "k", "q"},
    {"UnmatchedQuotesStay", "[S]\r\nk=\"half\r\n", "S", "k", "\"half"},
    {"MixedQuotesStay", "[S]\r\nk=\"x'\r\n", "S", "k", "\"x'"},
    {"EqualsInValue", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
    {"EmptyValue", "[S]\r\nk=\r\n", "S", "k", ""},
    {"LineWithoutEqualsReadsTheDefault", "[S]\r\nk\r\n", "S", "k", nullptr},
    {"HeaderWithoutBracketIsNoSection", "[S]\r\nk=1\r\n[T\r\nk=2\r\n", "S", "k", "1"},
    {"HeaderWithoutBracketDoesNotOpenTheSection", "[S]\r\n[T\r\nj=2\r\n", "T", "j", nullptr},
    {"KeysBeforeAnySectionBelongToNoNamedSection", "k=0\r\n[S]\r\nj=1\r\n", "S", "k", nullptr},
    {"DuplicateKeysTheFirstWins", "[S]\r\nk=first\r\nk=second\r\n", "S", "k", "first"},
    {"DuplicateSectionsTheFirstWins", "[S]\r\nk=1\r\n[S]\r\nk=2\r\nj=3\r\n", "S", "j", nullptr},
    {"CommentLineIsNoKey", "[S]\r\n;k=1\r\n", "S", ";k", nullptr},
    {"CaseOfCyrillicKey", "[S]\r\n\xC6=1\r\n", "S", "ж", "1"},
    {"CrOnlyIsPartOfTheLine", "[S]\rk=1\r\n", "S", "k", nullptr},
    {"LongLineBeforeTheKey", "[S]\r\n" + QByteArray(5000, 'y') + "\r\nk=v\r\n", "S", "k", "v"},
    {"BinaryGarbage", QByteArray("[S]\r\n\x01\x02\xff=\xfe\r\nk=v\r\n\x7f\x80[", 20), "S", "k", "v"},
};

// Each instance is named after its case, so a failure names the input.
INSTANTIATE_TEST_SUITE_P(BadAndOddInput, IniParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, AWriteChangesTheFirstOfDuplicateKeys)
{
    writeRaw("[S]\r\nk=first\r\nk=second\r\n");
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
    // The second "k" line stays, and it is never read because the first one wins.
    EXPECT_EQ(readRaw(), QByteArray("[S]\r\nk=new\r\nk=second\r\n"));
}

TEST_F(IniFileTest, RandomBytesNeverCrashTheReaderOrTheWriter)
{
    // A fixed seed makes every round's bytes the same from run to run.
    std::mt19937 rng(12345);
    TIniFile ini(path);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(static_cast<int>(rng() % 3000), '\0');
        for (auto& b : bytes) {
            const unsigned r = rng() % 16;
            // Values 0 to 4 of 16 give the syntax bytes [ ] = LF CR, so about 5 bytes in 16 carry
            // structure and the rest are random.
            b = r == 0 ? '[' : r == 1 ? ']' : r == 2 ? '=' : r == 3 ? '\n' : r == 4 ? '\r' : static_cast<char>(rng());
        }
        writeRaw(bytes);
        (void)ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral(""));
        (void)ini.ReadSection(QStringLiteral("S"));
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
        // Whatever junk came before, a write followed by a read must return "v".
        ASSERT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("")), QStringLiteral("v"))
            << "round " << round;
    }
}

struct IntegerCase {
    const char* text;
    int expected; // with the default 7
};

TEST_F(IniFileTest, IntegersAndBooleans)
{
    // Hex takes a 0x or $ prefix; $FFFFFFFF wraps to −1; a value outside int range, trailing text
    // or a lone prefix gives the default 7; surrounding blanks are ignored.
    const IntegerCase cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+3", 3},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$ff", 255},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"2147483648", 7},
        {"-2147483648", -2147483647 - 1},
        {"99999999999", 7},
        {"abc", 7},
        {"", 7},
        {"12abc", 7},
        {"1.5", 7},
        {"0x", 7},
        {"$", 7},
        {"-", 7},
        {" 42 ", 42},
        {"\xD9", 7},
    };
    TIniFile ini(path);
    for (const auto& c : cases) {
        ini.WriteString(QStringLiteral("S"), QStringLiteral("n"), QString::fromLatin1(c.text));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("n"), 7), c.expected)
            << "text \"" << c.text << "\"";
        // ReadBool follows ReadInteger: unparsable text gives the default false, otherwise any
        // nonzero number is true.
        EXPECT_EQ(ini.ReadBool(QStringLiteral("S"), QStringLiteral("n"), false),
                  c.expected == 7 ? false : c.expected != 0)
            << c.text;
    }
    ini.WriteString(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("0"));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("b"), true));
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("b"), false);
    // WriteBool false stores the text 0.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("")), QStringLiteral("0"));
}

TEST_F(IniFileTest, AWriteThatCannotBeMadeRaisesAndChangesNothing)
{
    writeRaw("[S]\r\nk=old\r\n");
    // A read-only file makes the replacement fail.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    TIniFile ini(path);
    try {
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
        FAIL() << "the write of a read-only file succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + path);
    }
    // After the failed write the old content is intact, and no temporary file is left beside it.
    EXPECT_EQ(readRaw(), QByteArray("[S]\r\nk=old\r\n"));
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("Plakatix.ini")});

    // A path whose folder does not exist must raise the same message.
    TIniFile nowhere(dir.filePath(QStringLiteral("missing/folder/x.ini")));
    try {
        nowhere.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
        FAIL() << "a write into a missing folder succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Unable to write to ") + dir.filePath(QStringLiteral("missing/folder/x.ini")));
    }
}

TEST_F(IniFileTest, AReplacedFileKeepsItsPermissions)
{
    writeRaw("[S]\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    TIniFile(path).WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Replacing the file keeps mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, ConcurrentWritersLoseNoKeyAndReadersNeverSeeHalfAFile)
{
    TIniFile(path).WriteString(QStringLiteral("Fixed"), QStringLiteral("always"), QStringLiteral("here"));
    // 4 writers each write 60 keys spread over 5 sections, each through a fresh TIniFile, while
    // one reader loops.
    constexpr int kWriters = 4;
    constexpr int kKeysEach = 60;
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int k = 0; k < kKeysEach; ++k)
                TIniFile(path).WriteString(QStringLiteral("Section%1").arg(k % 5),
                                           QStringLiteral("w%1_k%2").arg(w).arg(k), QString::number(k));
        });
    std::thread reader([&] {
        // The reader checks the fixed key until all writers are done; any miss would mean it saw a
        // partial file.
        while (!done.load())
            if (TIniFile(path).ReadString(QStringLiteral("Fixed"), QStringLiteral("always"), QStringLiteral(""))
                != QStringLiteral("here"))
                ++badReads;
    });
    for (auto& t : threads)
        t.join();
    done = true;
    reader.join();

    EXPECT_EQ(badReads.load(), 0);
    // All 4 × 60 = 240 keys must be present.
    TIniFile ini(path);
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeysEach; ++k)
            EXPECT_EQ(ini.ReadString(QStringLiteral("Section%1").arg(k % 5), QStringLiteral("w%1_k%2").arg(w).arg(k),
                                     QStringLiteral("")),
                      QString::number(k));
    // No temporary file remains after all the concurrent writes.
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("Plakatix.ini")});
}

} // namespace
