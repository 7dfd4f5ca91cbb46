/*
 * Reads the preview picture from a CAD drawing held in a file or in memory; both are wrapped in a
 * ByteSource, so readFrom parses either by asking only for the byte ranges it needs. readFrom
 * checks the signature and release, follows the header's address to the image section and checks
 * its start sentinel. It then reads the entry table and keeps the last PNG and the last BMP entry
 * within the limits. The PNG is preferred; a BMP gets a file header and is checked before Qt
 * decodes it.
 */
#include "platform/dwgpreview.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <array>
#include <optional>

// Design notes
// 1. Every address and size from the file is checked against the file's size in 64-bit
//    arithmetic before anything is read or allocated; an entry larger than
//    kDwgPreviewMaxEntryBytes is refused unread.
// 2. Only the bytes needed are read from a file (drawings can be large), so the same parser
//    runs over a file or over bytes in memory through ByteSource.
// 3. Pictures are decoded by Qt's image readers, but only after their stated dimensions
//    have been checked here, so a hostile header cannot ask for a huge image.

namespace platform {

namespace {

// Position of the image section's address in the file header; the header read ends with that
// 4-byte field, 17 bytes in all.
constexpr qint64 kAddressOffset = 13;
constexpr qint64 kHeaderBytes = kAddressOffset + 4;
constexpr int kFirstReleaseWithPreview = 1012;

constexpr std::array<unsigned char, 16> kStartSentinel = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36,
                                                          0x28, 0x28, 0x9D, 0x57, 0xCA, 0x3F,
                                                          0x9D, 0x44, 0x10, 0x2B};
// One entry: a type byte, a 32-bit data address and a 32-bit data size.
constexpr qint64 kEntryBytes = 9;

enum EntryType : unsigned char { HeaderData = 1, Bmp = 2, Wmf = 3, Png = 6 };

class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual qint64 size() const = 0;
    // The bytes [offset, offset + length), or nothing when they cannot all be read.
    virtual std::optional<QByteArray> read(qint64 offset, qint64 length) = 0;
};

class MemorySource : public ByteSource
{
public:
    explicit MemorySource(QByteArrayView data) : m_data(data) {}
    qint64 size() const override { return m_data.size(); }
    std::optional<QByteArray> read(qint64 offset, qint64 length) override
    {
        // Bounds are checked before slicing, so a request out of range gives nothing rather than a
        // view past the data.
        if (offset < 0 || length < 0 || offset + length > m_data.size())
            return std::nullopt;
        return m_data.sliced(offset, length).toByteArray();
    }

private:
    QByteArrayView m_data;
};

class FileSource : public ByteSource
{
public:
    explicit FileSource(QFile &file) : m_file(file) {}
    qint64 size() const override { return m_file.size(); }
    std::optional<QByteArray> read(qint64 offset, qint64 length) override
    {
        // A failed seek or a short read gives nothing, so callers never get fewer bytes than they
        // asked for.
        if (offset < 0 || length < 0 || offset + length > m_file.size() || !m_file.seek(offset))
            return std::nullopt;
        QByteArray bytes = m_file.read(length);
        if (bytes.size() != length)
            return std::nullopt;
        return bytes;
    }

private:
    QFile &m_file;
};

