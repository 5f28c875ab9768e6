#pragma once
// A video player with the model of a media control device: a file name that is only a
// value, an explicit open, play from the current position, a completion notice at the
// end of the media, a mode and an error code, and a display panel with a destination
// rectangle in it.
//
// It never has an audio output: every video plays silently.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

// Error codes of Error() and SetAudioVolume(); 0 means success.
namespace MediaError {
constexpr int None = 0;
constexpr int DeviceNotOpen = 263;   // a command that needs an open device
constexpr int FileNotFound = 275;    // Open: the file does not exist or cannot be read
constexpr int UnsupportedFile = 277; // the file holds no video that can be played
constexpr int NoAudio = 285;         // SetAudioVolume: the device has no audio setting
} // namespace MediaError

class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    // owner frees the player when it is freed (QObject ownership).
    explicit TMediaPlayer(QObject* owner = nullptr);
    ~TMediaPlayer() override;

    // The file to open; setting it opens nothing.
    QString FileName() const;
    void setFileName(const QString& fileName);

    // Opens FileName. Failure: sets Error() and throws Exception with a message naming
    // the file; the player then stays not open and its display stays dark.
    // Opening an open player closes it first.
    void Open();
    // Plays from the current position. When Notify() is set, reaching the end of the
    // media raises OnNotify with NotifyValue() == nvSuccessful; the player has then
    // rewound to the start and its mode is mpStopped. Throws Exception when not open.
    void Play();
    // Stops at the current position (mode mpStopped); a pending completion notice is
    // dropped. Throws Exception when not open.
    void Stop();
    // Goes to the start of the media without playing. Throws Exception when not open.
    void Rewind();
    // Closes the device; on a player that is not open it does nothing.
    void Close();

    bool IsOpen() const;
    // The device's mode; like a status query it sets Error() (DeviceNotOpen and
    // mpNotReady when the player is not open).
    TMPModes Mode();
    // The error code of the last command (0: success).
    int Error() const;
    // A readable text for the last failure (empty after success).
    QString ErrorMessage() const;

    // Whether a Play raises OnNotify when it completes. On by default and kept until
    // changed.
    bool Notify() const;
    void setNotify(bool notify);
    // Kept for callers that set it; commands never block the caller.
    bool Wait() const;
    void setWait(bool wait);
    TMPNotifyValues NotifyValue() const;
    void setOnNotify(std::function<void(TMediaPlayer*)> handler);

    // The widget the video is shown in. A player that is not open keeps it and uses it
    // when it opens. nullptr: no picture is shown (frames are still counted).
    QWidget* Display() const;
    void setDisplay(QWidget* display);

    // Destination of the video inside Display(), as left, top, width and height.
    // Writing a rectangle of width 0 and height 0 asks for the video's natural size at
    // the given left and top. Both directions act only while the player is open and
    // shows video: writing otherwise does nothing and reading gives an empty QRect().
    // A width or height of zero or less shows nothing there.
    QRect DisplayRect() const;
    void setDisplayRect(const QRect& rect);

    // The player's own control bar: it has none, so these are kept values only.
    bool Visible() const;
    void setVisible(bool visible);
    int VisibleButtons() const;
    void setVisibleButtons(int buttons);

    // Sets the audio volume: 0 is silence, the only level a player without audio output
    // has. Returns 0 on success, DeviceNotOpen when not open, NoAudio for another level.
    // Raises nothing and leaves Error() alone.
    int SetAudioVolume(int volume);
    // The level last set with SetAudioVolume on the open device; -1 while none was set since
    // it opened, and while it is not open.
    int AudioVolume() const;

    // Frames that reached the video output since the player was created (a frame of the
    // same media time delivered again right after the last one counts once).
    int FramesPresented() const;

signals:
    // The natural size of the open video has just become known. Most containers do not
    // declare it where Open can read it: then it is known once the video has loaded, before
    // its first frame is shown, and a caller that fits the video to its display does so
    // again here.
    void naturalSizeKnown(QSize size);

    // Each frame that reached the video output, with its media time in microseconds
    // (-1 when the stream gives none).
    void framePresented(qint64 startTimeUs);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
