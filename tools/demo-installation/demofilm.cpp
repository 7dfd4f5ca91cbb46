/*
 * Draws two picture sequences with QPainter and turns each into bytes. One is a three-second
 * MPEG-1 film, muxed through FFmpeg into an in-memory buffer. The other is a short AVI clip made
 * by platform::encodeAviClip. Both encoders return an empty QByteArray on failure. writeNew treats
 * that as a write error and removes any partial file, and addDemoFilm writes each file into the
 * work directory only when it is missing.
 */
#include "demofilm.h"

#include "platform/aviclip.h"
#include "resources/images.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The film: the size of the welcome window's film place (213 x 148 dialog units) in
// macroblocks of 16 pixels, 25 frames a second.
constexpr int kFilmWidth = 320;
constexpr int kFilmHeight = 224;
constexpr int kFilmRate = 25;
// 3 × 25 gives 75 frames, numbered 0 to 74.
constexpr int kFilmFrames = 3 * kFilmRate;

constexpr QSize kClipSize(200, 120);
constexpr int kClipFrames = 24;
constexpr int kClipInterval = 80; // milliseconds

void complain(const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

// A small land-use plan that draws itself: the streets appear, then the building areas
// and the green fill in one after the other, then the program's logo comes up.
QImage filmFrame(int index)
{
    // t runs from 0 at frame 0 to 1 at frame 74; frame 37 gives 0.5.
    const double t = double(index) / (kFilmFrames - 1);
    QImage frame(kFilmWidth, kFilmHeight, QImage::Format_ARGB32);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);

    struct Area
    {
        QRectF rect;
        QColor colour;
    };
    const Area areas[] = {
        {{20, 20, 120, 70}, QColor(0xE6, 0x7E, 0x7E)},   // general residential area
        {{180, 20, 120, 70}, QColor(0x9E, 0x9E, 0x9E)},  // commercial area
        {{20, 120, 120, 80}, QColor(0x8C, 0xC8, 0x6E)},  // green space
        {{180, 120, 120, 80}, QColor(0xF0, 0xB4, 0x6E)}, // mixed area
    };
    for (int i = 0; i < 4; ++i) {
        // Area i fades in from t = 0.15 + 0.12i over 0.12. Area 0 goes from 0.15 to 0.27 and area
        // 3 from 0.51 to 0.63. The black outline is drawn from the first frame, because only the
        // fill's alpha changes.
        const double start = 0.15 + 0.12 * i;
        const double shown = std::clamp((t - start) / 0.12, 0.0, 1.0);
        QColor colour = areas[i].colour;
        colour.setAlphaF(float(shown));
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(colour);
        painter.drawRect(areas[i].rect);
    }
    // The streets grow from the crossing outwards.
    const double reach = std::clamp(t / 0.2, 0.0, 1.0);
    // The streets are drawn after the areas so they lie on top of them. At t = 0.2, about frame
    // 15, they reach their full length.
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 8, Qt::SolidLine, Qt::FlatCap));
    const QPointF crossing(kFilmWidth / 2.0, 105);
    painter.drawLine(crossing - QPointF(160 * reach, 0), crossing + QPointF(160 * reach, 0));
    // Measured from y = 105, the arm reaches 105 up and 119 down, spanning the whole 224-pixel
    // height. The horizontal arm's 160 each way spans the full 320-pixel width.
    painter.drawLine(crossing - QPointF(0, 105 * reach), crossing + QPointF(0, 119 * reach));

    // The logo fades in between t = 0.7 and 0.9 and then stays. Its white box hides the streets
    // crossing behind it.
    const double logoShown = std::clamp((t - 0.7) / 0.2, 0.0, 1.0);
    if (logoShown > 0) {
        painter.setOpacity(logoShown);
        painter.fillRect(QRectF(40, 78, 240, 58), Qt::white);
        painter.drawPixmap(QRect(44, 80, 232, 54), resources::picture(resources::Image::LOGO, {232, 54}));
    }
    return frame;
}

// The animation: a north arrow turning once round in its compass ring.
QImage clipFrame(int index)
{
    QImage frame(kClipSize, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kClipSize.width() / 2.0, kClipSize.height() / 2.0);
    painter.setPen(QPen(QColor(0x30, 0x50, 0x90), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), 50, 50);
    // 360 × index / 24 turns the arrow 15 degrees a frame. Frame 24 would repeat frame 0, so the
    // loop of 24 frames wraps without a duplicate.
    painter.rotate(360.0 * index / kClipFrames);
    QPainterPath arrow;
    arrow.moveTo(0, -44);
    arrow.lineTo(14, 30);
    arrow.lineTo(0, 18);
    arrow.lineTo(-14, 30);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(QColor(0xC0, 0x30, 0x30));
    painter.drawPath(arrow);
    return frame;
}

