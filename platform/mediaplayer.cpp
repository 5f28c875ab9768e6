#include "mediaplayer.h"

#include "application.h"
#include "exception.h"
#include "videofile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

namespace {

// The child of the display panel that shows the newest frame scaled to its own size.
// Mouse clicks pass through to the panel, whose popup menu stays reachable.
class VideoSurface : public QWidget {
public:
    explicit VideoSurface(QWidget* panel) : QWidget(panel)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setFrame(const QVideoFrame& frame)
    {
        frame_ = frame;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!frame_.isValid())
            return;
        QPainter painter(this);
        QVideoFrame::PaintOptions options;
        options.aspectRatioMode = Qt::IgnoreAspectRatio;
        frame_.paint(&painter, QRectF(rect()), options);
    }

private:
    QVideoFrame frame_;
};

// Ends a pipeline without holding up the caller. Stopping a playing pipeline at once blocks
// for about 300 ms: the backend's streaming thread is then waiting for this thread to take
// its next frame. A pause returns at once, and once the event loop has turned, the stop and
// the release take a few milliseconds. While the program is ending there is no loop to wait
// for, and the pipeline is ended on the spot. Until then the pipeline belongs to the
// application object: a program that ends before its loop turns again (a kick, the exit
// shortcut) still frees it with that object, before the media libraries are unloaded.
void retire(QMediaPlayer* player, QVideoSink* sink)
{
    QObject* application = QCoreApplication::instance();
    player->setParent(application);
    sink->setParent(application);
    auto end = [player, sink] {
        player->stop();
        delete player;
        delete sink;
    };
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown()) {
        end();
        return;
    }
    player->pause();
    QTimer::singleShot(0, player, end);
}

} // namespace

class TMediaPlayer::Impl {
public:
    explicit Impl(TMediaPlayer* owner) : q(owner) {}

    TMediaPlayer* q;
    QString fileName;
    bool notify = true;
    bool wait = false;
    bool visible = true;
    int visibleButtons = 0;
    int error = MediaError::None;
    QString errorMessage;
    TMPNotifyValues notifyValue = nvSuccessful;
    std::function<void(TMediaPlayer*)> onNotify;
    QPointer<QWidget> display;
    int frames = 0;
    qint64 lastStart = -1;        // media time of the last counted frame

    // Present while open. The player has no audio output: it is never given one.
    QMediaPlayer* player = nullptr;
    QVideoSink* sink = nullptr;
    QPointer<VideoSurface> surface;
    TMPModes mode = mpNotReady;
    bool failed = false;          // the open file turned out not to be playable
    bool notifyPending = false;   // the running Play asked for a completion notice
    quint64 playGeneration = 0;   // tells a queued notice whether its Play still counts

    QSize naturalSize;            // of the open video, invalid until known
    QRect destination;            // in Display(), as left, top, width, height
    bool naturalRequested = true; // destination follows the natural size

    bool isOpen() const { return player != nullptr; }

    void succeed()
    {
        error = MediaError::None;
        errorMessage.clear();
    }

    [[noreturn]] void fail(int code, const QString& message)
    {
        error = code;
        errorMessage = message;
        throw Exception(message);
    }

    void requireOpen(const char* command)
    {
        if (!isOpen())
            fail(MediaError::DeviceNotOpen,
                 QStringLiteral("%1: the video device is not open").arg(QLatin1String(command)));
    }

    void applyNaturalSize()
    {
        if (naturalRequested && naturalSize.isValid())
            destination.setSize(naturalSize);
    }

    void placeSurface()
    {
        if (!isOpen() || failed || !display) {
            delete surface;
            return;
        }
        if (!surface || surface->parentWidget() != display) {
            delete surface;
            surface = new VideoSurface(display);
        }
        if (destination.width() <= 0 || destination.height() <= 0) {
            surface->hide();
            return;
        }
        surface->setGeometry(destination);
        surface->show();
        surface->raise();
    }

