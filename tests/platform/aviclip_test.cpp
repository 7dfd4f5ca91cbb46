/*
 * Tests the AVI clip reader and writer. They check a written clip read back frame for frame,
 * uncompressed frames at several depths and row orders, RLE8 frames drawn over the previous frame,
 * and refusal of damaged or unsupported files. avi() assembles a RIFF file from a Video
 * description: an hdrl list holding avih and a stream list (strh, optional strf), then a movi list
 * of frame chunks. pixels() turns a decoded frame into rows of opaque colours for comparison.
 */
#include "platform/aviclip.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The default palette, so the 8-bit frames use indices 0, 1 and 2 for red, blue and green.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGreen = qRgb(0, 255, 0);

// AVI files built here from the documented layout, independent of the writer.
QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray u16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const QByteArray &id, const QByteArray &data)
{
    // The size field counts the data without its pad byte, and odd data gets one zero byte. For
    // example, 7 data bytes make a 16-byte chunk (8 + 7 + 1).
    return id + u32(quint32(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// A LIST chunk's data starts with its four-byte list type, followed by the nested chunks.
QByteArray list(const QByteArray &type, const QByteArray &contents) { return chunk("LIST", type + contents); }

// One video stream. By default it is a 3×2 uncompressed 8-bit frame with a three-colour palette
// and a frame time given by scale/rate.
struct Video
{
    int width = 3;
    int height = 2; // negative: rows stored top-down
    int bits = 8;
    // 0 is uncompressed, 1 is RLE8 and 3 is bit fields, which the reader refuses.
    quint32 compression = 0;
    QList<QRgb> colours{kRed, kBlue, kGreen};
    QList<QByteArray> frames;
    // "01db" stands for another stream; a file with only such chunks has no frames for the reader.
    QByteArray frameId = "00db";
    // When this is 0, the tests expect the interval from scale/rate: 1/10 s gives 100 ms. 50000 µs
    // gives 50 ms.
    quint32 microseconds = 0;
    quint32 scale = 1;
    quint32 rate = 10;
    bool withFormat = true;
};

QByteArray avi(const Video &video)
{
    // The main header stores the absolute height, and it declares one stream with the frame count
    // as total frames.
    QByteArray mainHeader = u32(video.microseconds) + QByteArray(12, '\0') + u32(quint32(video.frames.size()))
        + u32(0) + u32(1) + u32(0) + u32(quint32(video.width)) + u32(quint32(std::abs(video.height))) + QByteArray(16, '\0');
    // The stream header carries the "vids" type, scale, rate and the frame count as length.
    QByteArray streamHeader = QByteArray("vids") + QByteArray(4, '\0') + u32(0) + u32(0) + u32(0) + u32(video.scale)
        + u32(video.rate) + u32(0) + u32(quint32(video.frames.size())) + QByteArray(20, '\0');
    // A 40-byte BITMAPINFOHEADER keeps the height signed, so a negative height marks top-down
    // rows. The colours-used field is the palette size, and the palette entries follow.
    QByteArray format = u32(40) + u32(quint32(video.width)) + u32(quint32(qint32(video.height))) + u16(1)
        + u16(quint16(video.bits)) + u32(video.compression) + u32(0) + u32(0) + u32(0) + u32(quint32(video.colours.size()))
        + u32(0);
    for (QRgb colour : video.colours)
        format += u32(quint32(qBlue(colour)) | quint32(qGreen(colour)) << 8 | quint32(qRed(colour)) << 16);
    QByteArray streamList = chunk("strh", streamHeader);
    // Without strf the reader has no format; the "no format" case relies on this.
    if (video.withFormat)
        streamList += chunk("strf", format);
    QByteArray movi;
    for (const QByteArray &frame : video.frames)
        movi += chunk(video.frameId, frame);
    return chunk("RIFF", "AVI " + list("hdrl", chunk("avih", mainHeader) + list("strl", streamList)) + list("movi", movi));
}

// The colours of a frame, rows top to bottom.
QList<QList<QRgb>> pixels(const QImage &frame)
{
    QList<QList<QRgb>> rows;
    for (int y = 0; y < frame.height(); ++y) {
        QList<QRgb> row;
        for (int x = 0; x < frame.width(); ++x)
            row.append(frame.pixel(x, y) | 0xFF000000u);
        rows.append(row);
    }
    return rows;
}

} // namespace

TEST(AviClip, WrittenClipsReadBackFrameForFrame)
{
    QList<QImage> frames;
    for (QRgb colour : {kRed, kBlue, kGreen}) {
        QImage frame(7, 5, QImage::Format_RGB32);
        frame.fill(Qt::white);
        for (int x = 0; x < 7; ++x)
            frame.setPixel(x, x % 5, colour); // a different shape in every row
        frame.setPixel(6, 4, kBlue);
        frames.append(frame);
    }
    QTemporaryDir dir;
    QFile file(dir.filePath("DUNX.AVI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written through a real file, so readAviClip() is tested by file name and not only
    // parseAviClip().
    file.write(encodeAviClip(frames, 80));
    file.close();

    const AviClip clip = readAviClip(file.fileName());
    ASSERT_TRUE(clip.isValid()) << clip.error.toStdString();
    EXPECT_EQ(clip.frameInterval, 80);
    ASSERT_EQ(clip.frames.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pixels(clip.frames[i]), pixels(frames[i])) << "frame " << i;
}

TEST(AviClip, ReadsUncompressedFramesInTheirRowOrder)
{
    // Every case stores the picture  red blue red / blue blue red  (top row first).
    struct Case
    {
        const char *name;
        int height;
        int bits;
        QByteArray bytes;
    };
    const QByteArray bgrRed("\x00\x00\xff", 3), bgrBlue("\xff\x00\x00", 3);
    // 8-bit rows are 3 index bytes padded to 4. 24-bit rows are 9 bytes padded to 12, and 32-bit
    // rows are 12 bytes with no padding. A positive height stores the bottom row first; a negative
    // height stores the top row first.
    const Case cases[] = {
        {"8 bits, bottom-up", 2, 8, QByteArray("\x01\x01\x00\x00" "\x00\x01\x00\x00", 8)},
        {"8 bits, top-down", -2, 8, QByteArray("\x00\x01\x00\x00" "\x01\x01\x00\x00", 8)},
        {"24 bits, rows padded to 12 bytes", 2, 24,
         bgrBlue + bgrBlue + bgrRed + QByteArray(3, '\0') + bgrRed + bgrBlue + bgrRed + QByteArray(3, '\0')},
        {"32 bits", -2, 32,
         bgrRed + '\0' + bgrBlue + '\0' + bgrRed + '\0' + bgrBlue + '\0' + bgrBlue + '\0' + bgrRed + '\0'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Video video;
        video.height = c.height;
        video.bits = c.bits;
        video.frames = {c.bytes};
        const AviClip clip = parseAviClip(avi(video));
        ASSERT_TRUE(clip.isValid()) << clip.error.toStdString();
        ASSERT_EQ(clip.frames.size(), 1);
        EXPECT_EQ(pixels(clip.frames[0]), (QList<QList<QRgb>>{{kRed, kBlue, kRed}, {kBlue, kBlue, kRed}}));
        EXPECT_EQ(clip.frameInterval, 100); // scale 1 / rate 10
    }
}

TEST(AviClip, RunLengthFramesDrawOverTheFrameBefore)
{
    Video video;
    video.width = 4;
    video.height = 2;
    video.compression = 1; // RLE8
    video.frameId = "00dc";
    // A non-zero main-header value takes effect over scale/rate, giving the 50 ms checked below.
    video.microseconds = 50000;
    video.frames = {
        // Both rows red; end of line, end of picture.
        QByteArray("\x04\x00\x00\x00\x04\x00\x00\x01", 8),
        // Bottom row: skip one pixel, then three pixels as they stand (padded to an even
        // count); top row: one blue pixel, then the data end without an end code.
        QByteArray("\x00\x02\x01\x00" "\x00\x03\x01\x02\x01\x00" "\x00\x00" "\x01\x01", 14),
    };
    const AviClip clip = parseAviClip(avi(video));
    ASSERT_TRUE(clip.isValid()) << clip.error.toStdString();
    EXPECT_EQ(clip.frameInterval, 50);
    ASSERT_EQ(clip.frames.size(), 2);
    EXPECT_EQ(pixels(clip.frames[0]), (QList<QList<QRgb>>{{kRed, kRed, kRed, kRed}, {kRed, kRed, kRed, kRed}}));
    // The red pixels that frame 2 leaves alone (the skipped one and those after the early end of
    // data) keep frame 1's colour.
    EXPECT_EQ(pixels(clip.frames[1]), (QList<QList<QRgb>>{{kBlue, kRed, kRed, kRed}, {kRed, kBlue, kGreen, kBlue}}));
}

TEST(AviClip, DamagedOrUnsupportedFilesGiveAnErrorAndNoFrames)
{
    Video good;
    good.frames = {QByteArray("\x01\x01\x00\x00" "\x00\x01\x00\x00", 8)};
    const QByteArray valid = avi(good);
    ASSERT_TRUE(parseAviClip(valid).isValid());

    // Each variant copies the good video and applies one change, so every case differs from a
    // valid file in a single point.
    const auto variant = [&good](auto change) {
        Video video = good;
        change(video);
        return avi(video);
    };
    const std::pair<const char *, QByteArray> cases[] = {
        {"not a RIFF file", QByteArray("RIFX") + valid.mid(4)},
        {"a WAVE file", valid.left(8) + "WAVE" + valid.mid(12)},
        {"no frames", variant([](Video &v) { v.frames.clear(); })},
        {"no format", variant([](Video &v) { v.withFormat = false; })},
        {"zero width", variant([](Video &v) { v.width = 0; })},
        {"too wide", variant([](Video &v) { v.width = kAviClipMaxSide + 1; })},
        {"4 bits", variant([](Video &v) { v.bits = 4; })},
        {"bit fields", variant([](Video &v) { v.compression = 3; })},
        {"frame cut short", variant([](Video &v) { v.frames = {QByteArray(7, '\0')}; })},
        {"frames of another stream only", variant([](Video &v) { v.frameId = "01db"; })},
        // Tiny RLE8 frames that would decode to more pixels than allowed.
        {"too many pixels", variant([](Video &v) {
             v.width = v.height = kAviClipMaxSide;
             v.compression = 1;
             // One frame more than kAviClipMaxPixels allows at side × side each, so the decoded
             // total exceeds the limit even though each frame's data is only two bytes.
             v.frames = QList<QByteArray>(int(kAviClipMaxPixels / kAviClipMaxSide / kAviClipMaxSide) + 1,
                                          QByteArray("\x00\x01", 2));
         })},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const AviClip clip = parseAviClip(bytes);
        EXPECT_FALSE(clip.isValid());
        EXPECT_FALSE(clip.error.isEmpty());
        EXPECT_TRUE(clip.frames.isEmpty());
    }
    // Every cut of a valid file is read without reading past its end (ASan watches).
    for (qsizetype size = 0; size < valid.size(); ++size)
        EXPECT_FALSE(parseAviClip(QByteArray(valid.left(size))).isValid()) << size;
    // A file that cannot be read gives an invalid clip rather than an exception.
    EXPECT_FALSE(readAviClip(QStringLiteral("/nonexistent/DUNX.AVI")).isValid());
}
