#pragma once
// The media framework's side of video playback: a pipeline that reads one file, decodes its
// video, scales each decoded frame once to the size it is shown at and converts it to 32-bit
// RGB on the framework's own threads, at whichever of the two sizes is the smaller. On an X
// display it can draw the frames into a native window itself, with no copy of its own;
// otherwise it hands them to the thread that made it at their presentation time. Audio
// streams are never decoded and nothing is ever heard.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWindow> // WId

#include <memory>

class VideoPipeline : public QObject {
    Q_OBJECT
public:
    // Makes the pipeline for path; start() loads it. Every result is a signal on the thread
    // that made the pipeline.
    // drawItself: draw the frames into a native X window (see setWindow) where the framework
    // has an X output; otherwise, and by default, the frames are handed over as images.
    explicit VideoPipeline(const QString& path, bool drawItself = false, QObject* parent = nullptr);
    // Ends the pipeline; nothing more is signalled.
    ~VideoPipeline() override;

    // Whether the pipeline draws into a window itself (asked for, and an X output exists).
    bool DrawsItself() const;
    // The window to draw into from the next frame on; 0 parks the output in a hidden window
    // that lasts as long as the program. Call it before the window it draws into goes away.
    void setWindow(WId window);
    // Draws the current frame again, at the window's present size.
    void redraw();

    // Starts loading, paused: the first frame arrives once it is decoded.
    void start();
    void play();
    // Holds the current frame; returns at once.
    void pause();
    // Goes to the first frame, which then arrives again.
    void seekToStart();
    // Scales the frames to size (from the first one when asked before start); an empty size
    // leaves them at the video's own size. Asked for later, the last size asked for in a turn
    // of the event loop holds from a frame soon after.
    void setFrameSize(QSize size);

    // The frames as the scale takes them in and as it gives them out, as far as the chain has
    // settled them: the pixel format's name and the frame size (empty while nothing is
    // settled there).
    struct Format {
        QString pixels;
        QSize size;
    };
    Format ScaleInput() const;
    Format ScaleOutput() const;
    // The chain from the decoded video to the output, element by element as linked: each
    // element's kind, and for a filter the formats it lets through.
    QStringList Chain() const;

signals:
    // The size of the decoded frames, before the first of them arrives.
    void naturalSizeKnown(QSize size);
    // A frame due now (RGB32 at the asked size), with its media time in microseconds (-1:
    // none given). A frame that the receiver had not taken when the next was due is
    // replaced by it.
    void frameReady(const QImage& frame, qint64 startTimeUs);
    // A frame the pipeline draws itself, of the given size, has reached its output (only when
    // DrawsItself()). It is drawn there after its wait for its time; the frame before it has
    // been drawn by now.
    void frameDrawn(qint64 startTimeUs, QSize size);
    void endOfStream();
    // The file cannot be played; nothing more arrives.
    void failed(const QString& reason);

public:
    // What the framework's threads share with the object (inside the implementation only).
    class Channel;

private:
    std::shared_ptr<Channel> channel_;
    struct Elements;
    std::unique_ptr<Elements> elements_;
    void applyFrameSize();

    QSize frameSize_;           // asked for
    QSize appliedSize_;         // in force
    QSize decodedSize_;         // of the decoded frames, once known
    bool convertFirst_ = false; // colours converted before the scale (in force)
    bool started_ = false;
    bool settled_ = false;     // the first frame has arrived
    bool sizePending_ = false; // a size asked for takes effect at the end of this turn
};
