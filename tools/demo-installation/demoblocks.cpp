/*
 * Writes a fixed set of demo block drawings into a folder, each a drawing file whose preview
 * picture is painted by one symbol function. The symbol functions paint onto a white 160x120 sheet
 * through the painter they are given, using the shared colours and centre; drawingOf wraps that
 * painting in an antialiased image and hands it to dwgFileWithPreview. addDemoBlocks leaves files
 * that already exist untouched and stops at the first write that fails.
 */
#include "demoblocks.h"

#include "demofiles.h"

#include "platform/dwgpreviewwriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// Previews are drawn on a sheet of this size, the symbol centred in it.
const QSize sheet(160, 120);
// Centre of the sheet; most symbols are drawn as offsets from it.
const QPointF centre(80, 60);

const QColor ink(30, 30, 30);
const QColor green(40, 130, 60);

void tree(QPainter &p, bool cross)
{
    p.setPen(QPen(green, 3));
    p.drawEllipse(centre, 38, 38);
    if (cross) {
        // 27 is about 38 divided by the square root of 2, so the ends of the cross lie on the
        // circle.
        p.drawLine(centre + QPointF(-27, -27), centre + QPointF(27, 27));
        p.drawLine(centre + QPointF(-27, 27), centre + QPointF(27, -27));
    }
    // The brush is set only after the outer circle, so just the small centre dot is filled.
    p.setBrush(green);
    p.drawEllipse(centre, 4, 4);
}

void leafyTree(QPainter &p)
{
    p.setPen(QPen(green, 3));
    for (int i = 0; i < 8; ++i) {
        // Eight circles at 45-degree steps, 28 from the centre; with radius 14 their outer edge
        // lies 42 out.
        const double angle = i * std::numbers::pi / 4;
        p.drawEllipse(centre + QPointF(28 * std::cos(angle), 28 * std::sin(angle)), 14, 14);
    }
    p.drawEllipse(centre, 3, 3);
}

