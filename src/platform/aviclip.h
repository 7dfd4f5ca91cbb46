#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QString>

// Silent animation clips in the AVI file form that the animation control plays: one video
// stream of device-independent bitmaps, uncompressed (8-bit with a colour table, 24 or 32
// bits) or run-length encoded with 8 bits (RLE8), and no sound. Every number is
// little-endian; every chunk is a four-character code, a 32-bit size and the data, padded
// to an even length. A LIST chunk's data start with a four-character list type.
//
// RIFF 'AVI ' (the file)
//   LIST 'hdrl'
//     avih    main header, 56 bytes
//     LIST 'strl' (one per stream; the first video stream is played)
//       strh  stream header, 56 bytes
//       strf  stream format: for video a BITMAPINFOHEADER and the colour table
//   LIST 'movi'  the frames: chunks 'nndb' (uncompressed) or 'nndc' (compressed), nn being
//                the stream's number in two decimal digits; they may sit in LIST 'rec '
//   idx1         index of the frames (not needed to play them in order; not read)
//
// avih
// | OFFSET | SIZE | MEANING                                                              |
// |      0 |    4 | microseconds per frame                                               |
// |     16 |    4 | number of frames                                                     |
// |     24 |    4 | number of streams                                                    |
// |     32 |    4 | width in pixels                                                      |
// |     36 |    4 | height in pixels                                                     |
//
// strh
// | OFFSET | SIZE | MEANING                                                              |
// |      0 |    4 | stream type: 'vids' for video                                        |
// |      4 |    4 | codec code (informative; the format's compression decides)           |
// |     20 |    4 | scale: with the rate, the frame time is scale / rate seconds         |
// |     24 |    4 | rate                                                                 |
// |     32 |    4 | length in frames                                                     |
//
// strf of a video stream (BITMAPINFOHEADER, then the colour table)
// | OFFSET | SIZE | MEANING                                                              |
// |      0 |    4 | size of this header (40)                                             |
// |      4 |    4 | width                                                                |
// |      8 |    4 | height; positive: the rows are stored bottom-up, negative: top-down  |
// |     12 |    2 | planes (1)                                                           |
// |     14 |    2 | bits per pixel: 8, 24 or 32                                          |
// |     16 |    4 | compression: 0 none (BI_RGB), 1 RLE8 (BI_RLE8)                       |
// |     20 |    4 | size of a frame's pixel data (0 allowed when uncompressed)           |
// |     32 |    4 | colours in the table (0 with 8 bits: 256)                            |
// | header |  4 n | colour table: blue, green, red, 0 for each colour                    |
// Uncompressed rows are padded to a multiple of 4 bytes. An RLE8 frame draws over the
// frame before it: what its codes skip keeps the earlier pixels.

namespace platform {

struct AviClip
{
    QList<QImage> frames;   // all the same size
    int frameInterval = 0;  // milliseconds
    QString error;          // why nothing was read (English, for the log and tests); empty on success

    bool isValid() const { return error.isEmpty() && !frames.isEmpty(); }
};

// Limits on what a clip may be; animation clips are small pictures of a few dozen frames.
inline constexpr int kAviClipMaxSide = 2048;
inline constexpr qint64 kAviClipMaxPixels = 64LL * 1024 * 1024; // all frames together

// Damaged or hostile data never make the reader read outside the data, allocate past the
// limits above, or crash; they give an AviClip with an error.
AviClip readAviClip(const QString &fileName);
AviClip parseAviClip(QByteArrayView data);

// The frames as an 8-bit RLE8 clip (colours beyond 256 are reduced to the first frame's
// table) showing each frame for `frameInterval` milliseconds. All frames must have the size
// of the first.
QByteArray encodeAviClip(const QList<QImage> &frames, int frameInterval);

} // namespace platform
