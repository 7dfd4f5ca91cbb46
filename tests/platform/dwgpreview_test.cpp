/*
 * Checks that parseDwgPreview pulls the preview picture out of drawing bytes built by the
 * dwgfixture helpers, and that readDwgPreview does the same for a file on disk. Good files of both
 * header forms, a top-down true-colour bitmap and a PNG entry must give Image with exact pixels. A
 * table of damaged or foreign inputs must give a null image, a non-empty reason and the expected
 * status, and every prefix of a good file must be refused. The last test feeds the output of
 * dwgFileWithPreview back through the reader and expects the same picture.
 */
#include "platform/dwgpreview.h"
#include "platform/dwgfixture.h"
#include "platform/dwgpreviewwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using namespace dwgfixture;

namespace {

// Every channel is 0 or 255, so decoded pixels can be compared exactly with these constants.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// QImage::pixel gives a QRgb; wrapping it in QColor lets EXPECT_EQ compare it directly with the
// colour constants.
QColor pixel(const QImage &image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

// 3 x 2 bitmap, rows top to bottom: red blue red / blue blue red.
QByteArray redBlueDib()
{
    // dib8 takes a palette and rows of palette indices, so index 0 is red and index 1 is blue
    // here.
    return dib8({kRed, kBlue}, {{0, 1, 0}, {1, 1, 0}});
}

// Status and size use ASSERT because pixel checks on a missing or smaller image would mean
// nothing; an ASSERT failing here returns only from this helper, so the calling test carries on.
void expectRedBlue(const DwgPreview &preview)
{
    ASSERT_EQ(preview.status, DwgPreviewStatus::Image) << preview.reason.toStdString();
    ASSERT_EQ(preview.image.size(), QSize(3, 2));
    EXPECT_EQ(pixel(preview.image, 0, 0), kRed);
    EXPECT_EQ(pixel(preview.image, 1, 0), kBlue);
    EXPECT_EQ(pixel(preview.image, 2, 0), kRed);
    EXPECT_EQ(pixel(preview.image, 0, 1), kBlue);
    EXPECT_EQ(pixel(preview.image, 2, 1), kRed);
}

// Creates or overwrites the file and returns its path even when opening fails, which is recorded
// as a test failure. The QFile closes when it goes out of scope, which flushes the bytes before
// any reader opens the file.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

// Header data and metafile entries stand around the bitmap, so the reader must find the Bmp entry
// by its type rather than its position, in both header forms.
TEST(DwgPreview, ReadsTheBitmapOfBothHeaderForms)
{
    for (HeaderForm form : {HeaderForm::R2000, HeaderForm::R2004}) {
        // Labels every failure, including those inside expectRedBlue, with the form that was being
        // read.
        SCOPED_TRACE(form == HeaderForm::R2000 ? "2000" : "2004");
        const QByteArray file = drawing(form, {{HeaderData, QByteArray(80, '\x01')},
                                               {Bmp, redBlueDib()},
                                               {Wmf, QByteArray(40, '\x02')}});
        expectRedBlue(parseDwgPreview(file));
    }
}

// dib24TopDown takes rows top row first; the four corner checks show that this row order survives
// decoding.
TEST(DwgPreview, ReadsATopDownTrueColourBitmap)
{
    const QByteArray file =
        drawing(HeaderForm::R2004, {{Bmp, dib24TopDown({{kGreen, kWhite}, {kBlack, kYellow}})}});
    const DwgPreview preview = parseDwgPreview(file);
    ASSERT_EQ(preview.status, DwgPreviewStatus::Image) << preview.reason.toStdString();
    EXPECT_EQ(pixel(preview.image, 0, 0), kGreen);
    EXPECT_EQ(pixel(preview.image, 1, 0), kWhite);
    EXPECT_EQ(pixel(preview.image, 0, 1), kBlack);
    EXPECT_EQ(pixel(preview.image, 1, 1), kYellow);
}

// The PNG entry comes first and the bitmap second; a 5 x 4 result with green at the last pixel (4,
// 3) shows the PNG was taken instead of the 3 x 2 bitmap.
TEST(DwgPreview, PrefersThePngEntryWhereverItStands)
{
    const QByteArray file = drawing(HeaderForm::R2004, {{Png, png(filled(5, 4, kGreen))},
                                                        {Bmp, redBlueDib()}});
    const DwgPreview preview = parseDwgPreview(file);
    ASSERT_EQ(preview.status, DwgPreviewStatus::Image) << preview.reason.toStdString();
    EXPECT_EQ(preview.image.size(), QSize(5, 4));
    EXPECT_EQ(pixel(preview.image, 4, 3), kGreen);
}

// A folder path only has to produce something other than Image, because the test does not fix
// which status it gives.
TEST(DwgPreview, ReadsFromAFileOnDisk)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "PLAN.DWG", drawing(HeaderForm::R2000, {{Bmp, redBlueDib()}}));
    expectRedBlue(readDwgPreview(path));

