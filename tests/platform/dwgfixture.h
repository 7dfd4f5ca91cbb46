#pragma once

// Small drawing files assembled byte by byte for the preview reader's tests: a file header
// of the 2000 or the 2004 form, an image section with its entry table, and the entries'
// data. Everything the reader does not look at is filler.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <vector>

namespace dwgfixture {

enum class HeaderForm { R2000, R2004 };

enum EntryType : unsigned char { HeaderData = 1, Bmp = 2, Wmf = 3, Png = 6 };

struct Entry
{
    unsigned char type;
    QByteArray data;
};

inline void putLe16(QByteArray &bytes, quint32 value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

inline void putLe32(QByteArray &bytes, quint32 value)
{
    putLe16(bytes, value & 0xFFFF);
    putLe16(bytes, value >> 16);
}

inline void setLe32(QByteArray &bytes, qsizetype at, quint32 value)
{
    QByteArray le;
    putLe32(le, value);
    bytes.replace(at, 4, le);
}

inline const QByteArray kStartSentinel =
    QByteArray::fromHex("1F256D07D43628289D57CA3F9D44102B");

inline QByteArray endSentinel()
{
    QByteArray bytes = kStartSentinel;
    for (char &byte : bytes)
        byte = char(~byte);
    return bytes;
}

// Offset of the image address in the file header, of the entry count and of the first
// entry inside the image section.
constexpr qsizetype kAddressAt = 13;
constexpr qsizetype kEntryCountAt = 20;
constexpr qsizetype kFirstEntryAt = 21;

// Where drawing() puts the image section.
inline qsizetype imageSectionAddress(HeaderForm form)
{
    // 2004 on: the section lies in a page of its own after the 0x100 bytes of file header;
    // the address points past the page's 0x20-byte header.
    return form == HeaderForm::R2000 ? 0x80 : 0x100 + 0x20;
}

inline QByteArray fileHeader(HeaderForm form)
{
    QByteArray bytes;
    if (form == HeaderForm::R2000) {
        bytes.append("AC1015");
        bytes.append(5, '\0');
        bytes.append(char(0x0F)); // maintenance release
        bytes.append(char(0x01));
        putLe32(bytes, quint32(imageSectionAddress(form)));
        bytes.append(2, '\0');
        putLe16(bytes, 30); // code page: ANSI 1252
        putLe32(bytes, 3);  // section locator records follow: number, address, size
        for (unsigned char record = 0; record < 3; ++record) {
            bytes.append(char(record));
            putLe32(bytes, 0x200u + record * 0x40u);
            putLe32(bytes, 0x40);
        }
        bytes.append(2, '\0'); // CRC
    } else {
        bytes.append("AC1018");
        bytes.append(5, '\0');
        bytes.append(char(0x00)); // maintenance release
        bytes.append(char(0x03));
        putLe32(bytes, quint32(imageSectionAddress(form)));
        bytes.append(char(0x19)); // writer version and maintenance release
        bytes.append(char(0x00));
        putLe16(bytes, 30);
        bytes.append(3, '\0');
        putLe32(bytes, 0);      // security flags
        putLe32(bytes, 0);      // unknown
        putLe32(bytes, 0x400);  // summary info address
        putLe32(bytes, 0);      // VBA project address
        putLe32(bytes, 0x80);
        bytes.append(0x54, '\0');
        bytes.append(0x6C, char(0x5A)); // stands for the encrypted header data
        bytes.append(0x14, '\0');
    }
    const qsizetype sectionStart = imageSectionAddress(form);
    bytes.append(sectionStart - bytes.size(), char(0xCC)); // page header (2004) and filler
    return bytes;
}

// A drawing holding the entries in this order; each entry's data follows the entry table.
inline QByteArray drawing(HeaderForm form, const std::vector<Entry> &entries)
{
    QByteArray bytes = fileHeader(form);
    const qsizetype section = bytes.size();
    bytes.append(kStartSentinel);
    putLe32(bytes, 0); // area size, set below
    bytes.append(char(entries.size()));
    qsizetype dataAt = bytes.size() + qsizetype(entries.size()) * 9;
    for (const Entry &entry : entries) {
        bytes.append(char(entry.type));
        putLe32(bytes, quint32(dataAt));
        putLe32(bytes, quint32(entry.data.size()));
        dataAt += entry.data.size();
    }
    for (const Entry &entry : entries)
        bytes.append(entry.data);
    setLe32(bytes, section + 16, quint32(bytes.size() - section - 20));
    bytes.append(endSentinel());
    bytes.append(64, char(0xEE)); // the rest of the drawing
    return bytes;
}

inline void putBgra(QByteArray &bytes, QColor colour)
{
    bytes.append(char(colour.blue()));
    bytes.append(char(colour.green()));
    bytes.append(char(colour.red()));
    bytes.append('\0');
}

// BITMAPINFOHEADER of an uncompressed bitmap.
inline QByteArray infoHeader(qint32 width, qint32 height, quint16 bitCount, quint32 coloursUsed)
{
    QByteArray bytes;
    putLe32(bytes, 40);
    putLe32(bytes, quint32(width));
    putLe32(bytes, quint32(height));
    putLe16(bytes, 1);
    putLe16(bytes, bitCount);
    putLe32(bytes, 0); // BI_RGB
    putLe32(bytes, 0); // image size: may be 0 for BI_RGB
    putLe32(bytes, 2835);
    putLe32(bytes, 2835);
    putLe32(bytes, coloursUsed);
    putLe32(bytes, 0);
    return bytes;
}

// An 8-bit bitmap with a colour table, rows stored bottom-up as the CAD program writes
// them; rows[0] is the top row, each value an index into the palette.
inline QByteArray dib8(const std::vector<QColor> &palette,
                       const std::vector<std::vector<unsigned char>> &rows)
{
    const auto width = qint32(rows.front().size());
    QByteArray bytes = infoHeader(width, qint32(rows.size()), 8, quint32(palette.size()));
    for (const QColor &colour : palette)
        putBgra(bytes, colour);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        for (unsigned char index : *row)
            bytes.append(char(index));
        bytes.append((4 - width % 4) % 4, '\0');
    }
    return bytes;
}

// A 24-bit bitmap stored top-down (negative height).
inline QByteArray dib24TopDown(const std::vector<std::vector<QColor>> &rows)
{
    const auto width = qint32(rows.front().size());
    QByteArray bytes = infoHeader(width, -qint32(rows.size()), 24, 0);
    for (const auto &row : rows) {
        for (const QColor &colour : row) {
            bytes.append(char(colour.blue()));
            bytes.append(char(colour.green()));
            bytes.append(char(colour.red()));
        }
        bytes.append((4 - (width * 3) % 4) % 4, '\0');
    }
    return bytes;
}

inline QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Changes the width in a PNG's IHDR chunk and mends the chunk's CRC, so only the width is wrong.
inline QByteArray withPngWidth(QByteArray bytes, quint32 width)
{
    const qsizetype ihdrType = 12, widthAt = 16, crcAt = 29;
    for (int i = 0; i < 4; ++i)
        bytes[widthAt + i] = char((width >> (24 - 8 * i)) & 0xFF);
    quint32 crc = 0xFFFFFFFF;
    for (qsizetype at = ihdrType; at < crcAt; ++at) {
        crc ^= static_cast<unsigned char>(bytes[at]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i)
        bytes[crcAt + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

inline QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace dwgfixture
