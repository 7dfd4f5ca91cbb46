/*
 * Reads silent AVI animation clips into fully decoded frames and writes frames back out as an RLE8
 * AVI. Reading splits the data into RIFF chunks, takes the first video stream from 'hdrl', checks
 * its format and size against the limits, gathers that stream's frame chunks from 'movi' and
 * decodes them one after the other into a single working image that is copied after each frame, so
 * RLE8 frames can draw over their predecessor. Writing converts all frames together to one 8-bit
 * colour table, then builds the headers, one compressed chunk per frame and an 'idx1' index. Every
 * read failure comes back as an AviClip whose error text says why.
 */
#include "platform/aviclip.h"

#include "platform/littleendian.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

// Design notes
// 1. Every offset and size from the file is checked against the data before it is used;
//    chunk sizes are taken in 64-bit arithmetic, so a huge size cannot wrap around.
// 2. The stated size of the picture and the number of frames are checked against
//    kAviClipMaxSide and kAviClipMaxPixels before any frame is decoded.
// 3. Frames are decoded at once into images of their own, so playing costs no decoding.

namespace platform {

namespace {

constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiRle8 = 1;
// Minimum sizes of the avih, strh and BITMAPINFOHEADER records; shorter ones are not read.
constexpr int kMainHeaderBytes = 56;
constexpr int kStreamHeaderBytes = 56;
constexpr int kBitmapInfoBytes = 40;
// Frame time in milliseconds when neither the main header nor the stream header gives one.
constexpr int kDefaultInterval = 100;

// These readers check no bounds; each caller first makes sure the offset plus the width read lies
// inside `data`.
quint32 u32(QByteArrayView data, qsizetype offset) { return qFromLittleEndian<quint32>(data.data() + offset); }
qint32 i32(QByteArrayView data, qsizetype offset) { return qFromLittleEndian<qint32>(data.data() + offset); }
quint16 u16(QByteArrayView data, qsizetype offset) { return qFromLittleEndian<quint16>(data.data() + offset); }

// Both views point into the caller's bytes, so a Chunk is valid only while those bytes are.
struct Chunk
{
    QByteArrayView id;
    QByteArrayView data;
};

// The chunks one after the other in `data`; stops at the first that does not fit.
QList<Chunk> chunks(QByteArrayView data)
{
    QList<Chunk> list;
    qsizetype at = 0;
    while (data.size() - at >= 8) {
        // The size is widened to 64 bits so the comparison with the remaining bytes cannot wrap,
        // and a size running past the end stops the walk. An odd size is followed by a pad byte: a
        // chunk of size 5 at 0 puts the next at 8 + 5 + 1 = 14. A missing final pad leaves `at`
        // past the end, which ends the loop.
        const qint64 size = u32(data, at + 4);
        if (size > data.size() - at - 8)
            break;
        list.append({data.sliced(at, 4), data.sliced(at + 8, size)});
        at += 8 + size + (size & 1);
    }
    return list;
}

bool isList(const Chunk &chunk, const char *type)
{
    // A LIST chunk's data must hold at least its four-character list type.
    return chunk.id == "LIST" && chunk.data.size() >= 4 && chunk.data.first(4) == type;
}

struct VideoFormat
{
    int width = 0;
    int height = 0;
    bool bottomUp = true;
    int bitsPerPixel = 0;
    quint32 compression = 0;
    QList<QRgb> colours;
    int interval = 0;
    QByteArray streamTag; // "00", "01", ...: the stream's number in its frame chunks
};

// Returns nullopt without an error for a stream that is not video, so the caller tries the next
// stream; a video stream with a broken format also sets `error`.
std::optional<VideoFormat> videoFormat(const Chunk &streamList, int streamNumber, QString &error)
{
    QByteArrayView header, format;
    for (const Chunk &chunk : chunks(streamList.data.sliced(4))) {
        if (chunk.id == "strh")
            header = chunk.data;
        else if (chunk.id == "strf")
            format = chunk.data;
    }
    if (header.size() < kStreamHeaderBytes || header.first(4) != "vids")
        return std::nullopt;
    // The header size at offset 0 is where the colour table starts, so it must be at least 40 and
    // lie inside the chunk.
    if (format.size() < kBitmapInfoBytes || u32(format, 0) < kBitmapInfoBytes || u32(format, 0) > quint32(format.size())) {
        error = QStringLiteral("video stream without a bitmap format");
        return std::nullopt;
    }
    VideoFormat video;
    video.width = i32(format, 4);
    const qint32 height = i32(format, 8);
    video.bottomUp = height > 0;
    // The absolute value of the lowest qint32 does not fit a qint32; it becomes 0 so unsupported()
    // rejects it.
    video.height = height == std::numeric_limits<qint32>::min() ? 0 : std::abs(height);
    video.bitsPerPixel = u16(format, 14);
    video.compression = u32(format, 16);
    const quint32 scale = u32(header, 20);
    const quint32 rate = u32(header, 24);
    // Frame time is scale / rate seconds, in milliseconds and capped at one minute: scale 1 and
    // rate 15 give 66 ms. With either at zero the interval stays 0 and the caller falls back.
    if (scale > 0 && rate > 0)
        video.interval = int(std::min<quint64>(quint64(scale) * 1000 / rate, 60000));
    if (video.bitsPerPixel == 8) {
        const qsizetype tableAt = u32(format, 0);
        const quint32 used = u32(format, 32);
        // A used-colours count of 0 or above 256 means all 256. Entries are read only as far as
        // the chunk holds them, and black pads the table to 256 so any 8-bit index has a colour.
        const qsizetype count = used == 0 || used > 256 ? 256 : used;
        const qsizetype available = (format.size() - tableAt) / 4;
        for (qsizetype i = 0; i < std::min(count, available); ++i)
            video.colours.append(qRgb(uchar(format[tableAt + 4 * i + 2]), uchar(format[tableAt + 4 * i + 1]),
                                      uchar(format[tableAt + 4 * i])));
        while (video.colours.size() < 256)
            video.colours.append(qRgb(0, 0, 0));
    }
    // Streams count from 0 in two digits, so stream 0 gives "00", the prefix of frame chunk ids
    // such as "00db".
    video.streamTag = QByteArray::number(streamNumber).rightJustified(2, '0');
    return video;
}

QString unsupported(const VideoFormat &video)
{
    // Width and height are checked first, so later byte and pixel arithmetic works on at most
    // kAviClipMaxSide per side.
    if (video.width <= 0 || video.height <= 0 || video.width > kAviClipMaxSide || video.height > kAviClipMaxSide)
        return QStringLiteral("picture size %1 x %2 out of range").arg(video.width).arg(video.height);
    const bool rgb = video.compression == kBiRgb
        && (video.bitsPerPixel == 8 || video.bitsPerPixel == 24 || video.bitsPerPixel == 32);
    const bool rle8 = video.compression == kBiRle8 && video.bitsPerPixel == 8;
    if (!rgb && !rle8)
        return QStringLiteral("unsupported compression %1 with %2 bits").arg(video.compression).arg(video.bitsPerPixel);
    return {};
}

int rowOf(const VideoFormat &video, int line) { return video.bottomUp ? video.height - 1 - line : line; }

bool decodeUncompressed(const VideoFormat &video, QByteArrayView bits, QImage &frame)
{
    // Rows are rounded up to a multiple of four bytes: width 3 at 24 bits is 9 bytes, stored as
    // 12. The whole frame must be present or it is refused.
    const qsizetype bytesPerRow = (qsizetype(video.width) * video.bitsPerPixel / 8 + 3) & ~qsizetype(3);
    if (bits.size() < bytesPerRow * video.height)
        return false;
    const int bytesPerPixel = video.bitsPerPixel / 8;
    for (int line = 0; line < video.height; ++line) {
        const char *source = bits.data() + bytesPerRow * line;
        uchar *target = frame.scanLine(rowOf(video, line));
        // 8-bit data are colour-table indices and copy straight into the indexed image; wider
        // pixels are stored blue, green, red, and the fourth byte of a 32-bit pixel is ignored.
        if (bytesPerPixel == 1) {
            std::copy(source, source + video.width, target);
            continue;
        }
        auto *pixels = reinterpret_cast<QRgb *>(target);
        for (int x = 0; x < video.width; ++x) {
            const char *pixel = source + x * bytesPerPixel;
            pixels[x] = qRgb(uchar(pixel[2]), uchar(pixel[1]), uchar(pixel[0]));
        }
    }
    return true;
}

// Draws an RLE8 frame over `frame` (which holds the frame before it). Codes that would draw
// outside the picture are clipped; data that end early leave the rest as it was.
void decodeRle8(const VideoFormat &video, QByteArrayView codes, QImage &frame)
{
    int x = 0;
    int line = 0;
    // `x` advances even for a clipped pixel, so later codes keep counting positions as the data
    // do.
    const auto put = [&](uchar index) {
        if (x < video.width && line < video.height)
            frame.scanLine(rowOf(video, line))[x] = index;
        ++x;
    };
    qsizetype at = 0;
    // Each code is two bytes: a count above zero repeats the second byte that many times; a count
    // of zero makes the second byte an escape.
    while (codes.size() - at >= 2 && line < video.height) {
        const uchar count = uchar(codes[at]);
        const uchar value = uchar(codes[at + 1]);
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(value);
        } else if (value == 0) { // end of line
            x = 0;
            ++line;
        } else if (value == 1) { // end of picture
            return;
        } else if (value == 2) { // move right and up
            // The delta needs two more bytes, right then up; without them the frame ends. A large
            // delta lands outside the picture, where put draws nothing or the loop ends.
            if (codes.size() - at < 2)
                return;
            x += uchar(codes[at]);
            line += uchar(codes[at + 1]);
            at += 2;
        } else { // `value` pixels as they stand, padded to an even length
            // An absolute run takes `value` bytes plus a pad byte when odd: value 3 uses four
            // bytes.
            if (codes.size() - at < value)
                return;
            for (int i = 0; i < value; ++i)
                put(uchar(codes[at + i]));
            at += value + (value & 1);
        }
    }
}

// The frame chunks of the stream in the order they are stored, also inside 'rec ' lists.
void collectFrames(QByteArrayView movi, const QByteArray &tag, QList<QByteArrayView> &frames)
{
    // Recursing into 'rec ' lists keeps frames in file order; only chunks with this stream's tag
    // and a 'db' or 'dc' suffix count.
    for (const Chunk &chunk : chunks(movi)) {
        if (isList(chunk, "rec "))
            collectFrames(chunk.data.sliced(4), tag, frames);
        else if (chunk.id.first(2) == tag && (chunk.id.sliced(2) == "db" || chunk.id.sliced(2) == "dc"))
            frames.append(chunk.data);
    }
}

AviClip failed(const QString &error)
{
    AviClip clip;
    clip.error = error;
    return clip;
}

} // namespace

