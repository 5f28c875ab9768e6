#include "jpegreader.h"

#include "exception.h"
#include "pictureimage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace JpegReader {
namespace {

// Larger pictures are refused before memory is taken for them.
constexpr quint64 MaxPixels = 200ull * 1000 * 1000;

// libjpeg decodes every scan of a file over the whole picture, and nothing in the format
// bounds their number: a small file can repeat one scan thousands of times and hold the
// program for minutes. A progressive file has about ten scans. A file may have as many scans
// as take about as long to decode as 100 scans of a 16-megapixel picture, yet never more than
// MaxScans nor fewer than MinScans; one with more is refused.
constexpr int MinScans = 24, MaxScans = 300;
constexpr quint64 MaxScanPixels = 100ull * 16 * 1000 * 1000;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg must not return from a fatal error and is C code, so it is left through
// longjmp to the frame that started the decoding, never by a C++ exception.
[[noreturn]] void errorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->escape, 1);
}

// Warnings are ignored, except a premature end of the data: libjpeg would fill the rest
// of the picture with grey and call it a success.
void emitMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        errorExit(info);
}

struct ScanLimit {
    jpeg_progress_mgr base;
    int scans;
    bool exceeded;
};

// libjpeg reports its progress row by row as it reads the scans: a file that goes on past its
// limit of scans is left there, as a damaged one is.
void countScans(j_common_ptr info)
{
    auto* limit = reinterpret_cast<ScanLimit*>(info->progress);
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > limit->scans) {
        limit->exceeded = true;
        std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
    }
}

struct Decoder {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    ScanLimit scanLimit{};
    QImage image;
    std::vector<JSAMPLE> cmykRow;
    QString problem;
    ~Decoder() { jpeg_destroy_decompress(&info); }
};

inline uchar clampByte(int v) { return uchar(v < 0 ? 0 : v > 255 ? 255 : v); }

// Reads the picture; returns false (problem set) on any failure. Everything that lives
// across the jump back is in the heap object behind `d`, and nothing here needs a
// destructor, so the jump skips none.
bool decode(Decoder* const d, const QByteArray& data)
{
    d->info.err = jpeg_std_error(&d->errors.base);
    d->errors.base.error_exit = errorExit;
    d->errors.base.emit_message = emitMessage;
    if (setjmp(d->errors.escape)) {
        d->problem = d->scanLimit.exceeded ? QStringLiteral("it has more than %1 scans").arg(d->scanLimit.scans)
                                           : QString::fromLocal8Bit(d->errors.message);
        d->image = QImage();
        return false;
    }
    jpeg_create_decompress(&d->info);
    jpeg_mem_src(&d->info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d->info, TRUE);

    QImage::Format format = QImage::Format_RGB888;
    switch (d->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d->info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d->info.out_color_space = JCS_CMYK;
        format = QImage::Format_RGB32;
        break;
    default:
        d->info.out_color_space = JCS_RGB;
        break;
    }
    jpeg_calc_output_dimensions(&d->info);
    const quint64 pixels = quint64(d->info.output_width) * d->info.output_height;
    if (pixels == 0 || pixels > MaxPixels) {
        d->problem =
            QStringLiteral("the picture is %1 x %2 pixels").arg(d->info.output_width).arg(d->info.output_height);
        return false;
    }
    d->image = NewPictureImage(int(d->info.output_width), int(d->info.output_height), format);
    if (d->image.isNull()) {
        d->problem = QStringLiteral("not enough memory for the picture");
        return false;
    }
    d->scanLimit.base.progress_monitor = countScans;
    d->scanLimit.scans = int(std::clamp<quint64>(MaxScanPixels / pixels, MinScans, MaxScans));
    d->info.progress = &d->scanLimit.base;
    jpeg_start_decompress(&d->info);
    const bool cmyk = d->info.out_color_space == JCS_CMYK;
    if (cmyk)
        d->cmykRow.resize(size_t(d->info.output_width) * 4);
    while (d->info.output_scanline < d->info.output_height) {
        const int y = int(d->info.output_scanline);
        JSAMPROW row = cmyk ? d->cmykRow.data() : d->image.scanLine(y);
        jpeg_read_scanlines(&d->info, &row, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted, as nearly every CMYK JPEG has it.
            const bool inverted = d->info.saw_Adobe_marker;
            auto* out = reinterpret_cast<QRgb*>(d->image.scanLine(y));
            for (JDIMENSION x = 0; x < d->info.output_width; ++x) {
                int c = row[4 * x], m = row[4 * x + 1], yy = row[4 * x + 2], k = row[4 * x + 3];
                if (!inverted) {
                    c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
                }
                out[x] = qRgb(clampByte(c * k / 255), clampByte(m * k / 255), clampByte(yy * k / 255));
            }
        }
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

} // namespace

QImage Decode(const QByteArray& data, const QString& what)
{
    auto decoder = std::make_unique<Decoder>();
    if (data.isEmpty())
        throw Exception(QStringLiteral("%1 is not a valid JPEG image: the file is empty").arg(what));
    if (!decode(decoder.get(), data))
        throw Exception(QStringLiteral("%1 is not a valid JPEG image: %2").arg(what, decoder->problem));
    return std::move(decoder->image);
}

} // namespace JpegReader