    void frameArrived(const QVideoFrame& frame)
    {
        if (!isOpen() || !frame.isValid())
            return;
        // A frame of the same time again (the first one after a seek, then once more when
        // playing starts) shows no new picture and is not counted twice.
        const qint64 start = frame.startTime();
        if (start >= 0 && start == lastStart && frames > 0)
            return;
        lastStart = start;
        ++frames;
        if (!naturalSize.isValid() && frame.size().isValid()) {
            naturalSize = frame.size();
            applyNaturalSize();
            placeSurface();
            // The receiver may move the video before this first frame is drawn.
            emit q->naturalSizeKnown(naturalSize);
            if (!isOpen())
                return;
        }
        if (surface)
            surface->setFrame(frame);
        emit q->framePresented(start);
    }

    void endOfMedia()
    {
        // The device rewinds at the end and reports itself stopped; the pipeline stays up,
        // so that a following Play starts the next pass at once.
        mode = mpStopped;
        player->pause();
        player->setPosition(0);
        if (!notifyPending)
            return;
        notifyPending = false;
        // The notice is posted, as a device posts its completion message: the handler runs
        // from the event loop, never inside the media framework's own signal.
        const quint64 generation = playGeneration;
        QMetaObject::invokeMethod(
            q,
            [this, generation] {
                if (!isOpen() || generation != playGeneration)
                    return;
                notifyValue = nvSuccessful;
                // An event handler: what escapes it goes to the default error handler.
                if (onNotify)
                    Application::Guarded([this] { onNotify(q); });
            },
            Qt::QueuedConnection);
    }

    void mediaFailed(const QString& reason)
    {
        failed = true;
        mode = mpNotReady;
        notifyPending = false;
        error = MediaError::UnsupportedFile;
        errorMessage = QStringLiteral("Cannot play the video %1: %2").arg(fileName, reason);
        if (player)
            player->stop();
        placeSurface();
    }

    void close()
    {
        ++playGeneration;
        notifyPending = false;
        delete surface;
        if (player) {
            player->disconnect();
            sink->disconnect();
            retire(player, sink);
            player = nullptr;
            sink = nullptr;
        }
        failed = false;
        mode = mpNotReady;
        lastStart = -1;
        naturalSize = QSize();
        destination = QRect();
        naturalRequested = true;
    }
};

TMediaPlayer::TMediaPlayer(QObject* owner) : QObject(owner), d(std::make_unique<Impl>(this)) {}

TMediaPlayer::~TMediaPlayer()
{
    d->close();
}

QString TMediaPlayer::FileName() const { return d->fileName; }
void TMediaPlayer::setFileName(const QString& fileName) { d->fileName = fileName; }

void TMediaPlayer::Open()
{
    d->close();
    const QString& name = d->fileName;
    if (name.isEmpty())
        d->fail(MediaError::FileNotFound, QStringLiteral("Cannot open a video: no file name is given"));
    const QFileInfo info(name);
    QFile file(name);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        d->fail(MediaError::FileNotFound, QStringLiteral("Cannot open the video file %1").arg(name));
    const QByteArray head = file.read(VideoFile::HeadSize);
    file.close();
    if (!VideoFile::IsKnownContainer(head))
        d->fail(MediaError::UnsupportedFile, QStringLiteral("The file %1 holds no known video").arg(name));

    d->naturalSize = VideoFile::AviFrameSize(head);
    d->destination = QRect(QPoint(0, 0), d->naturalSize.isValid() ? d->naturalSize : QSize(0, 0));
    d->naturalRequested = true;

    d->sink = new QVideoSink(this);
    d->player = new QMediaPlayer(this);
    d->player->setVideoSink(d->sink);
    Impl* impl = d.get();
    // The sink is the context: frames still queued when it is freed at a close are dropped
    // with it and never reach a later open.
    connect(d->sink, &QVideoSink::videoFrameChanged, d->sink,
            [impl](const QVideoFrame& frame) { impl->frameArrived(frame); });
    connect(d->player, &QMediaPlayer::mediaStatusChanged, this, [impl](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia && !impl->failed)
            impl->endOfMedia();
        else if (status == QMediaPlayer::InvalidMedia)
            impl->mediaFailed(QStringLiteral("the media is invalid"));
    });
    connect(d->player, &QMediaPlayer::errorOccurred, this,
            [impl](QMediaPlayer::Error, const QString& text) { impl->mediaFailed(text); });
    d->player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    d->mode = mpStopped;
    d->succeed();
    d->placeSurface();
}