AviClip parseAviClip(QByteArrayView data)
{
    // The RIFF size field is not consulted; the chunks after the 12-byte file header are walked as
    // far as they fit.
    if (data.size() < 12 || data.first(4) != "RIFF" || data.sliced(8, 4) != "AVI ")
        return failed(QStringLiteral("not an AVI file"));
    const QList<Chunk> top = chunks(data.sliced(12));
    std::optional<VideoFormat> video;
    int mainInterval = 0;
    QByteArrayView movi;
    QString error;
    // Only 'hdrl' and 'movi' lists are looked at; when several 'movi' lists occur, the last one is
    // used.
    for (const Chunk &chunk : top) {
        if (isList(chunk, "movi")) {
            movi = chunk.data.sliced(4);
            continue;
        }
        if (!isList(chunk, "hdrl"))
            continue;
        int streamNumber = 0;
        for (const Chunk &inner : chunks(chunk.data.sliced(4))) {
            // Microseconds per frame become milliseconds, capped at one minute: 66,666 µs gives 66
            // ms.
            if (inner.id == "avih" && inner.data.size() >= kMainHeaderBytes)
                mainInterval = int(std::min<quint32>(u32(inner.data, 0) / 1000, 60000));
            else if (isList(inner, "strl") && !video)
                video = videoFormat(inner, streamNumber++, error);
            else if (isList(inner, "strl"))
                ++streamNumber;
        }
    }
    // The message from a broken video format is preferred over the plain "no video stream".
    if (!video)
        return failed(error.isEmpty() ? QStringLiteral("no video stream") : error);
    if (const QString reason = unsupported(*video); !reason.isEmpty())
        return failed(reason);

    QList<QByteArrayView> stored;
    collectFrames(movi, video->streamTag, stored);
    if (stored.isEmpty())
        return failed(QStringLiteral("no frames"));
    // The total pixel count is taken in 64 bits before any image is allocated: 100 x 100 pixels in
    // 10 frames is 100,000.
    if (qint64(video->width) * video->height * stored.size() > kAviClipMaxPixels)
        return failed(QStringLiteral("%1 frames of %2 x %3 are too many").arg(stored.size()).arg(video->width).arg(video->height));

    AviClip clip;
    // The main header's interval wins, then the stream's scale and rate, then the default.
    clip.frameInterval = mainInterval > 0 ? mainInterval : video->interval > 0 ? video->interval : kDefaultInterval;
    const QImage::Format format = video->bitsPerPixel == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32;
    // One working image serves every frame; it starts filled with 0, so the first RLE8 frame draws
    // over that.
    QImage frame(video->width, video->height, format);
    // A null image means the allocation failed.
    if (frame.isNull())
        return failed(QStringLiteral("out of memory"));
    frame.setColorTable(video->colours);
    frame.fill(0);
    for (QByteArrayView bits : stored) {
        if (video->compression == kBiRle8)
            decodeRle8(*video, bits, frame);
        else if (!decodeUncompressed(*video, bits, frame))
            return failed(QStringLiteral("frame %1 is cut short").arg(clip.frames.size() + 1));
        // copy() gives the stored frame its own pixels, so decoding the next frame into `frame`
        // leaves it unchanged.
        clip.frames.append(frame.copy());
    }
    return clip;
}

