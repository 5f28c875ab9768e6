#include "atomicfile.h"

#include "exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void failWrite(const QString& fileName)
{
    throw Exception(QStringLiteral("Unable to write to %1").arg(fileName));
}

constexpr char UnfinishedMarker[] = ".unfinished-";
constexpr int RandomLength = 6; // mkstemp's XXXXXX

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Creates the temporary file of `path`, locked, and returns its descriptor (-1 on failure) with
// its name in `name`. A cleaner that found the file between its creation and the lock has
// removed it; then another one is made.
int createLockedTemporary(const QByteArray& path, QByteArray& name)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        name = path + UnfinishedMarker + QByteArray(RandomLength, 'X');
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            return -1;
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0
            && sameFile(opened, named))
            return fd;
        ::close(fd);
    }
    return -1;
}

bool isRandomPart(const QString& text)
{
    if (text.size() != RandomLength)
        return false;
    for (const QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

} // namespace

void ReplaceFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(fileName);
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) {
        // A read-only file is not replaced, even by a user whose rights would allow it.
        if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || ::access(path.constData(), W_OK) != 0)
            failWrite(fileName);
        mode = st.st_mode & 07777;
    }
    QByteArray tmpl;
    const int fd = createLockedTemporary(path, tmpl);
    if (fd < 0)
        failWrite(fileName);
    bool ok = ::fchmod(fd, mode) == 0;
    qsizetype written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmpl.constData(), path.constData()) == 0;
    if (!ok) {
        ::unlink(tmpl.constData());
        failWrite(fileName);
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void RemoveReplaceLeftovers(const QString& fileName)
{
    const QFileInfo target(fileName);
    const QString prefix = target.fileName() + QLatin1String(UnfinishedMarker);
    const QDir folder = target.absoluteDir();
    const QStringList candidates =
        folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& candidate : candidates) {
        // The glob ignores case where the file system does; the name must match exactly.
        if (!candidate.startsWith(prefix) || !isRandomPart(candidate.mid(prefix.size())))
            continue;
        const QByteArray name = QFile::encodeName(folder.filePath(candidate));
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A writer that is still at work holds the lock; a killed one has let it go.
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)
            && ::lstat(name.constData(), &named) == 0 && sameFile(opened, named))
            ::unlink(name.constData());
        ::close(fd);
    }
}