void TMediaPlayer::Play()
{
    d->requireOpen("Play");
    if (d->failed)
        d->fail(MediaError::UnsupportedFile, d->errorMessage);
    ++d->playGeneration;
    d->notifyPending = d->notify;
    d->mode = mpPlaying;
    d->player->play();
    d->succeed();
}

void TMediaPlayer::Stop()
{
    d->requireOpen("Stop");
    ++d->playGeneration;
    d->notifyPending = false;
    if (!d->failed) {
        d->player->pause();
        d->mode = mpStopped;
    }
    d->succeed();
}

void TMediaPlayer::Rewind()
{
    d->requireOpen("Rewind");
    if (!d->failed)
        d->player->setPosition(0);
    d->succeed();
}

void TMediaPlayer::Close()
{
    if (!d->isOpen())
        return;
    d->close();
    d->succeed();
}

bool TMediaPlayer::IsOpen() const { return d->isOpen(); }

TMPModes TMediaPlayer::Mode()
{
    if (!d->isOpen()) {
        d->error = MediaError::DeviceNotOpen;
        d->errorMessage = QStringLiteral("Mode: the video device is not open");
        return mpNotReady;
    }
    if (d->failed) {
        d->error = MediaError::UnsupportedFile;
        return mpNotReady;
    }
    d->succeed();
    return d->mode;
}

int TMediaPlayer::Error() const { return d->error; }
QString TMediaPlayer::ErrorMessage() const { return d->errorMessage; }
bool TMediaPlayer::Notify() const { return d->notify; }
void TMediaPlayer::setNotify(bool notify) { d->notify = notify; }
bool TMediaPlayer::Wait() const { return d->wait; }
void TMediaPlayer::setWait(bool wait) { d->wait = wait; }
TMPNotifyValues TMediaPlayer::NotifyValue() const { return d->notifyValue; }
void TMediaPlayer::setOnNotify(std::function<void(TMediaPlayer*)> handler) { d->onNotify = std::move(handler); }

QWidget* TMediaPlayer::Display() const { return d->display; }

void TMediaPlayer::setDisplay(QWidget* display)
{
    d->display = display;
    d->placeSurface();
}

QRect TMediaPlayer::DisplayRect() const
{
    if (!d->isOpen() || d->failed)
        return {};
    return d->destination;
}

void TMediaPlayer::setDisplayRect(const QRect& rect)
{
    if (!d->isOpen() || d->failed)
        return;
    d->destination = rect;
    d->naturalRequested = rect.width() == 0 && rect.height() == 0;
    d->applyNaturalSize();
    d->placeSurface();
}

bool TMediaPlayer::Visible() const { return d->visible; }
void TMediaPlayer::setVisible(bool visible) { d->visible = visible; }
int TMediaPlayer::VisibleButtons() const { return d->visibleButtons; }
void TMediaPlayer::setVisibleButtons(int buttons) { d->visibleButtons = buttons; }

int TMediaPlayer::SetAudioVolume(int volume)
{
    if (!d->isOpen())
        return MediaError::DeviceNotOpen;
    // Without an audio output the player is silent: silence is the one level it has.
    return volume == 0 ? MediaError::None : MediaError::NoAudio;
}

int TMediaPlayer::FramesPresented() const { return d->frames; }