AviClip readAviClip(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot open %1: %2").arg(fileName, file.errorString()));
    // The frame count limit bounds a sensible file's size; a larger one is refused unread.
    constexpr qint64 maxBytes = kAviClipMaxPixels * 4 + 1024 * 1024;
    // The size is checked before readAll, so an oversized file is never loaded.
    if (file.size() > maxBytes)
        return failed(QStringLiteral("%1 is too large for an animation").arg(fileName));
    return parseAviClip(file.readAll());
}

namespace {

void putU32(QByteArray &out, quint32 value) { appendLittleEndian(out, value); }
void putU16(QByteArray &out, quint16 value) { appendLittleEndian(out, value); }

// Writes the four-character id, the size without the pad, the data, and a pad byte when the size
// is odd.
QByteArray chunk(const char *id, const QByteArray &data)
{
    QByteArray out(id, 4);
    putU32(out, quint32(data.size()));
    out.append(data);
    if (data.size() & 1)
        out.append('\0');
    return out;
}

QByteArray list(const char *type, const QByteArray &contents) { return chunk("LIST", QByteArray(type, 4) + contents); }

// Each row as runs of one colour, bottom row first, every row ended, the picture ended.
QByteArray rle8(const QImage &frame)
{
    QByteArray out;
    for (int y = frame.height() - 1; y >= 0; --y) {
        const uchar *row = frame.constScanLine(y);
        for (int x = 0; x < frame.width();) {
            int run = 1;
            while (x + run < frame.width() && run < 255 && row[x + run] == row[x])
                ++run;
            out.append(char(run)).append(char(row[x]));
            x += run;
        }
        out.append('\0').append('\0');
    }
    out.append('\0').append('\1');
    return out;
}

// One colour table for every frame: the frames converted together.
QList<QImage> indexed(const QList<QImage> &frames)
{
    // Frames are stacked into one RGB32 strip so a single conversion to 8 bits gives all of them
    // the same colour table; the strip is then cut back into frames. Needs at least one frame,
    // each the size of the first.
    const QSize size = frames.first().size();
    QImage strip(size.width(), size.height() * int(frames.size()), QImage::Format_RGB32);
    for (int i = 0; i < frames.size(); ++i) {
        const QImage frame = frames[i].convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            std::copy_n(frame.constScanLine(y), size.width() * 4, strip.scanLine(i * size.height() + y));
    }
    // ThresholdDither maps each pixel to a table colour without spreading error to its neighbours.
    const QImage all = strip.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QImage> result;
    for (int i = 0; i < frames.size(); ++i)
        result.append(all.copy(0, i * size.height(), size.width(), size.height()));
    return result;
}

} // namespace

