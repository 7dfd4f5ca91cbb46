#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// The preview picture that the CAD program stores inside its drawing files (release 13 and
// later), read without the CAD program. Every number is little-endian.
//
// File header (the part read here, the same in every release from 13 on)
// | OFFSET | SIZE | MEANING                                                              |
// |      0 |    6 | release: "AC1012" R13, "AC1014" R14, "AC1015" 2000, "AC1018" 2004,     |
// |        |      | "AC1021" 2007, "AC1024" 2010, "AC1027" 2013, "AC1032" 2018            |
// |      6 |    7 | R13 to 2000: five zero bytes, maintenance release, one more byte;      |
// |        |      | 2004 on: five zero bytes (6), maintenance release (11), a flag (12)    |
// |     13 |    4 | address of the image section in the file; 0 = none                    |
// From 2004 on, the image section lies in a page of its own and the address points past
// that page's header, at the section's first byte; before, it points there directly.
// Older releases ("AC1009" and before) keep no preview in this form.
//
// Image section (at the address)
// | OFFSET | SIZE | MEANING                                                              |
// |      0 |   16 | start sentinel 1F 25 6D 07 D4 36 28 28 9D 57 CA 3F 9D 44 10 2B         |
// |     16 |    4 | size of the image area                                                |
// |     20 |    1 | number of entries                                                     |
// |     21 | 9 n  | entries: type (1), file address of the data (4), size of the data (4) |
// The entries' data follows, then the end sentinel (each byte of the start sentinel
// inverted). Entry types: 1 header data (80 bytes, not a picture), 2 BMP: a
// device-independent bitmap (BITMAPINFOHEADER, colour table, pixels; no BITMAPFILEHEADER),
// 3 WMF (Windows metafile), 6 PNG (2013 on).

namespace platform {

enum class DwgPreviewStatus {
    Image,      // the picture was read
    NoPreview,  // a drawing that holds no picture this reader can show (none, or WMF only)
    NotDwg,     // not a drawing file of the CAD program
    Malformed,  // a drawing whose preview data are damaged or implausible
    Unreadable, // the file could not be opened or read
};

struct DwgPreview
{
    DwgPreviewStatus status = DwgPreviewStatus::NoPreview;
    QImage image;   // set exactly when status is Image
    QString reason; // why there is no image, for the log and for tests (English)
};

// Prefers the PNG entry, then the BMP entry. Damaged or hostile data never make it read
// outside the file, allocate more than the size limits below allow, or crash.
DwgPreview readDwgPreview(const QString &fileName);
DwgPreview parseDwgPreview(QByteArrayView fileContents);

// Limits on what a preview may be; drawings carry pictures of a few hundred pixels.
inline constexpr int kDwgPreviewMaxSide = 4096;
inline constexpr qint64 kDwgPreviewMaxEntryBytes = 32 * 1024 * 1024;

} // namespace platform
