#include "videopipeline.h"

#include "hiddenxwindow.h"
#include "threadhandover.h"

#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <mutex>
#include <optional>

namespace {

void initFramework()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// A decoded frame mapped for reading; the image over its pixels keeps it until it is freed.
struct MappedFrame {
    GstSample* sample = nullptr;
    GstVideoFrame frame{};
};

void releaseFrame(void* info)
{
    auto* mapped = static_cast<MappedFrame*>(info);
    gst_video_frame_unmap(&mapped->frame);
    gst_sample_unref(mapped->sample);
    delete mapped;
}

// The media time of a frame in microseconds, -1 when the stream gives none.
qint64 streamTimeUs(const GstSegment* segment, GstClockTime pts)
{
    if (!segment || !GST_CLOCK_TIME_IS_VALID(pts))
        return -1;
    const guint64 streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
    return GST_CLOCK_TIME_IS_VALID(streamTime) ? qint64(streamTime / 1000) : -1;
}

QString structureName(GstCaps* caps)
{
    if (!caps || gst_caps_get_size(caps) == 0)
        return {};
    return QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
}

} // namespace

// Between the framework's threads and the pipeline object on its own thread. The framework's
// callbacks share it; the object detaches it before going, and from then on nothing posted
// reaches anyone.
class VideoPipeline::Channel {
public:
    explicit Channel(VideoPipeline* receiver) : receiver_(receiver) {}

    void detach()
    {
        QMutexLocker lock(&mutex_);
        receiver_ = nullptr;
        latest_.reset();
    }

    // Runs f(receiver) on the receiver's thread; dropped when the receiver is gone by then.
    template <class F>
    void post(F f)
    {
        QMutexLocker lock(&mutex_);
        if (VideoPipeline* r = receiver_)
            QMetaObject::invokeMethod(
                r, [r, f = std::move(f)] { f(r); }, Qt::QueuedConnection);
    }

    // Offers the frame that is due now. One call at a time is posted: when the receiver has
    // not taken the last frame yet, this one takes its place.
    void offerFrame(QImage image, qint64 startUs)
    {
        QMutexLocker lock(&mutex_);
        VideoPipeline* r = receiver_;
        if (!r)
            return;
        const bool posted = latest_.has_value();
        latest_ = Frame{std::move(image), startUs};
        if (posted)
            return;
        // The receiver owns this channel, so the channel outlives every call posted to it.
        QMetaObject::invokeMethod(
            r,
            [this, r] {
                if (std::optional<Frame> frame = take())
                    emit r->frameReady(frame->image, frame->startUs);
            },
            Qt::QueuedConnection);
    }

    // On a streaming thread: a sample of the sink, prerolled or due.
    void deliver(GstSample* sample)
    {
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstVideoInfo info;
        auto* mapped = new MappedFrame;
        mapped->sample = sample;
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
            || !gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
            gst_sample_unref(sample);
            delete mapped;
            return;
        }
        const qint64 startUs = streamTimeUs(gst_sample_get_segment(sample), GST_BUFFER_PTS(buffer));
        QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)),
                     GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                     GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), QImage::Format_RGB32, releaseFrame, mapped);
        offerFrame(std::move(image), startUs);
    }

    void fail(const QString& reason)
    {
        post([reason](VideoPipeline* r) { emit r->failed(reason); });
    }

private:
    struct Frame {
        QImage image;
        qint64 startUs;
    };

    std::optional<Frame> take()
    {
        QMutexLocker lock(&mutex_);
        return std::exchange(latest_, std::nullopt);
    }

    QMutex mutex_;
    VideoPipeline* receiver_;
    std::optional<Frame> latest_;
};

struct VideoPipeline::Elements {
    GstElement* pipeline = nullptr;
    GstElement* formatFilter = nullptr; // between the first conversion and the scale
    GstElement* scale = nullptr;
    GstElement* videoIn = nullptr; // the first element of the chain after the decoder
    GstElement* sizeFilter = nullptr;
    GstElement* windowSink = nullptr; // the X output, when the pipeline draws itself
};

