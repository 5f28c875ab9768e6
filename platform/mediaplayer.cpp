#include "mediaplayer.h"

#include "application.h"
#include "exception.h"
#include "videofile.h"
#include "videopipeline.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <utility>

namespace {

// The child of the display panel that shows the video. The pipeline scales every frame to
// the surface's size already. On an X display the surface is a native window of its own that
// the pipeline draws into, so the frames take no copy here; elsewhere the surface paints the
// newest frame it was handed as a plain copy (a frame of another size, only while a new size
// takes effect, is scaled to fit). Mouse clicks pass through to the panel, whose popup menu
// stays reachable.
class VideoSurface : public QWidget {
public:
    // drawnByPipeline: a native window for the pipeline's own output. windowGoes is called
    // before that window goes away, exposed when it must be drawn again.
    VideoSurface(QWidget* panel, bool drawnByPipeline, std::function<void()> windowGoes, std::function<void()> exposed)
        : QWidget(panel), native_(drawnByPipeline), windowGoes_(std::move(windowGoes)), exposed_(std::move(exposed))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        if (native_) {
            setAttribute(Qt::WA_DontCreateNativeAncestors);
            setAttribute(Qt::WA_NativeWindow);
            setAttribute(Qt::WA_PaintOnScreen);
            setAttribute(Qt::WA_OpaquePaintEvent);
        }
    }

    ~VideoSurface() override
    {
        if (windowGoes_)
            windowGoes_();
    }

    void setFrame(const QImage& frame)
    {
        frame_ = frame;
        // With a frame, the surface covers its area alone: the panel below is not painted.
        setAttribute(Qt::WA_OpaquePaintEvent, !frame_.isNull());
        update();
    }

    // Nothing of the window system's painting reaches a window the pipeline draws into.
    QPaintEngine* paintEngine() const override { return native_ ? nullptr : QWidget::paintEngine(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (native_) {
            if (exposed_)
                exposed_();
            return;
        }
        if (frame_.isNull())
            return;
        QPainter painter(this);
        if (frame_.size() == size())
            painter.drawImage(0, 0, frame_);
        else
            painter.drawImage(rect(), frame_);
    }

    void resizeEvent(QResizeEvent*) override
    {
        if (native_ && exposed_)
            exposed_();
    }

private:
    bool native_;
    std::function<void()> windowGoes_;
    std::function<void()> exposed_;
    QImage frame_;
};

// Ends a pipeline without holding up the caller: it is paused at once and ended once the
// event loop has turned. While the program is ending there is no loop to wait for, and the
// pipeline is ended on the spot. Until then the pipeline belongs to the application object:
// a program that ends before its loop turns again (a kick, the exit shortcut) still frees it
// with that object, before the media libraries are unloaded.
void retire(VideoPipeline* pipeline)
{
    pipeline->disconnect();
    QObject* application = QCoreApplication::instance();
    pipeline->setParent(application);
    if (application == nullptr || QCoreApplication::closingDown()) {
        delete pipeline;
        return;
    }
    pipeline->pause();
    QTimer::singleShot(0, pipeline, [pipeline] { delete pipeline; });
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
    qint64 lastStart = -1; // media time of the last counted frame
    int volume = -1;       // level last set on the open device; -1: none since it opened

    // Present while open. It decodes no audio: nothing is ever heard.
    VideoPipeline* pipeline = nullptr;
    QPointer<VideoSurface> surface;
    // A window the pipeline draws into shows nothing of its own until the pipeline has drawn
    // into it (black on some servers, whatever lay there before on others): it stays unmapped,
    // and the panel's background shows, until a frame at the window's size has been drawn.
    // The frame that reached the output last may still wait for its time; the one before it
    // has been drawn.
    bool surfaceMapped = false;
    QSize arrivingSize; // of the frame that reached the output last
    QSize drawnSize;    // of the frame before it
    TMPModes mode = mpNotReady;
    bool failed = false;        // the open file turned out not to be playable
    bool notifyPending = false; // the running Play asked for a completion notice
    quint64 playGeneration = 0; // tells a queued notice whether its Play still counts

    QSize naturalSize;            // of the open video, invalid until known
    QRect destination;            // in Display(), as left, top, width, height
    bool naturalRequested = true; // destination follows the natural size

    bool isOpen() const { return pipeline != nullptr; }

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
        if (!surface || surface->parentWidget() != display)
            makeSurface();
        if (destination.width() <= 0 || destination.height() <= 0) {
            surface->hide();
            return;
        }
        surface->setGeometry(destination);
        // Frames come at the size they are shown at.
        pipeline->setFrameSize(destination.size());
        if (pipeline->DrawsItself() && !surfaceMapped) {
            // Mapped, it is exposed and drawn again with the output's current frame.
            if (drawnSize != destination.size() || arrivingSize != destination.size())
                return;
            surfaceMapped = true;
            // The output learns the window's size from an exposure; told before the window
            // is mapped, it draws no frame there at a size it had noted before.
            pipeline->redraw();
        }
        surface->show();
        surface->raise();
    }

    // Held, the output draws the frame that is on its way at once, without waiting for its
    // time: a surface waiting for a frame of its size can show when that one is on its way.
    void frameHeld()
    {
        if (surface && !surfaceMapped && arrivingSize == destination.size()) {
            drawnSize = arrivingSize;
            placeSurface();
        }
    }