void conifer(QPainter &p)
{
    p.setPen(QPen(green, 3));
    for (int i = 0; i < 12; ++i) {
        const double angle = i * std::numbers::pi / 6;
        // Twelve rays at 30-degree steps, alternating long (42) and short (22).
        const double radius = i % 2 == 0 ? 42 : 22;
        p.drawLine(centre, centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
}

void shrub(QPainter &p)
{
    p.setPen(QPen(green, 3));
    // Four overlapping circles around the centre form the shrub's outline.
    for (const QPointF offset : {QPointF(-22, 8), QPointF(0, -14), QPointF(22, 8), QPointF(0, 22)})
        p.drawEllipse(centre + offset, 16, 16);
}

// A tree in elevation: trunk and crown.
void treeInElevation(QPainter &p)
{
    // Fixed coordinates rather than the centre: the trunk runs from 110 up to 70, and the crown,
    // centred at 45 with half-height 36, reaches down to 81 and covers the trunk's top.
    p.setPen(QPen(QColor(110, 70, 30), 8));
    p.drawLine(QPointF(80, 110), QPointF(80, 70));
    p.setPen(QPen(green, 3));
    p.setBrush(QColor(120, 190, 110));
    p.drawEllipse(QPointF(80, 45), 40, 36);
}

void northArrow(QPainter &p)
{
    QPainterPath arrow;
    // The tip is at the top; the left half is filled below, so one side of the arrow reads dark.
    arrow.moveTo(80, 8);
    arrow.lineTo(105, 100);
    arrow.lineTo(80, 82);
    arrow.lineTo(55, 100);
    arrow.closeSubpath();
    p.setPen(QPen(ink, 3));
    p.drawPath(arrow);
    QPainterPath half;
    half.moveTo(80, 8);
    half.lineTo(80, 82);
    half.lineTo(55, 100);
    half.closeSubpath();
    p.fillPath(half, ink);
    p.setFont(QFont(QStringLiteral("Sans"), 20, QFont::Bold));
    // The N sits in the upper right, beside the tip.
    p.drawText(QRectF(108, 4, 40, 36), Qt::AlignCenter, QStringLiteral("N"));
}

void signBox(QPainter &p, const QColor &fill, const QColor &letterColour, const QString &letter)
{
    // A 70-square centred on the sheet: 45+35=80 and 25+35=60.
    const QRectF box(45, 25, 70, 70);
    p.setPen(QPen(ink, 3));
    p.setBrush(fill);
    p.drawRect(box);
    // A pen of the letter's colour, so the letter keeps the box's fill colour free.
    p.setPen(letterColour);
    p.setFont(QFont(QStringLiteral("Sans"), 34, QFont::Bold));
    p.drawText(box, Qt::AlignCenter, letter);
}

// A parking space seen from above: its outline and a car.
void parkingSpace(QPainter &p)
{
    p.setPen(QPen(ink, 3));
    // Three sides only; the top of the space stays open.
    p.drawLine(QPointF(40, 10), QPointF(40, 110));
    p.drawLine(QPointF(120, 10), QPointF(120, 110));
    p.drawLine(QPointF(40, 110), QPointF(120, 110));
    p.setBrush(QColor(180, 180, 190));
    // The car body, then its windscreen.
    p.drawRoundedRect(QRectF(55, 22, 50, 80), 10, 10);
    p.drawRect(QRectF(62, 40, 36, 16));
}

void lamp(QPainter &p)
{
    p.setPen(QPen(ink, 3));
    p.setBrush(QColor(250, 220, 80));
    p.drawEllipse(centre, 16, 16);
    for (int i = 0; i < 8; ++i) {
        const double angle = i * std::numbers::pi / 4;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // Rays run from 24 to 40, clear of the disc of radius 16.
        p.drawLine(centre + 24 * direction, centre + 40 * direction);
    }
}

void bench(QPainter &p)
{
    p.setPen(QPen(ink, 3));
    p.setBrush(QColor(160, 110, 60));
    // The seat, and below it the backrest.
    p.drawRect(QRectF(25, 45, 110, 18));
    p.drawRect(QRectF(25, 70, 110, 8));
}

void legend(QPainter &p)
{
    p.setPen(QPen(ink, 2));
    p.drawRect(QRectF(6, 6, 148, 108));
    p.setFont(QFont(QStringLiteral("Sans"), 11, QFont::Bold));
    p.drawText(QRectF(12, 8, 136, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Legende"));
    const QColor swatches[] = {QColor(230, 120, 110), QColor(140, 200, 120), QColor(150, 150, 150)};
    p.setFont(QFont(QStringLiteral("Sans"), 8));
    const char *const entries[] = {"Wohngebiet", "Grünfläche", "Verkehrsfläche"};
    // Swatches and entries share the row index; the rows start at y 34, 60 and 86.
    for (int row = 0; row < 3; ++row) {
        const double y = 34 + row * 26;
        p.setBrush(swatches[row]);
        p.drawRect(QRectF(14, y, 28, 16));
        // fromUtf8 because an entry holds a non-ASCII letter.
        p.drawText(QRectF(50, y, 100, 16), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(entries[row]));
    }
}

// The name the drawing file is written under, and the function that paints its preview.
struct Block
{
    const char *file;
    std::function<void(QPainter &)> draw;
};

QByteArray drawingOf(const Block &block)
{
    QImage preview(sheet, QImage::Format_RGB32);
    preview.fill(Qt::white);
    QPainter painter(&preview);
    painter.setRenderHint(QPainter::Antialiasing);
    block.draw(painter);
    // The painter must finish before the image is encoded.
    painter.end();
    return platform::dwgFileWithPreview(preview, QByteArrayLiteral("Block der Demo-Installation\n"));
}

} // namespace

// Returns false at the first write that fails; files written before it stay.
bool addDemoBlocks(const QString &folder)
{
    // Two pages of the chooser; names in several spellings as planners' folders hold them.
    const Block blocks[] = {
        {"BAUM_NEU.DWG", [](QPainter &p) { tree(p, true); }},
        {"BAUM_ERH.DWG", [](QPainter &p) { tree(p, false); }},
        {"LAUBBAUM.DWG", leafyTree},
        {"NADELBAUM.DWG", conifer},
        {"STRAUCH.DWG", shrub},
        {"Baum1.dwg", treeInElevation},
        {"NORDPFEIL.DWG", northArrow},
        {"STELLPLATZ.DWG", parkingSpace},
        {"Parkplatz.DWG", [](QPainter &p) { signBox(p, QColor(30, 80, 180), Qt::white, QStringLiteral("P")); }},
        {"BUSHALT.DWG", [](QPainter &p) { signBox(p, QColor(240, 200, 40), green, QStringLiteral("H")); }},
        {"LEUCHTE.DWG", lamp},
        {"BANK.DWG", bench},
        {"LEGENDE.DWG", legend},
    };
    const QDir dir(folder);
    for (const Block &block : blocks) {
        // fromLatin1 suffices because all the file names are ASCII.
        const QString path = dir.filePath(QString::fromLatin1(block.file));
        // Files already present are kept as they are, so running this again rewrites nothing.
        if (!QFile::exists(path) && !writeWhenMissing(path, drawingOf(block)))
            return false;
    }
    return true;
}
