#include "mediaplayer.h"

#include "exception.h"

#include <QWidget>

class TMediaPlayer::Impl {
public:
    QString fileName;
    bool open = false;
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
};

TMediaPlayer::TMediaPlayer(QObject* owner) : QObject(owner), d(std::make_unique<Impl>()) {}
TMediaPlayer::~TMediaPlayer() = default;

QString TMediaPlayer::FileName() const { return d->fileName; }
void TMediaPlayer::setFileName(const QString& fileName) { d->fileName = fileName; }

void TMediaPlayer::Open()
{
    d->error = MediaError::UnsupportedFile;
    throw Exception(QStringLiteral("Cannot open video %1").arg(d->fileName));
}
void TMediaPlayer::Play() { throw Exception(QStringLiteral("The video device is not open")); }
void TMediaPlayer::Stop() { throw Exception(QStringLiteral("The video device is not open")); }
void TMediaPlayer::Rewind() { throw Exception(QStringLiteral("The video device is not open")); }
void TMediaPlayer::Close() {}
bool TMediaPlayer::IsOpen() const { return d->open; }
TMPModes TMediaPlayer::Mode()
{
    d->error = MediaError::DeviceNotOpen;
    return mpNotReady;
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
void TMediaPlayer::setDisplay(QWidget* display) { d->display = display; }
QRect TMediaPlayer::DisplayRect() const { return {}; }
void TMediaPlayer::setDisplayRect(const QRect&) {}
bool TMediaPlayer::Visible() const { return d->visible; }
void TMediaPlayer::setVisible(bool visible) { d->visible = visible; }
int TMediaPlayer::VisibleButtons() const { return d->visibleButtons; }
void TMediaPlayer::setVisibleButtons(int buttons) { d->visibleButtons = buttons; }
int TMediaPlayer::SetAudioVolume(int) { return d->open ? MediaError::None : MediaError::DeviceNotOpen; }
int TMediaPlayer::FramesPresented() const { return d->frames; }