    EXPECT_EQ(readDwgPreview(dir.filePath("MISSING.DWG")).status, DwgPreviewStatus::Unreadable);
    EXPECT_NE(readDwgPreview(dir.path()).status, DwgPreviewStatus::Image);
}

namespace {

// One row of the damaged-input table: a label for SCOPED_TRACE, the bytes to parse and the status
// they must produce.
struct BadCase
{
    const char *name;
    QByteArray file;
    DwgPreviewStatus expected;
};

// Takes the file by value, so each case patches its own copy and good stays intact for the cases
// after it.
QByteArray withLe32(QByteArray file, qsizetype at, quint32 value)
{
    setLe32(file, at, value);
    return file;
}

// Same copy-and-patch approach for a single byte.
QByteArray withByte(QByteArray file, qsizetype at, char value)
{
    file[at] = value;
    return file;
}

// All cases use the R2000 form; section is where the image section starts and firstEntry where its
// first entry record begins, so firstEntry + 1 and firstEntry + 5 reach the fields that the case
// names call the entry start and the entry size.
std::vector<BadCase> badCases()
{
    const HeaderForm form = HeaderForm::R2000;
    const qsizetype section = imageSectionAddress(form);
    const qsizetype firstEntry = section + kFirstEntryAt;
    const QByteArray good = drawing(form, {{Bmp, redBlueDib()}});

    // Copies of the 3 x 2 bitmap, each with one header field overwritten, for the width,
    // colour-count and depth cases below.
    QByteArray hugeDib = redBlueDib();
    setLe32(hugeDib, 4, 100000); // width
    QByteArray tooManyColours = redBlueDib();
    setLe32(tooManyColours, 32, 0xFFFFFFFF);
    QByteArray badDepth = redBlueDib();
    badDepth[14] = 7;
    // A valid 1 x 1 PNG whose stated width is changed to 65536, so only its declared size can
    // cause the refusal.
    const QByteArray hugePng = withPngWidth(png(filled(1, 1, kRed)), 65536);

    // NotDwg is for bytes that are not a drawing at all; NoPreview is for a drawing without a
    // usable picture, such as address zero, no entries, a metafile only, a size-zero bitmap or
    // release 12; Malformed is for offsets, sizes or image headers that do not fit the bytes,
    // including 0xFFFFFFFF values that overflow when added to a start.
    return {
        {"empty file", QByteArray(), DwgPreviewStatus::NotDwg},
        {"text file", QByteArray("Hello, this is no drawing at all."), DwgPreviewStatus::NotDwg},
        {"exchange file", QByteArray("  0\r\nSECTION\r\n  2\r\nHEADER\r\n"), DwgPreviewStatus::NotDwg},
        {"release 12", QByteArray("AC1009") + QByteArray(200, '\0'), DwgPreviewStatus::NoPreview},
        {"header cut short", good.left(15), DwgPreviewStatus::Malformed},
        {"address zero", withLe32(good, kAddressAt, 0), DwgPreviewStatus::NoPreview},
        {"address past the end", withLe32(good, kAddressAt, 0xFFFFFFF0), DwgPreviewStatus::Malformed},
        {"address inside the header", withLe32(good, kAddressAt, 4), DwgPreviewStatus::Malformed},
        {"sentinel damaged", withByte(good, section + 3, 0), DwgPreviewStatus::Malformed},
        {"no entries", withByte(good, section + kEntryCountAt, 0), DwgPreviewStatus::NoPreview},
        {"entry table past the end", withByte(good, section + kEntryCountAt, char(0xFF)),
         DwgPreviewStatus::Malformed},
        {"entry starts past the end", withLe32(good, firstEntry + 1, quint32(good.size())),
         DwgPreviewStatus::Malformed},
        {"entry size past the end", withLe32(good, firstEntry + 5, 0xFFFFFFFF),
         DwgPreviewStatus::Malformed},
        {"entry start wraps around", withLe32(good, firstEntry + 1, 0xFFFFFFFF),
         DwgPreviewStatus::Malformed},
        {"bitmap shorter than its header", drawing(form, {{Bmp, QByteArray(20, '\x28')}}),
         DwgPreviewStatus::Malformed},
        {"bitmap of absurd width", drawing(form, {{Bmp, hugeDib}}), DwgPreviewStatus::Malformed},
        {"bitmap with more colours than its depth", drawing(form, {{Bmp, tooManyColours}}),
         DwgPreviewStatus::Malformed},
        {"bitmap of unknown depth", drawing(form, {{Bmp, badDepth}}), DwgPreviewStatus::Malformed},
        {"bitmap missing pixel rows", drawing(form, {{Bmp, redBlueDib().chopped(4)}}),
         DwgPreviewStatus::Malformed},
        {"PNG entry holding a bitmap", drawing(form, {{Png, redBlueDib()}}),
         DwgPreviewStatus::Malformed},
        {"PNG cut short", drawing(form, {{Png, png(filled(8, 8, kRed)).left(40)}}),
         DwgPreviewStatus::Malformed},
        {"PNG of absurd width", drawing(form, {{Png, hugePng}}), DwgPreviewStatus::Malformed},
        {"metafile only", drawing(form, {{HeaderData, QByteArray(80, '\0')}, {Wmf, QByteArray(60, '\x01')}}),
         DwgPreviewStatus::NoPreview},
        {"bitmap entry of size zero", drawing(form, {{Bmp, QByteArray()}}), DwgPreviewStatus::NoPreview},
    };
}

} // namespace

