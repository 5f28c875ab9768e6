// Files replaced atomically: what a writer killed in the middle leaves, and the removal of
// exactly those leftovers while writers at work keep theirs.
#include "atomicfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("Plakatix.ini"));

    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes = "x") const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList entries() const
    {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList leftovers() const { return entries().filter(QStringLiteral("Plakatix.ini.unfinished-")); }
};

TEST_F(AtomicFileTest, AReplaceLeavesNothingButTheFileItself)
{
    write(QStringLiteral("Plakatix.ini"), "old");
    ReplaceFileAtomically(target, "new");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Plakatix.ini")});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "new");
}

TEST_F(AtomicFileTest, AWriterKilledInTheMiddleLeavesANamedLeftoverThatTheNextStartRemoves)
{
    const QByteArray oldContent(1000, 'o');
    const QByteArray newContent(16 * 1024 * 1024, 'n');
    write(QStringLiteral("Plakatix.ini"), oldContent);
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000)
            ::usleep(200);
        return done();
    };
    // A writer replaces the file again and again until it is killed; most kills catch it
    // while its temporary file exists.
    QString leftover;
    for (int attempt = 0; attempt < 20 && leftover.isEmpty(); ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                ReplaceFileAtomically(target, newContent);
        }
        ASSERT_TRUE(waitFor([&] { return !leftovers().isEmpty(); }));
        const QStringList first = leftovers();
        // A writer at work keeps its temporary file: it finishes this replace (a failed one
        // would end it) and starts the next.
        RemoveReplaceLeftovers(target);
        const bool wroteOn = waitFor([&] {
            const QStringList now = leftovers();
            return !now.isEmpty() && now != first;
        });
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(wroteOn);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed: " << status;

        const QStringList found = leftovers();
        if (found.isEmpty())
            continue; // killed between two replaces
        ASSERT_EQ(found.size(), 1) << found.join(QLatin1Char(' ')).toStdString();
        leftover = found.first();
    }
    ASSERT_FALSE(leftover.isEmpty()) << "no writer was ever caught in the middle";
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Plakatix\\.ini\\.unfinished-[A-Za-z0-9]{6}$")).match(leftover).hasMatch())
        << leftover.toStdString();

    // The file itself is whole, old or new.
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_TRUE(content == oldContent || content == newContent) << content.size();
    }
    RemoveReplaceLeftovers(target);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Plakatix.ini")});
}

TEST_F(AtomicFileTest, OnlyUnlockedLeftoversOfThatVeryFileAreRemoved)
{
    write(QStringLiteral("Plakatix.ini"));
    const QStringList removed{
        QStringLiteral("Plakatix.ini.unfinished-Ab12Cd"),
        QStringLiteral("Plakatix.ini.unfinished-000000"),
    };
    const QStringList kept{
        QStringLiteral("Plakatix.ini.unfinished-Ab12C"),   // too short
        QStringLiteral("Plakatix.ini.unfinished-Ab12CdE"), // too long
        QStringLiteral("Plakatix.ini.unfinished-Ab-2Cd"),  // not what the writer makes
        QStringLiteral("plakatix.ini.unfinished-Ab12Cd"),  // another file's, on a system that tells case
        QStringLiteral("Other.ini.unfinished-Ab12Cd"),     // another file's
        QStringLiteral("Plakatix.ini.a8Zk2Q"),             // as the name of a backup can be
        QStringLiteral("Plakatix.ini.backup"),
        QStringLiteral("Plakatix.ini.unfinished-"),
        QStringLiteral("xPlakatix.ini.unfinished-Ab12Cd"),
    };
    for (const QString& name : removed + kept)
        write(name);
    // A folder and a link named like leftovers are no leftovers; the link's file stays too.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Plakatix.ini.unfinished-Folder")));
    QTemporaryDir elsewhere;
    const QString linked = elsewhere.filePath(QStringLiteral("precious"));
    {
        QFile file(linked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(linked, path(QStringLiteral("Plakatix.ini.unfinished-LinkTo"))));
    // A writer at work holds its temporary file locked.
    write(QStringLiteral("Plakatix.ini.unfinished-Locked"));
    const int held =
        ::open(QFile::encodeName(path(QStringLiteral("Plakatix.ini.unfinished-Locked"))).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    RemoveReplaceLeftovers(target);
    ::close(held);

    QStringList expected = kept;
    expected << QStringLiteral("Plakatix.ini") << QStringLiteral("Plakatix.ini.unfinished-Folder")
             << QStringLiteral("Plakatix.ini.unfinished-LinkTo") << QStringLiteral("Plakatix.ini.unfinished-Locked");
    expected.sort();
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(QFile::exists(linked));

    // Once its writer has gone, the locked one is a leftover too; nothing is an error when
    // the folder does not exist.
    RemoveReplaceLeftovers(target);
    EXPECT_FALSE(entries().contains(QStringLiteral("Plakatix.ini.unfinished-Locked")));
    RemoveReplaceLeftovers(dir.filePath(QStringLiteral("missing/Plakatix.ini")));
}

} // namespace