struct CodecContextFree
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFree
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FormatFree
{
    // On an early return, pb still holds the open dynamic buffer, and it is closed and freed here.
    // The normal path sets pb to nullptr after taking the buffer, so it is not closed twice.
    void operator()(AVFormatContext *format) const
    {
        if (format->pb) {
            uint8_t *buffer = nullptr;
            avio_close_dyn_buf(format->pb, &buffer);
            av_free(buffer);
        }
        avformat_free_context(format);
    }
};
struct ScalerFree
{
    void operator()(SwsContext *scaler) const { sws_freeContext(scaler); }
};

} // namespace

QByteArray encodeDemoFilm()
{
    // The installation's output shows only its own lines (and FFmpeg's errors).
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext *rawFormat = nullptr;
    if (avformat_alloc_output_context2(&rawFormat, nullptr, "mpeg", nullptr) < 0)
        return {};
    std::unique_ptr<AVFormatContext, FormatFree> format(rawFormat);
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    // The stream and the encoder are created only when the MPEG-1 encoder exists. Either one
    // missing ends the encoding with empty bytes.
    AVStream *stream = codec ? avformat_new_stream(format.get(), nullptr) : nullptr;
    std::unique_ptr<AVCodecContext, CodecContextFree> encoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!stream || !encoder)
        return {};
    encoder->width = kFilmWidth;
    encoder->height = kFilmHeight;
    encoder->time_base = {1, kFilmRate};
    encoder->framerate = {kFilmRate, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->gop_size = 12;
    encoder->bit_rate = 600000;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0
        || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0)
        return {};
    // Set before the header is written; the muxer may still change it there, which is why each
    // packet is rescaled in send.
    stream->time_base = encoder->time_base;
    // The muxer writes into a growing memory buffer instead of a file, so the whole film comes
    // back as bytes.
    if (avio_open_dyn_buf(&format->pb) < 0 || avformat_write_header(format.get(), nullptr) < 0)
        return {};

    std::unique_ptr<SwsContext, ScalerFree> scaler(sws_getContext(kFilmWidth, kFilmHeight, AV_PIX_FMT_BGRA, kFilmWidth,
                                                                  kFilmHeight, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                                                  nullptr, nullptr, nullptr));
    std::unique_ptr<AVFrame, FrameFree> picture(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!scaler || !picture || !packet)
        return {};
    picture->format = encoder->pix_fmt;
    picture->width = kFilmWidth;
    picture->height = kFilmHeight;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return {};

    // Sends a frame (nullptr: the end) and writes every packet the encoder has ready.
    const auto send = [&](AVFrame *frame) {
        // Sending nullptr puts the encoder into draining. The receive loop then collects whatever
        // is ready and stops when the encoder wants more input or has nothing left.
        if (avcodec_send_frame(encoder.get(), frame) < 0)
            return false;
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format.get(), packet.get()) < 0)
                return false;
        }
        return true;
    };
    for (int index = 0; index < kFilmFrames; ++index) {
        const QImage image = filmFrame(index); // ARGB32 lies in memory as B, G, R, A
        const uint8_t *source[] = {image.constBits()};
        const int stride[] = {int(image.bytesPerLine())};
        // av_frame_make_writable is called before each conversion, because the encoder may still
        // refer to the previous frame's buffer.
        if (av_frame_make_writable(picture.get()) < 0
            || sws_scale(scaler.get(), source, stride, 0, kFilmHeight, picture->data, picture->linesize) != kFilmHeight)
            return {};
        // In the 1/25 time base, frame n is shown at n/25 seconds.
        picture->pts = index;
        if (!send(picture.get()))
            return {};
    }
    if (!send(nullptr) || av_write_trailer(format.get()) < 0)
        return {};
    uint8_t *buffer = nullptr;
    // pb is cleared right after, so FormatFree does not close the buffer a second time.
    const int size = avio_close_dyn_buf(format->pb, &buffer);
    format->pb = nullptr;
    QByteArray film(reinterpret_cast<const char *>(buffer), size);
    av_free(buffer);
    return film;
}

QByteArray encodeDemoAnimation()
{
    QList<QImage> frames;
    // 24 frames at 80 ms each make one full turn in 1.92 seconds.
    for (int index = 0; index < kClipFrames; ++index)
        frames.append(clipFrame(index));
    return platform::encodeAviClip(frames, kClipInterval);
}

namespace {

bool writeNew(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Empty bytes, the encoders' failure result, count as a failed write. In every failure case
    // the file is removed, so no partial or empty file is left behind.
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        complain(QStringLiteral("Kann %1 nicht schreiben").arg(path));
        file.remove();
        return false;
    }
    complain(QStringLiteral("angelegt: %1").arg(path));
    return true;
}

} // namespace

bool addDemoFilm(const QString &dbk)
{
    const QString film = dbk + QStringLiteral("morve.mpg");
    // Each file is checked on its own and its encoder runs only when the file is missing. A failed
    // film returns before the clip is tried.
    if (!QFile::exists(film) && !writeNew(film, encodeDemoFilm()))
        return false;
    const QString clip = dbk + QStringLiteral("DUNX.AVI");
    return QFile::exists(clip) || writeNew(clip, encodeDemoAnimation());
}
