// Pattern files: line families with comments, blank lines, long dash lists and damaged
// lines, and the preview painting each pattern.

#include "platform/hatchpattern.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

const char *const patternFile =
    ";; Muster der Planzeichen, eigene Zeichnung\r\n"
    ";; Winkel, Ursprung X, Ursprung Y, Versatz, Abstand, Striche...\r\n"
    "\r\n"
    "*SCHRAEG,Schräge Linien 45 Grad\r\n"
    "45, 0,0, 0,3.2\r\n"
    "*ZIEGEL, Mauerwerk im Verband   \r\n"
    "0, 0,0, 0,4\r\n"
    "90, 0,0, 4,4, 4,-4 ; jede zweite Fuge\r\n"
    "\r\n"
    "  ; eingerückter Kommentar\r\n"
    "*PUNKTE,Punktraster\r\n"
    "0, 0,0, 1.5,1.5, 0,-1.5\r\n"
    "*WIESE,Wiese mit Grasbüscheln\r\n"
    "90, 0,0, 8.5,12, 2,-10, 0.5,-0.2, 1.5,-3, 0.25,-0.25, 0.25,-0.25, 0.25,-0.25, 1,-2, 3,-1\r\n"
    "45, 0,0, 8.5,12, 2,-10\r\n"
    "135, 0,0, 8.5,12, 2,-10\r\n"
    "*KAPUTT,Mit einer beschädigten Zeile\r\n"
    "0, 0,0, 0,2\r\n"
    "45, 0,0, zwei,2\r\n"
    "30, 1\r\n"
    "*OHNEKOMMA\r\n"
    "0,0,0,0,1\r\n";

TEST(HatchPatternFile, ReadsHeadersFamiliesCommentsAndDashListsAndNamesDamagedLines)
{
    const HatchPatternFile file = parseHatchPatterns(QString::fromUtf8(patternFile));
    ASSERT_EQ(file.patterns.size(), 6);
    EXPECT_EQ(file.patterns[0].name, "SCHRAEG");
    EXPECT_EQ(file.patterns[0].description, "Schräge Linien 45 Grad");
    EXPECT_EQ(file.patterns[1].description, "Mauerwerk im Verband");
    ASSERT_EQ(file.patterns[1].families.size(), 2);
    // Taken from the second ZIEGEL line: the trailing comment is dropped and the last two numbers
    // form the dash list.
    const HatchLineFamily &joint = file.patterns[1].families[1];
    EXPECT_DOUBLE_EQ(joint.angle, 90);
    EXPECT_DOUBLE_EQ(joint.deltaX, 4);
    EXPECT_DOUBLE_EQ(joint.deltaY, 4);
    EXPECT_EQ(joint.dashes, (QList<double>{4, -4}));
    EXPECT_EQ(file.patterns[2].families[0].dashes, (QList<double>{0, -1.5}));
    ASSERT_EQ(file.patterns[3].families.size(), 3);
    // The WIESE line has 2 + 2 + 2 + 6 + 2 + 2 dash values.
    EXPECT_EQ(file.patterns[3].families[0].dashes.size(), 16);
    EXPECT_EQ(file.patterns[4].families.size(), 1); // the two damaged lines are left out
    ASSERT_EQ(file.problems.size(), 2);
    EXPECT_TRUE(file.problems[0].startsWith("Zeile 19:"));
    EXPECT_TRUE(file.problems[1].startsWith("Zeile 20:"));
    EXPECT_EQ(file.patterns[5].name, "OHNEKOMMA");
    EXPECT_TRUE(file.patterns[5].description.isEmpty());
}

TEST(HatchPatternFile, ReadsWindows1252FromDiskAndNothingFromAMissingFile)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("muster.pat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The literal is split so that the \xe4 escape does not swallow the hex digits that follow.
    // These raw single bytes are not valid UTF-8, and the expected description shows that they are
    // read as Windows-1252.
    file.write("*GRUEN,Gr\xfcnfl\xe4" "che\n45,0,0,0,2\n");
    file.close();
    const std::optional<HatchPatternFile> read = readHatchPatternFile(file.fileName());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->patterns.first().description, "Grünfläche");
    // A missing file gives an empty optional rather than an empty list of patterns.
    EXPECT_FALSE(readHatchPatternFile(dir.filePath("fehlt.pat")));
}

int inkedPixels(const QImage &image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixelColor(x, y) != QColor(Qt::white);
    return inked;
}

QImage paint(const HatchPattern &pattern, double angle, double scale)
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // The last argument, 2.0, makes one pattern unit two pixels, which is what the numbers in the
    // line-position test rely on.
    paintHatchPattern(painter, image.rect(), pattern, angle, scale, 2.0);
    return image;
}

TEST(HatchPatternPainting, EveryPatternPaintsSomethingAtAngleAndScale)
{
    const HatchPatternFile file = parseHatchPatterns(QString::fromUtf8(patternFile));
    for (const HatchPattern &pattern : file.patterns) {
        const QImage plain = paint(pattern, 0, 1);
        EXPECT_GT(inkedPixels(plain), 30) << pattern.name.toStdString();
        // Rotating by 30 degrees must change the picture, and doubling the scale must change the
        // amount of ink.
        EXPECT_NE(paint(pattern, 30, 1), plain) << pattern.name.toStdString();
        EXPECT_NE(inkedPixels(paint(pattern, 0, 2)), inkedPixels(plain)) << pattern.name.toStdString();
    }
}

TEST(HatchPatternPainting, HorizontalLinesLieWhereTheFamilyPutsThem)
{
    HatchPattern lines;
    lines.families.append({0, 0, 0, 0, 10, {}}); // every 10 units = 20 pixels, through the centre
    const QImage image = paint(lines, 0, 1);
    EXPECT_EQ(image.pixelColor(60, 45), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(60, 25), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(60, 35), QColor(Qt::white));
}

TEST(HatchPatternPainting, ATinyScaleStaysBounded)
{
    HatchPattern dense;
    dense.families.append({0, 0, 0, 0, 0.001, {0.0001, -0.0001}});
    // At scale 0.001 the spacing shrinks far below one pixel, yet painting must still finish and
    // leave ink.
    EXPECT_GT(inkedPixels(paint(dense, 0, 0.001)), 0);
    // Zero spacing between lines is accepted too and still draws.
    dense.families.first().deltaY = 0;
    EXPECT_GT(inkedPixels(paint(dense, 10, 1)), 0);
}

} // namespace
