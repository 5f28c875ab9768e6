#include "picturereader.h"

#include "exception.h"
#include "pictureimage.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QScopeGuard>
#include <QScreen>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace PictureReader {
namespace {

// The environment variable that makes the program a picture reader.
constexpr char Marker[] = "PLAKATIX_PICTURE_READER";
// The reader's file descriptors: the socket to the program, and the memory file of the pixels.
constexpr int ChannelFd = 3, PixelsFd = 4;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer keeps shadow memory beside the program's: a limit of the address space would
// stop it, so the reader's memory is limited by the sanitizer's own allocator (see
// environmentForReader), and its time limits allow for the slower instrumented code.
constexpr bool Sanitized = true;
constexpr int Slowdown = 2;
#else
constexpr bool Sanitized = false;
constexpr int Slowdown = 1;
#endif

// What the program asks, followed by the file name (UTF-8).
struct Request {
    quint32 kind;
    qint32 boxWidth, boxHeight;
    quint32 nameBytes;
};
constexpr quint32 MaxNameBytes = 1 << 16;

// What the reader answers, followed by the colour table (quint32 each) and the message (UTF-8).
struct Answer {
    quint32 status;
    qint32 width, height, format;
    qint64 bytesPerLine;
    qint32 colours;
    quint32 messageBytes;
};
constexpr quint32 Decoded = 1, Refused = 2;
constexpr qint32 MaxColours = 256;
constexpr quint32 MaxMessageBytes = 1 << 16;

std::atomic<bool> readerReady{false};

// The pixels an image lies on.
struct Mapping {
    void* at;
    size_t size;
};
// Whether this process is the reader, and where the image that lies in its memory file is
// mapped while it lives (one at a time: any other image the reader makes is an ordinary one).
bool isReader = false;
const uchar* imageInFile = nullptr;

bool writeAll(int fd, const void* bytes, size_t size)
{
    auto at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::send(fd, at, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        size -= size_t(written);
    }
    return true;
}

// Writes the bytes into the memory file from its start: written rather than copied into a
// mapping, its pages need not be cleared first.
bool writeFile(int fd, const void* bytes, size_t size)
{
    auto at = static_cast<const char*>(bytes);
    for (off_t offset = 0; size > 0;) {
        const ssize_t written = ::pwrite(fd, at, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        offset += written;
        size -= size_t(written);
    }
    return true;
}

bool readExactly(int fd, void* bytes, size_t size)
{
    auto at = static_cast<char*>(bytes);
    while (size > 0) {
        const ssize_t got = ::read(fd, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= size_t(got);
    }
    return true;
}

QString tooLong() { return QStringLiteral("it takes too long to draw"); }
QString tooMuchMemory() { return QStringLiteral("it needs too much memory"); }
QString readerEnded() { return QStringLiteral("the reader ended"); }

Exception refusal(const QString& fileName, const QString& why)
{
    return Exception(QStringLiteral("Cannot load \"%1\": %2").arg(fileName, why));
}

// --- The reader's side ---

QImage readAndDecode(const QString& fileName, PictureKind kind, QSize box)
{
    const QByteArray data = ReadPictureFile(fileName);
    // Text in enhanced metafiles needs fonts, and fonts an application object; it is made only
    // where it is needed, since it costs time, and never freed: the process ends after this.
    if (kind == PictureKind::EnhancedMetafile && !QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "picture-reader";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    QImage image = DecodePicture(data, kind, QStringLiteral("\"%1\"").arg(fileName));
    if (image.width() > box.width() || image.height() > box.height()) {
        const QSize reduced = image.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        image = image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (image.isNull())
            throw std::bad_alloc();
    }
    return image;
}

// The reader's image in its memory file, from its start.
QImage newImageInFile(int width, int height, QImage::Format format)
{
    const qint64 bytesPerLine = (qint64(width) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * height;
    // As the limit of the address space would refuse it (a sanitizer's build has none).
    if (bytes > PictureReaderMemoryLimit || ::ftruncate(PixelsFd, off_t(bytes)) != 0)
        return {};
    // Its pages made at once, not one at a time as the reader first writes them.
    void* at = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, PixelsFd, 0);
    if (at == MAP_FAILED)
        return {};
    QImage image(
        static_cast<uchar*>(at), width, height, qsizetype(bytesPerLine), format,
        [](void* info) {
            const auto* mapping = static_cast<Mapping*>(info);
            ::munmap(mapping->at, mapping->size);
            imageInFile = nullptr;
            delete mapping;
        },
        new Mapping{at, size_t(bytes)});
    if (image.isNull())
        return {};
    imageInFile = image.constBits();
    return image;
}

// Puts the pixels into the memory file, unless they were decoded there, and fills in the
// answer's description of them.
void handOver(const QImage& image, Answer& answer, std::vector<quint32>& colours)
{
    const qint64 bytes = qint64(image.bytesPerLine()) * image.height();
    if (!imageInFile || image.constBits() != imageInFile) {
        if (::ftruncate(PixelsFd, off_t(bytes)) != 0 || !writeFile(PixelsFd, image.constBits(), size_t(bytes)))
            throw std::bad_alloc();
    }
    answer.status = Decoded;
    answer.width = image.width();
    answer.height = image.height();
    answer.format = image.format();
    answer.bytesPerLine = image.bytesPerLine();
    for (const QRgb colour : image.colorTable())
        colours.push_back(colour);
    answer.colours = qint32(std::min<size_t>(colours.size(), MaxColours));
}

[[noreturn]] void runReader()
{
    isReader = true;
    ::unsetenv(Marker);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const auto cpu = rlim_t(CpuLimit().count());
    const rlimit cpuLimit{cpu, cpu + 1};
    ::setrlimit(RLIMIT_CPU, &cpuLimit);
    if (!Sanitized) {
        const rlimit memory{rlim_t(PictureReaderMemoryLimit), rlim_t(PictureReaderMemoryLimit)};
        ::setrlimit(RLIMIT_AS, &memory);
    }

    Request request{};
    if (!readExactly(ChannelFd, &request, sizeof request) || request.nameBytes > MaxNameBytes)
        ::_exit(2);
    std::string name(request.nameBytes, '\0');
    if (!readExactly(ChannelFd, name.data(), name.size()))
        ::_exit(2);
    const QString fileName = QString::fromUtf8(name.data(), qsizetype(name.size()));

    Answer answer{};
    std::vector<quint32> colours;
    QByteArray message;
    // Kept to the end: the process ends without freeing anything.
    QImage image;
    try {
        image = readAndDecode(fileName, PictureKind(request.kind), QSize(request.boxWidth, request.boxHeight));
        handOver(image, answer, colours);
    } catch (const Exception& e) {
        message = e.Message().toUtf8();
    } catch (const std::bad_alloc&) {
        message = refusal(fileName, tooMuchMemory()).Message().toUtf8();
    } catch (...) {
        message = refusal(fileName, readerEnded()).Message().toUtf8();
    }
    if (answer.status != Decoded) {
        answer = Answer{};
        answer.status = Refused;
        colours.clear();
        message.truncate(MaxMessageBytes);
        answer.messageBytes = quint32(message.size());
    }
    writeAll(ChannelFd, &answer, sizeof answer);
    writeAll(ChannelFd, colours.data(), size_t(answer.colours) * sizeof(quint32));
    writeAll(ChannelFd, message.constData(), size_t(message.size()));
    // Nothing of the program is torn down: the picture has been handed over.
    ::_exit(0);
}

// --- The program's side ---

// A file descriptor closed with its owner.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Moved above the numbers the reader's descriptors take, so that putting them in place
    // never overwrites another of them.
    void raise()
    {
        const int raised = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
        reset();
        fd = raised;
    }
};

// The program's environment for the reader: the marker, the offscreen platform (the reader
// never shows a window) and, in a sanitizer's build, the sanitizer's own memory limits.
std::vector<std::string> environmentForReader()
{
    std::vector<std::string> environment;
    std::string sanitizerOptions;
    const std::string sanitizerName = []() -> std::string {
#if defined(__SANITIZE_ADDRESS__)
        return "ASAN_OPTIONS";
#elif defined(__SANITIZE_THREAD__)
        return "TSAN_OPTIONS";
#else
        return {};
#endif
    }();
    auto named = [](const char* entry, const std::string& name) {
        return !name.empty() && std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
    };
    for (char** entry = environ; entry && *entry; ++entry) {
        if (named(*entry, Marker) || named(*entry, "QT_QPA_PLATFORM"))
            continue;
        if (named(*entry, sanitizerName)) {
            sanitizerOptions = *entry + sanitizerName.size() + 1;
            continue;
        }
        environment.emplace_back(*entry);
    }
    environment.push_back(std::string(Marker) + "=1");
    environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    if (Sanitized) {
        // Allocations beyond the limit fail as they would under the limit of the address space;
        // the resident limit, with room for the sanitizer's shadow and quarantine, catches a
        // reader that gets there in small pieces (it ends the reader).
        const long long limitMb = PictureReaderMemoryLimit >> 20;
        sanitizerOptions += ":allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(limitMb)
                            + ":hard_rss_limit_mb=" + std::to_string(limitMb * 3 / 2) + ":detect_leaks=0";
        environment.push_back(sanitizerName + "=" + sanitizerOptions);
    }
    return environment;
}

// Starts the reader with its two descriptors in place. Returns its process id, or -1.
pid_t startReader(int channel, int pixels)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto freeActions = qScopeGuard([&] { posix_spawn_file_actions_destroy(&actions); });
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, channel, ChannelFd);
    posix_spawn_file_actions_adddup2(&actions, pixels, PixelsFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, PixelsFd + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const auto freeAttributes = qScopeGuard([&] { posix_spawnattr_destroy(&attributes); });
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> environment = environmentForReader();
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char name[] = "picture-reader";
    char* argv[] = {name, nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, envp.data()) != 0)
        return -1;
    return pid;
}

// The answered pixels as an image over the memory file, checked against what was asked.
QImage mapPixels(const Answer& answer, const std::vector<quint32>& colours, int pixels, QSize box)
{
    if (answer.format <= QImage::Format_Invalid || answer.format >= QImage::NImageFormats || answer.width < 1
        || answer.height < 1 || answer.width > box.width() || answer.height > box.height())
        return {};
    const auto format = QImage::Format(answer.format);
    const qint64 leastLine = (qint64(answer.width) * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
    const qint64 bytes = answer.bytesPerLine * answer.height;
    struct stat info {};
    if (answer.bytesPerLine < leastLine || answer.bytesPerLine % 4 != 0 || ::fstat(pixels, &info) != 0
        || info.st_size < bytes)
        return {};
    // Mapped in whole now rather than a page at a time when it is first drawn.
    void* at = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, pixels, 0);
    if (at == MAP_FAILED)
        return {};
    QImage image(
        static_cast<uchar*>(at), answer.width, answer.height, answer.bytesPerLine, format,
        [](void* info) {
            // The last mapping of the memory file: unmapping it gives its pages back, which
            // for a large picture takes the program's thread several milliseconds.
            const auto* mapping = static_cast<Mapping*>(info);
            auto unmap = [mapping] {
                ::munmap(mapping->at, mapping->size);
                delete mapping;
            };
            constexpr size_t LargePicture = 16 << 20;
            if (mapping->size < LargePicture)
                return unmap();
            try {
                std::thread(unmap).detach();
            } catch (const std::system_error&) {
                unmap();
            }
        },
        new Mapping{at, size_t(bytes)});
    QList<QRgb> table;
    for (const quint32 colour : colours)
        table.push_back(colour);
    if (!table.isEmpty())
        image.setColorTable(table);
    return image;
}

// Waits for a reader's end on a thread of its own, so that no ended reader is left behind.
void reapApart(pid_t reader)
{
    auto reap = [reader] {
        while (::waitpid(reader, nullptr, 0) < 0 && errno == EINTR) {
        }
    };
    try {
        std::thread(reap).detach();
    } catch (const std::system_error&) {
        reap();
    }
}

// The picture or the refusal of a complete answer.
QImage answered(const QString& fileName, const Answer& answer, const QByteArray& answerBytes, int pixels, QSize box)
{
    const char* rest = answerBytes.constData() + sizeof answer;
    std::vector<quint32> colours(size_t(answer.colours));
    if (!colours.empty())
        std::memcpy(colours.data(), rest, colours.size() * sizeof(quint32));
    rest += colours.size() * sizeof(quint32);
    if (answer.status == Refused)
        throw Exception(QString::fromUtf8(rest, qsizetype(answer.messageBytes)));
    QImage image = answer.status == Decoded ? mapPixels(answer, colours, pixels, box) : QImage();
    if (image.isNull())
        throw refusal(fileName, readerEnded());
    return image;
}

} // namespace