namespace {

// What a callback's share is ordered by: the framework hands it to its threads under locks of
// its own (see threadhandover.h).
const char shareHandOver = 0;

// The framework's callbacks get a channel of their own to share; it is freed with them.
std::shared_ptr<VideoPipeline::Channel>* share(const std::shared_ptr<VideoPipeline::Channel>& channel)
{
    auto* shared = new std::shared_ptr<VideoPipeline::Channel>(channel);
    HandOverRelease(&shareHandOver);
    return shared;
}

void unshare(gpointer data) { delete static_cast<std::shared_ptr<VideoPipeline::Channel>*>(data); }

VideoPipeline::Channel& channelOf(gpointer data)
{
    HandOverAcquire(&shareHandOver);
    return **static_cast<std::shared_ptr<VideoPipeline::Channel>*>(data);
}

// Decoding stops at streams that are not video: they are led away undecoded.
gboolean continueOnlyWithVideo(GstElement*, GstPad*, GstCaps* caps, gpointer)
{
    const QString name = structureName(caps);
    for (const char* kind : {"audio/", "text/", "subpicture/", "closedcaption/"})
        if (name.startsWith(QLatin1String(kind)))
            return FALSE;
    return TRUE;
}

// Where decodebin's streams go: the first decoded video stream into the scaling chain, any
// other stream into a sink that drops it without waiting for its clock.
struct Wiring {
    GstElement* pipeline;
    GstElement* videoIn;
    std::shared_ptr<VideoPipeline::Channel> channel;
};

void freeWiring(gpointer data, GClosure*) { delete static_cast<Wiring*>(data); }

void streamAdded(GstElement*, GstPad* pad, gpointer data)
{
    auto* wiring = static_cast<Wiring*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const QString name = structureName(caps);
    if (caps)
        gst_caps_unref(caps);

    GstPad* videoIn = gst_element_get_static_pad(wiring->videoIn, "sink");
    const bool videoTaken = gst_pad_is_linked(videoIn);
    if (!videoTaken && name == QLatin1String("video/x-raw")) {
        if (gst_pad_link(pad, videoIn) != GST_PAD_LINK_OK)
            wiring->channel->fail(QStringLiteral("the decoded video cannot be converted"));
        gst_object_unref(videoIn);
        return;
    }
    gst_object_unref(videoIn);
    if (!videoTaken && name.startsWith(QLatin1String("video/"))) {
        wiring->channel->fail(QStringLiteral("no decoder for %1").arg(name));
        return;
    }
    GstElement* drain = gst_element_factory_make("fakesink", nullptr);
    if (!drain)
        return;
    g_object_set(drain, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(wiring->pipeline), drain);
    gst_element_sync_state_with_parent(drain);
    GstPad* drainIn = gst_element_get_static_pad(drain, "sink");
    gst_pad_link(pad, drainIn);
    gst_object_unref(drainIn);
}

// The decoded video's size, from the caps that precede its first frame.
GstPadProbeReturn watchCaps(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        int width = 0;
        int height = 0;
        if (caps && gst_caps_get_size(caps) > 0) {
            const GstStructure* s = gst_caps_get_structure(caps, 0);
            if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height) && width > 0
                && height > 0) {
                const QSize size(width, height);
                channelOf(data).post([size](VideoPipeline* r) { emit r->naturalSizeKnown(size); });
            }
        }
    }
    return GST_PAD_PROBE_OK;
}

// A frame on its way into the X output, prerolled or due: it is drawn once the output has
// waited for its time, and it has been by the time the next one reaches the output.
GstPadProbeReturn watchDrawn(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    qint64 startUs = -1;
    if (GstEvent* event = buffer ? gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0) : nullptr) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        startUs = streamTimeUs(segment, GST_BUFFER_PTS(buffer));
        gst_event_unref(event);
    }
    QSize size;
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        GstVideoInfo videoInfo;
        if (gst_video_info_from_caps(&videoInfo, caps))
            size = QSize(GST_VIDEO_INFO_WIDTH(&videoInfo), GST_VIDEO_INFO_HEIGHT(&videoInfo));
        gst_caps_unref(caps);
    }
    channelOf(data).post([startUs, size](VideoPipeline* r) { emit r->frameDrawn(startUs, size); });
    return GST_PAD_PROBE_OK;
}

GstFlowReturn prerolled(GstAppSink* sink, gpointer data)
{
    if (GstSample* sample = gst_app_sink_pull_preroll(sink))
        channelOf(data).deliver(sample);
    return GST_FLOW_OK;
}

GstFlowReturn due(GstAppSink* sink, gpointer data)
{
    if (GstSample* sample = gst_app_sink_pull_sample(sink))
        channelOf(data).deliver(sample);
    return GST_FLOW_OK;
}