    // A new surface in the display panel; a pipeline that draws itself draws into it.
    void makeSurface()
    {
        delete surface;
        if (!pipeline->DrawsItself()) {
            surface = new VideoSurface(display, false, {}, {});
            return;
        }
        // Before its window goes, the pipeline is given another one to draw into.
        surfaceMapped = false;
        surface = new VideoSurface(
            display, true,
            [this] {
                if (pipeline)
                    pipeline->setWindow(0);
            },
            [this] {
                if (pipeline)
                    pipeline->redraw();
            });
        pipeline->setWindow(surface->winId());
    }

    void sizeKnown(QSize size)
    {
        if (!isOpen() || failed || naturalSize.isValid())
            return;
        naturalSize = size;
        applyNaturalSize();
        placeSurface();
        // The receiver may move the video before its first frame is drawn.
        emit q->naturalSizeKnown(naturalSize);
    }

    void frameArrived(const QImage& frame, qint64 start)
    {
        if (!isOpen() || failed || frame.isNull())
            return;
        // A frame of the same time again (the first one after a seek, then once more when
        // playing starts) shows no new picture and is not counted twice.
        if (start >= 0 && start == lastStart && frames > 0)
            return;
        lastStart = start;
        ++frames;
        if (surface)
            surface->setFrame(frame);
        emit q->framePresented(start);
    }

    // A frame the pipeline drew into the surface itself.
    void frameDrawn(qint64 start, QSize size)
    {
        if (!isOpen() || failed)
            return;
        drawnSize = std::exchange(arrivingSize, size);
        if (surface && !surfaceMapped)
            placeSurface();
        if (start >= 0 && start == lastStart && frames > 0)
            return;
        lastStart = start;
        ++frames;
        emit q->framePresented(start);
    }

    void endOfMedia()
    {
        // The device rewinds at the end and reports itself stopped; the pipeline stays up,
        // so that a following Play starts the next pass at once.
        mode = mpStopped;
        pipeline->pause();
        pipeline->seekToStart();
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
        if (pipeline)
            pipeline->pause();
        placeSurface();
    }

    void close()
    {
        ++playGeneration;
        notifyPending = false;
        delete surface;
        if (pipeline) {
            retire(pipeline);
            pipeline = nullptr;
        }
        failed = false;
        arrivingSize = drawnSize = QSize();
        mode = mpNotReady;
        lastStart = -1;
        naturalSize = QSize();
        destination = QRect();
        naturalRequested = true;
    }
};

TMediaPlayer::TMediaPlayer(QObject* owner) : QObject(owner), d(std::make_unique<Impl>(this)) {}

TMediaPlayer::~TMediaPlayer() { d->close(); }

QString TMediaPlayer::FileName() const { return d->fileName; }
void TMediaPlayer::setFileName(const QString& fileName) { d->fileName = fileName; }

void TMediaPlayer::Open()
{
    d->close();
    d->volume = -1;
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

    // On an X display, the pipeline draws into a native window in the panel itself.
    const bool drawItself = QGuiApplication::platformName() == QLatin1String("xcb");
    d->pipeline = new VideoPipeline(info.absoluteFilePath(), drawItself, this);
    Impl* impl = d.get();
    // Whatever the pipeline posted before a close is dropped with it and never reaches a
    // later open.
    connect(d->pipeline, &VideoPipeline::naturalSizeKnown, this, [impl](QSize size) { impl->sizeKnown(size); });
    connect(d->pipeline, &VideoPipeline::frameReady, this,
            [impl](const QImage& frame, qint64 start) { impl->frameArrived(frame, start); });
    connect(d->pipeline, &VideoPipeline::frameDrawn, this,
            [impl](qint64 start, QSize size) { impl->frameDrawn(start, size); });
    connect(d->pipeline, &VideoPipeline::endOfStream, this, [impl] {
        if (!impl->failed)
            impl->endOfMedia();
    });
    connect(d->pipeline, &VideoPipeline::failed, this, [impl](const QString& reason) {
        if (!impl->failed)
            impl->mediaFailed(reason);
    });
    d->mode = mpStopped;
    d->succeed();
    d->placeSurface();
    d->pipeline->start();
}

void TMediaPlayer::Play()
{
    d->requireOpen("Play");
    if (d->failed)
        d->fail(MediaError::UnsupportedFile, d->errorMessage);
    ++d->playGeneration;
    d->notifyPending = d->notify;
    d->mode = mpPlaying;
    d->pipeline->play();
    d->succeed();
}

void TMediaPlayer::Stop()
{
    d->requireOpen("Stop");
    ++d->playGeneration;
    d->notifyPending = false;
    if (!d->failed) {
        d->pipeline->pause();
        d->mode = mpStopped;
        d->frameHeld();
    }
    d->succeed();
}

void TMediaPlayer::Rewind()
{
    d->requireOpen("Rewind");
    if (!d->failed)
        d->pipeline->seekToStart();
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
    if (volume != 0)
        return MediaError::NoAudio;
    d->volume = volume;
    return MediaError::None;
}

int TMediaPlayer::AudioVolume() const { return d->isOpen() ? d->volume : -1; }

int TMediaPlayer::FramesPresented() const { return d->frames; }