std::chrono::seconds CpuLimit() { return PictureReaderCpuLimit * Slowdown; }
std::chrono::seconds WallLimit() { return PictureReaderWallLimit * Slowdown; }

QSize LargestPicture()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return NoScreenPictureLimit;
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return NoScreenPictureLimit;
    QSize largest;
    for (const QScreen* screen : QGuiApplication::screens())
        largest = largest.expandedTo((QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize());
    return largest.isEmpty() ? NoScreenPictureLimit : largest;
}

QImage Load(const QString& fileName, PictureKind kind)
{
    if (!readerReady)
        throw refusal(fileName, QStringLiteral("the program cannot start its picture reader"));
    const QSize box = LargestPicture();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw refusal(fileName, readerEnded());
    Fd channel(ends[0]), readerChannel(ends[1]);
    Fd pixels(::memfd_create("picture", MFD_CLOEXEC));
    readerChannel.raise();
    pixels.raise();
    if (channel.fd < 0 || readerChannel.fd < 0 || pixels.fd < 0)
        throw refusal(fileName, readerEnded());
    const pid_t reader = startReader(readerChannel.fd, pixels.fd);
    readerChannel.reset();
    if (reader < 0)
        throw refusal(fileName, readerEnded());

    const QByteArray name = fileName.toUtf8();
    const Request request{quint32(kind), box.width(), box.height(), quint32(name.size())};
    if (writeAll(channel.fd, &request, sizeof request))
        writeAll(channel.fd, name.constData(), size_t(name.size()));
    ::shutdown(channel.fd, SHUT_WR);

    // The answer, read until it is complete (its fixed part gives its length) or the reader
    // closes its end; a reader that has not answered by the wall-clock limit is stopped.
    QByteArray answerBytes;
    Answer answer{};
    bool timedOut = false, complete = false, malformed = false;
    const auto deadline = std::chrono::steady_clock::now() + WallLimit();
    for (char buffer[16384];;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{channel.fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(std::max<qint64>(0, left.count())));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            timedOut = true;
            break;
        }
        const ssize_t got = ::read(channel.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        answerBytes.append(buffer, qsizetype(got));
        if (answerBytes.size() < qsizetype(sizeof answer))
            continue;
        std::memcpy(&answer, answerBytes.constData(), sizeof answer);
        if (answer.colours < 0 || answer.colours > MaxColours || answer.messageBytes > MaxMessageBytes) {
            malformed = true;
            break;
        }
        const auto length = qsizetype(sizeof answer + size_t(answer.colours) * sizeof(quint32) + answer.messageBytes);
        if (answerBytes.size() >= length) {
            complete = answerBytes.size() == length;
            malformed = !complete;
            break;
        }
    }
    if (complete) {
        // The reader ends of itself once it has answered: it is waited for apart, while the
        // program goes on with the picture and the reader's memory is given back.
        reapApart(reader);
        return answered(fileName, answer, answerBytes, pixels.fd, box);
    }
    if (timedOut || malformed)
        ::kill(reader, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(reader, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                              + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (timedOut
        || (WIFSIGNALED(status)
            && (WTERMSIG(status) == SIGXCPU
                || (WTERMSIG(status) == SIGKILL && cpuSeconds >= double(CpuLimit().count())))))
        throw refusal(fileName, tooLong());
    // A reader that ends without answering near its memory limit has run out of memory (in a
    // sanitizer's build its resident limit ends it).
    if (qint64(usage.ru_maxrss) * 1024 >= PictureReaderMemoryLimit * 3 / 4)
        throw refusal(fileName, tooMuchMemory());
    throw refusal(fileName, readerEnded());
}

} // namespace PictureReader

QImage NewPictureImage(int width, int height, QImage::Format format)
{
    // One image at a time lies in the memory file; images of a colour table never do.
    if (PictureReader::isReader && !PictureReader::imageInFile && width > 0 && height > 0
        && format > QImage::Format_Indexed8 && format < QImage::NImageFormats)
        return PictureReader::newImageInFile(width, height, format);
    return QImage(width, height, format);
}

void RunPictureReaderIfAsked()
{
    const char* marker = ::getenv(PictureReader::Marker);
    if (marker && std::strcmp(marker, "1") == 0)
        PictureReader::runReader();
    PictureReader::readerReady = true;
}