// Runs on the thread that posts the message; only the end of the stream and errors matter.
// Every message is dropped here, and a dropped message is the handler's to free: each one
// holds its source element, so one left over keeps the whole pipeline, its bus and its
// descriptors alive.
GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer data)
{
    VideoPipeline::Channel& channel = channelOf(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        channel.post([](VideoPipeline* r) { emit r->endOfStream(); });
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        channel.fail(error ? QString::fromUtf8(error->message) : QStringLiteral("the media framework failed"));
        if (error)
            g_error_free(error);
        break;
    }
    default:
        break;
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

VideoPipeline::VideoPipeline(const QString& path, bool drawItself, QObject* parent)
    : QObject(parent), channel_(std::make_shared<Channel>(this)), elements_(std::make_unique<Elements>())
{
    initFramework();
    GstElement* pipeline = gst_pipeline_new(nullptr);
    elements_->pipeline = pipeline;
    QString missing;
    auto make = [&](const char* factory) {
        GstElement* element = gst_element_factory_make(factory, nullptr);
        if (element)
            gst_bin_add(GST_BIN(pipeline), element);
        else if (missing.isEmpty())
            missing = QString::fromLatin1(factory);
        return element;
    };
    GstElement* source = make("filesrc");
    GstElement* decode = make("decodebin");
    // The colour conversion runs where it touches fewer pixels: before the scale for a video
    // that is blown up, after it for one that is cut down (see applyFrameSize). The converter
    // that has nothing to do passes the frames through untouched.
    GstElement* convertIn = make("videoconvert");
    GstElement* formatFilter = make("capsfilter");
    GstElement* scale = make("videoscale");
    GstElement* sizeFilter = make("capsfilter");
    GstElement* convertOut = make("videoconvert");
    // The framework's own X output draws straight from the frames it converted; where there is
    // none, or it is not asked for, the frames are handed over.
    GstElement* windowSink =
        drawItself && HiddenXWindow::Id() ? gst_element_factory_make("ximagesink", nullptr) : nullptr;
    GstElement* sink = nullptr;
    if (windowSink) {
        gst_bin_add(GST_BIN(pipeline), windowSink);
        sink = windowSink;
    } else {
        sink = make("appsink");
    }
    elements_->windowSink = windowSink;
    elements_->formatFilter = formatFilter;
    elements_->scale = scale;
    elements_->videoIn = convertIn;
    elements_->sizeFilter = sizeFilter;
    if (!missing.isEmpty()) {
        channel_->fail(QStringLiteral("the media framework has no %1").arg(missing));
        return;
    }

    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_set_sync_handler(bus, busMessage, share(channel_), unshare);
    gst_object_unref(bus);

    g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
    // The frames fill the size asked for, whatever the aspect of the output's pixels.
    g_object_set(scale, "add-borders", FALSE, nullptr);
    g_signal_connect(decode, "autoplug-continue", G_CALLBACK(continueOnlyWithVideo), nullptr);
    g_signal_connect_data(decode, "pad-added", G_CALLBACK(streamAdded), new Wiring{pipeline, convertIn, channel_},
                          freeWiring, GConnectFlags(0));
    GstPad* videoIn = gst_element_get_static_pad(convertIn, "sink");
    gst_pad_add_probe(videoIn, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, watchCaps, share(channel_), unshare);
    gst_object_unref(videoIn);

    if (windowSink) {
        // The window's input belongs to the program; the output only draws. Like the other
        // output it shows every frame, however late, and never asks the decoder to skip any.
        g_object_set(windowSink, "handle-events", FALSE, "force-aspect-ratio", FALSE, "qos", FALSE, "max-lateness",
                     gint64(-1), nullptr);
        // It never opens a window of its own: until it is given one, it draws into a hidden one.
        setWindow(0);
        GstPad* drawn = gst_element_get_static_pad(windowSink, "sink");
        gst_pad_add_probe(drawn, GST_PAD_PROBE_TYPE_BUFFER, watchDrawn, share(channel_), unshare);
        gst_object_unref(drawn);
    } else {
        // The sink hands over each frame at its time and drops none, however late; it keeps
        // no frame of its own.
        GstCaps* rgb = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
        g_object_set(sink, "caps", rgb, "sync", TRUE, "enable-last-sample", FALSE, nullptr);
        gst_caps_unref(rgb);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = prerolled;
        callbacks.new_sample = due;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, share(channel_), unshare);
    }

    if (!gst_element_link(source, decode)
        || !gst_element_link_many(convertIn, formatFilter, scale, sizeFilter, convertOut, sink, nullptr)) {
        channel_->fail(QStringLiteral("the video chain cannot be linked"));
        return;
    }
    // A size asked for while the first frame is still on its way waits for it: changing the
    // size while the chain settles its first formats can fail the stream.
    auto settled = [this] {
        if (settled_)
            return;
        settled_ = true;
        applyFrameSize();
    };
    connect(this, &VideoPipeline::frameReady, this, settled);
    connect(this, &VideoPipeline::frameDrawn, this, settled);
    // Known before the first frame arrives, so the order is settled with the first size.
    connect(this, &VideoPipeline::naturalSizeKnown, this, [this](QSize size) { decodedSize_ = size; });
}