// The caller must ensure four bytes exist at `at`: readFrom checks the header's length and reads
// whole 9-byte entries, and decodeDib requires 40 bytes first.
quint32 le32(const QByteArray &bytes, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray &bytes, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

void putLe32(QByteArray &bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
}

DwgPreview failure(DwgPreviewStatus status, const QString &reason)
{
    return DwgPreview{status, QImage(), reason};
}

DwgPreview malformed(const QString &reason)
{
    return failure(DwgPreviewStatus::Malformed, reason);
}

// The release number of "AC1015" and the like, or nothing for another signature.
std::optional<int> releaseNumber(const QByteArray &header)
{
    // "AC1015" gives 1015; any non-digit among the four places after "AC" gives nothing.
    if (header.size() < 6 || !header.startsWith("AC"))
        return std::nullopt;
    int number = 0;
    for (int i = 2; i < 6; ++i) {
        if (header[i] < '0' || header[i] > '9')
            return std::nullopt;
        number = number * 10 + (header[i] - '0');
    }
    return number;
}

// Decodes with Qt's reader for that format after checking the size it states.
DwgPreview decodeImage(const QByteArray &bytes, const char *format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Keeps the reader to the named format's handler instead of choosing one from the bytes.
    reader.setDecideFormatFromContent(false);
    // Qt's bitmap reader states no valid size for a top-down bitmap; bitmaps are checked
    // before they get here.
    const QSize size = reader.size();
    // An unknown size (-1) passes here; only a stated size over the limit is refused before
    // decoding allocates the image.
    if (size.width() > kDwgPreviewMaxSide || size.height() > kDwgPreviewMaxSide)
        return malformed(QStringLiteral("the %1 picture states an implausible size").arg(format));
    QImage image = reader.read();
    if (image.isNull())
        return malformed(QStringLiteral("the %1 picture cannot be decoded: %2")
                             .arg(format, reader.errorString()));
    return DwgPreview{DwgPreviewStatus::Image, image, QString()};
}

DwgPreview decodePng(const QByteArray &data)
{
    if (!data.startsWith("\x89PNG\r\n\x1A\n"))
        return malformed(QStringLiteral("the PNG entry does not begin with a PNG signature"));
    return decodeImage(data, "png");
}

// A device-independent bitmap becomes a BMP file (a 14-byte file header in front, whose
// pixel offset counts the info header, the bit masks and the colour table) for Qt's reader.
DwgPreview decodeDib(const QByteArray &dib)
{
    if (dib.size() < 40)
        return malformed(QStringLiteral("the BMP entry is shorter than a bitmap header"));
    // BITMAPINFOHEADER fields by offset: size 0, width 4, height 8 (negative for top-down rows),
    // planes 12, bit depth 14, compression 16, colours used 32.
    const quint32 headerSize = le32(dib, 0);
    const auto width = qint32(le32(dib, 4));
    const auto height = qint32(le32(dib, 8));
    const quint16 planes = le16(dib, 12);
    const quint16 bitCount = le16(dib, 14);
    const quint32 compression = le32(dib, 16);
    const quint32 coloursUsed = le32(dib, 32);

    const bool knownHeader = headerSize == 40 || headerSize == 52 || headerSize == 56
                             || headerSize == 108 || headerSize == 124;
    const bool knownDepth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16
                            || bitCount == 24 || bitCount == 32;
    // Compression 0 to 3 are uncompressed, RLE8, RLE4 and bit fields; the header sizes are the
    // known header versions.
    if (!knownHeader || planes != 1 || !knownDepth || compression > 3)
        return malformed(QStringLiteral("the BMP entry has an unknown bitmap header"));

    const qint64 rows = height < 0 ? -qint64(height) : qint64(height);
    if (width <= 0 || width > kDwgPreviewMaxSide || rows == 0 || rows > kDwgPreviewMaxSide)
        return malformed(QStringLiteral("the BMP entry states an implausible size"));

    // An 8-bit bitmap may name up to 256 colours; deeper ones may still carry a table of up to
    // 256.
    const qint64 maxColours = bitCount <= 8 ? (qint64(1) << bitCount) : 256;
    if (coloursUsed > maxColours)
        return malformed(QStringLiteral("the BMP entry states too many colours"));
    // Zero colours used means the full table for depths up to 8 and none above: an 8-bit bitmap
    // with 0 gets 256 colours, so its pixels start at 40 + 256 * 4 = 1064.
    const qint64 colours = coloursUsed != 0 ? coloursUsed : (bitCount <= 8 ? maxColours : 0);
    // With bit fields and a 40-byte header, three 4-byte masks follow the header; the larger
    // headers hold them inside.
    const qint64 masks = (compression == 3 && headerSize == 40) ? 12 : 0;
    const qint64 pixelOffset = qint64(headerSize) + masks + colours * 4;
    if (pixelOffset > dib.size())
        return malformed(QStringLiteral("the BMP entry ends inside its colour table"));
    // Only uncompressed rows have a fixed length to check; RLE data are left to the reader.
    if (compression == 0 || compression == 3) {
        // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes.
        const qint64 rowBytes = (qint64(width) * bitCount + 31) / 32 * 4;
        if (pixelOffset + rowBytes * rows > dib.size())
            return malformed(QStringLiteral("the BMP entry holds fewer pixels than it states"));
    }

    QByteArray file("BM");
    // The file header holds the total size, two reserved 16-bit zeros and the pixel offset counted
    // from the file's start, which is 14 more than within the bitmap.
    putLe32(file, quint32(14 + dib.size()));
    putLe32(file, 0);
    putLe32(file, quint32(14 + pixelOffset));
    file.append(dib);
    return decodeImage(file, "bmp");
}

DwgPreview readFrom(ByteSource &source)
{
    const qint64 fileSize = source.size();
    // A file shorter than the header is still read whole so that its signature can be judged. The
    // length is checked only afterwards, so a short non-drawing reports NotDwg.
    const std::optional<QByteArray> header = source.read(0, qMin<qint64>(fileSize, kHeaderBytes));
    if (!header)
        return failure(DwgPreviewStatus::Unreadable, QStringLiteral("the file cannot be read"));
    const std::optional<int> release = releaseNumber(*header);
    if (!release)
        return failure(DwgPreviewStatus::NotDwg, QStringLiteral("no drawing file signature"));
    if (*release < kFirstReleaseWithPreview)
        return failure(DwgPreviewStatus::NoPreview,
                       QStringLiteral("a release that keeps no preview picture"));
    if (header->size() < kHeaderBytes)
        return malformed(QStringLiteral("the file header is cut short"));

    const qint64 address = le32(*header, kAddressOffset);
    if (address == 0)
        return failure(DwgPreviewStatus::NoPreview, QStringLiteral("the drawing has no preview"));
    // Past the 16-byte sentinel come the 4-byte area size and the entry count: a section at 128
    // has its table at 149.
    const qint64 tableStart = address + qint64(kStartSentinel.size()) + 5;
    const std::optional<QByteArray> intro = source.read(address, tableStart - address);
    if (!intro)
        return malformed(QStringLiteral("the image section lies outside the file"));
    if (!intro->startsWith(QByteArrayView(kStartSentinel.data(), kStartSentinel.size())))
        return malformed(QStringLiteral("the image section has no start sentinel"));

    // The count is one byte, so the table is at most 255 * 9 = 2295 bytes; zero entries end in
    // NoPreview.
    const int entryCount = static_cast<unsigned char>(intro->back());
    const std::optional<QByteArray> table = source.read(tableStart, entryCount * kEntryBytes);
    if (!table)
        return malformed(QStringLiteral("the image entry table lies outside the file"));

    qint64 bmpStart = -1, bmpSize = 0, pngStart = -1, pngSize = 0;
    for (int i = 0; i < entryCount; ++i) {
        const qsizetype at = i * kEntryBytes;
        const auto type = static_cast<unsigned char>(table->at(at));
        const qint64 start = le32(*table, at + 1);
        const qint64 size = le32(*table, at + 5);
        // Header data, WMF and empty entries are passed over; a later entry of a type replaces an
        // earlier one.
        if (size == 0 || (type != Bmp && type != Png))
            continue;
        // Both limits are checked in 64 bits before any entry's data are read. A bad size in any
        // picture entry refuses the whole preview, not just that entry.
        if (size > kDwgPreviewMaxEntryBytes)
            return malformed(QStringLiteral("an image entry is implausibly large"));
        if (start + size > fileSize)
            return malformed(QStringLiteral("an image entry lies outside the file"));
        if (type == Bmp) {
            bmpStart = start;
            bmpSize = size;
        } else {
            pngStart = start;
            pngSize = size;
        }
    }

    // A BMP is used only when there is no PNG entry, even if the PNG then fails to decode.
    if (pngStart >= 0) {
        const std::optional<QByteArray> png = source.read(pngStart, pngSize);
        return png ? decodePng(*png)
                   : failure(DwgPreviewStatus::Unreadable, QStringLiteral("the file cannot be read"));
    }
    if (bmpStart >= 0) {
        const std::optional<QByteArray> dib = source.read(bmpStart, bmpSize);
        return dib ? decodeDib(*dib)
                   : failure(DwgPreviewStatus::Unreadable, QStringLiteral("the file cannot be read"));
    }
    return failure(DwgPreviewStatus::NoPreview,
                   QStringLiteral("the drawing holds no BMP or PNG preview"));
}

} // namespace

DwgPreview readDwgPreview(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failure(DwgPreviewStatus::Unreadable,
                       QStringLiteral("cannot open %1: %2").arg(fileName, file.errorString()));
    FileSource source(file);
    return readFrom(source);
}

DwgPreview parseDwgPreview(QByteArrayView fileContents)
{
    MemorySource source(fileContents);
    return readFrom(source);
}

} // namespace platform