QByteArray encodeAviClip(const QList<QImage> &frames, int frameInterval)
{
    const QList<QImage> pictures = indexed(frames);
    const int width = pictures.first().width();
    const int height = pictures.first().height();
    const quint32 count = quint32(pictures.size());
    const QList<QRgb> colours = pictures.first().colorTable();

    QByteArray mainHeader;
    // Main header in avih order: microseconds per frame, then rate, padding, flags, frame count,
    // initial frames, one stream, buffer size, width, height and four reserved words, 56 bytes in
    // all.
    putU32(mainHeader, quint32(frameInterval) * 1000);
    for (quint32 value : {0u, 0u, 0x10u /* has index */, count, 0u, 1u, 0u, quint32(width), quint32(height), 0u, 0u, 0u, 0u})
        putU32(mainHeader, value);

    // Stream type 'vids' and codec 'mrle'; scale frameInterval over rate 1000 gives frameInterval
    // milliseconds per frame, the length at offset 32 is the frame count, and the rectangle ends
    // the 56 bytes.
    QByteArray streamHeader("vidsmrle", 8);
    for (quint32 value : {0u, 0u, 0u, quint32(frameInterval), 1000u, 0u, count, 0u, 0xFFFFFFFFu, 0u})
        putU32(streamHeader, value);
    for (quint16 value : {quint16(0), quint16(0), quint16(width), quint16(height)})
        putU16(streamHeader, value);

    QByteArray format;
    // A 40-byte BITMAPINFOHEADER whose positive height means bottom-up rows, then one plane, 8
    // bits, RLE8 and the colour count, followed by the table as blue, green, red, 0.
    for (quint32 value : {40u, quint32(width), quint32(height)})
        putU32(format, value);
    putU16(format, 1);
    putU16(format, 8);
    for (quint32 value : {kBiRle8, 0u, 0u, 0u, quint32(colours.size()), 0u})
        putU32(format, value);
    for (QRgb colour : colours)
        putU32(format, quint32(qBlue(colour)) | quint32(qGreen(colour)) << 8 | quint32(qRed(colour)) << 16);

    QByteArray movi;
    QByteArray index;
    for (const QImage &picture : pictures) {
        const QByteArray frame = chunk("00dc", rle8(picture));
        // Each index entry is the chunk id, the flags, the offset and the unpadded data size.
        index.append("00dc", 4);
        putU32(index, 0x10); // a key frame
        putU32(index, quint32(movi.size() + 4)); // from the list type 'movi'
        // The chunk's data length, without its 8-byte header and any pad byte.
        putU32(index, quint32(frame.size() - 8 - (frame.size() & 1)));
        movi.append(frame);
    }
    const QByteArray body = list("hdrl", chunk("avih", mainHeader) + list("strl", chunk("strh", streamHeader) + chunk("strf", format)))
        + list("movi", movi) + chunk("idx1", index);
    return chunk("RIFF", QByteArray("AVI ", 4) + body);
}

} // namespace platform
