#include "atomicfile.h"

#include "exception.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void failWrite(const QString& fileName)
{
    throw Exception(QStringLiteral("Unable to write to %1").arg(fileName));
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
    QByteArray tmpl = path + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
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