// Whatever the status, every rejected case must also leave the image null and give a non-empty
// reason.
TEST(DwgPreview, DamagedOrForeignFilesGiveNoImage)
{
    for (const BadCase &c : badCases()) {
        SCOPED_TRACE(c.name);
        const DwgPreview preview = parseDwgPreview(c.file);
        EXPECT_EQ(preview.status, c.expected) << preview.reason.toStdString();
        EXPECT_TRUE(preview.image.isNull());
        EXPECT_FALSE(preview.reason.isEmpty());
    }
}

TEST(DwgPreview, EveryTruncationOfAGoodFileIsRefusedCleanly)
{
    const QByteArray good = drawing(HeaderForm::R2004, {{HeaderData, QByteArray(80, '\0')},
                                                        {Bmp, redBlueDib()}});
    // The end sentinel and the rest of the drawing after the bitmap are not needed.
    const qsizetype needed = good.size() - 16 - 64;
    // The loop starts at length 0, so the empty input and every cut through the header, the entry
    // table and the bitmap are all tried; ASSERT stops at the first prefix that wrongly gives an
    // image.
    for (qsizetype length = 0; length < needed; ++length) {
        const DwgPreview preview = parseDwgPreview(QByteArrayView(good).first(length));
        ASSERT_NE(preview.status, DwgPreviewStatus::Image) << "length " << length;
    }
    // The prefix of exactly needed bytes must still decode, so the cut-off is exact: no byte after
    // the bitmap is read.
    expectRedBlue(parseDwgPreview(QByteArrayView(good).first(needed)));
}

TEST(DwgPreviewWriter, WritesADrawingWhosePreviewOurReaderGivesBackPixelForPixel)
{
    // Odd widths need row padding; the reader sees the same picture, top row first.
    for (const QSize size : {QSize(3, 2), QSize(5, 4), QSize(160, 120)}) {
        SCOPED_TRACE(size.width());
        // Four differently coloured corners reveal a flipped, mirrored or shifted image, and
        // Format_RGB32 on both sides keeps the final comparison exact.
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(kWhite);
        picture.setPixelColor(0, 0, kRed);
        picture.setPixelColor(size.width() - 1, 0, kBlue);
        picture.setPixelColor(0, size.height() - 1, kGreen);
        picture.setPixelColor(size.width() - 1, size.height() - 1, kYellow);
        // The file must start with the AC1015 release string and end with the given drawing data,
        // so the preview never comes after that data.
        const QByteArray file = dwgFileWithPreview(picture, "drawing data");
        EXPECT_TRUE(file.startsWith("AC1015"));
        EXPECT_TRUE(file.endsWith("drawing data"));
        const DwgPreview preview = parseDwgPreview(file);
        ASSERT_EQ(preview.status, DwgPreviewStatus::Image) << preview.reason.toStdString();
        EXPECT_EQ(preview.image.convertToFormat(QImage::Format_RGB32), picture);
    }
}