void VideoPipeline::start()
{
    if (started_ || !elements_->sizeFilter)
        return;
    started_ = true;
    applyFrameSize();
    if (gst_element_set_state(elements_->pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        channel_->fail(QStringLiteral("the file cannot be read"));
}

VideoPipeline::~VideoPipeline()
{
    channel_->detach();
    if (elements_->pipeline) {
        gst_element_set_state(elements_->pipeline, GST_STATE_NULL);
        gst_object_unref(elements_->pipeline);
    }
}

bool VideoPipeline::DrawsItself() const { return elements_->windowSink != nullptr; }

void VideoPipeline::setWindow(WId window)
{
    if (!elements_->windowSink)
        return;
    if (!window)
        window = HiddenXWindow::Id();
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(elements_->windowSink), guintptr(window));
}

namespace {

VideoPipeline::Format settledFormat(GstElement* element, const char* padName)
{
    VideoPipeline::Format format;
    GstPad* pad = element ? gst_element_get_static_pad(element, padName) : nullptr;
    if (!pad)
        return format;
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        GstVideoInfo info;
        if (gst_video_info_from_caps(&info, caps)) {
            format.pixels = QString::fromLatin1(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)));
            format.size = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
        }
        gst_caps_unref(caps);
    }
    gst_object_unref(pad);
    return format;
}

} // namespace

QStringList VideoPipeline::Chain() const
{
    QStringList chain;
    GstElement* element = elements_->videoIn;
    if (element)
        gst_object_ref(element);
    while (element && chain.size() < 16) {
        GstElementFactory* factory = gst_element_get_factory(element);
        QString entry = QString::fromLatin1(factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "?");
        if (entry == QLatin1String("capsfilter")) {
            GstCaps* caps = nullptr;
            g_object_get(element, "caps", &caps, nullptr);
            if (caps) {
                gchar* text = gst_caps_to_string(caps);
                entry += QLatin1Char(' ') + QString::fromUtf8(text);
                g_free(text);
                gst_caps_unref(caps);
            }
        }
        chain << entry;
        GstPad* out = gst_element_get_static_pad(element, "src");
        gst_object_unref(element);
        element = nullptr;
        if (!out)
            break;
        if (GstPad* peer = gst_pad_get_peer(out)) {
            element = gst_pad_get_parent_element(peer);
            gst_object_unref(peer);
        }
        gst_object_unref(out);
    }
    if (element)
        gst_object_unref(element);
    return chain;
}

VideoPipeline::Format VideoPipeline::ScaleInput() const { return settledFormat(elements_->scale, "sink"); }

VideoPipeline::Format VideoPipeline::ScaleOutput() const { return settledFormat(elements_->scale, "src"); }

void VideoPipeline::redraw()
{
    if (elements_->windowSink)
        gst_video_overlay_expose(GST_VIDEO_OVERLAY(elements_->windowSink));
}

void VideoPipeline::play() { gst_element_set_state(elements_->pipeline, GST_STATE_PLAYING); }

void VideoPipeline::pause() { gst_element_set_state(elements_->pipeline, GST_STATE_PAUSED); }

void VideoPipeline::seekToStart()
{
    gst_element_seek_simple(elements_->pipeline, GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
}

void VideoPipeline::setFrameSize(QSize size)
{
    if (!size.isValid() || size.isEmpty())
        size = QSize();
    frameSize_ = size;
    if (!started_) {
        applyFrameSize();
        return;
    }
    // Once settled, the last size asked for in a turn of the event loop is the one that takes
    // effect: a size that a caller passes on its way to the next (the video's own size, just
    // before it is fitted) never reaches a frame.
    if (!settled_ || sizePending_)
        return;
    sizePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            sizePending_ = false;
            applyFrameSize();
        },
        Qt::QueuedConnection);
}

void VideoPipeline::applyFrameSize()
{
    if (!elements_->sizeFilter)
        return;
    // Blown up, the video is converted at its own size and then scaled as 32-bit RGB; cut
    // down, it is scaled in the decoder's format and converted at the size shown.
    const bool convertFirst =
        frameSize_.isValid() && decodedSize_.isValid()
        && qint64(frameSize_.width()) * frameSize_.height() > qint64(decodedSize_.width()) * decodedSize_.height();
    if (convertFirst != convertFirst_) {
        convertFirst_ = convertFirst;
        // BGRx is what both outputs take on a 24-bit display; on another the second converter
        // still makes what the output takes.
        GstCaps* caps = convertFirst ? gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr)
                                     : gst_caps_new_any();
        g_object_set(elements_->formatFilter, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    if (frameSize_ == appliedSize_)
        return;
    appliedSize_ = frameSize_;
    GstCaps* caps = frameSize_.isValid() ? gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, frameSize_.width(),
                                                               "height", G_TYPE_INT, frameSize_.height(), nullptr)
                                         : gst_caps_new_any();
    g_object_set(elements_->sizeFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}
