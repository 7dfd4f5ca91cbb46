/*
 * Builds a drawing file in memory in the layout the preview reader parses. A header padded to 0x80
 * points at the image section, which holds the start sentinel, a back-patched area size and two
 * entries: 80 zero bytes of header data and a 24-bit bitmap. Their data, the inverted sentinel and
 * the caller's body follow.
 */
#include "platform/dwgpreviewwriter.h"

#include "platform/littleendian.h"

namespace platform {

namespace {

void putLe16(QByteArray &bytes, quint16 value) { appendLittleEndian(bytes, value); }
void putLe32(QByteArray &bytes, quint32 value) { appendLittleEndian(bytes, value); }

// Overwrites four bytes in place, so the area size can be filled in once the section's length is
// known.
void setLe32(QByteArray &bytes, qsizetype at, quint32 value)
{
    QByteArray le;
    putLe32(le, value);
    bytes.replace(at, 4, le);
}

const QByteArray startSentinel = QByteArray::fromHex("1F256D07D43628289D57CA3F9D44102B");
constexpr qsizetype imageSectionAt = 0x80;

// The device-independent bitmap of the preview: BITMAPINFOHEADER and 24-bit pixels, rows
// bottom-up, each padded to four bytes.
QByteArray bitmap(const QImage &preview)
{
    const QImage image = preview.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    putLe32(bytes, 40);
    putLe32(bytes, quint32(image.width()));
    putLe32(bytes, quint32(image.height()));
    putLe16(bytes, 1);    // planes
    putLe16(bytes, 24);   // bits per pixel
    putLe32(bytes, 0);    // uncompressed
    putLe32(bytes, 0);    // image size, may be 0 when uncompressed
    putLe32(bytes, 2835); // 72 dpi
    putLe32(bytes, 2835);
    putLe32(bytes, 0);    // colours used
    putLe32(bytes, 0);    // colours important
    // Rows of 24-bit pixels are padded to four bytes: width 5 gives 15 bytes and 1 byte of
    // padding.
    const int padding = (4 - (image.width() * 3) % 4) % 4;
    for (int y = image.height() - 1; y >= 0; --y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // The converted image stores red, green, blue; the bitmap wants blue first.
            bytes.append(char(row[3 * x + 2]));   // blue, green, red
            bytes.append(char(row[3 * x + 1]));
            bytes.append(char(row[3 * x]));
        }
        bytes.append(padding, '\0');
    }
    return bytes;
}

} // namespace

QByteArray dwgFileWithPreview(const QImage &preview, QByteArrayView body)
{
    QByteArray bytes("AC1015");
    bytes.append(5, '\0');
    bytes.append(char(0x0F)); // maintenance release
    bytes.append(char(0x01));
    // The address lands at offset 13, after the 6-byte signature, five zeros and two bytes.
    putLe32(bytes, quint32(imageSectionAt));
    bytes.append(2, '\0');
    putLe16(bytes, 30); // code page: ANSI 1252
    bytes.append(imageSectionAt - bytes.size(), '\0');

    const QByteArray headerData(80, '\0');
    const QByteArray picture = bitmap(preview);
    bytes.append(startSentinel);
    putLe32(bytes, 0); // size of the image area, set below
    bytes.append(char(2));
    // The data begin after the two 9-byte entries still to be written.
    quint32 dataAt = quint32(bytes.size() + 2 * 9);
    for (const auto &[type, data] : {std::pair<char, const QByteArray &>{1, headerData}, {2, picture}}) {
        bytes.append(type);
        putLe32(bytes, dataAt);
        putLe32(bytes, quint32(data.size()));
        dataAt += quint32(data.size());
    }
    bytes.append(headerData);
    bytes.append(picture);
    // The area size counts everything after the sentinel and the size field: the count byte, the
    // entries and their data.
    setLe32(bytes, imageSectionAt + 16, quint32(bytes.size() - imageSectionAt - 20));
    for (const char byte : startSentinel)
        bytes.append(char(~byte));
    bytes.append(body.data(), body.size());
    return bytes;
}

} // namespace platform
