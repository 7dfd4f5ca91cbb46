#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QRectF;

namespace platform {

// One line family of a hatch pattern: parallel lines at `angle` degrees through the origin,
// each next line shifted by deltaX along the lines and deltaY across them; the dash list
// (empty: solid) alternates drawn lengths (positive), gaps (negative) and dots (0).
struct HatchLineFamily
{
    double angle = 0;
    double originX = 0;
    double originY = 0;
    double deltaX = 0;
    double deltaY = 0;
    QList<double> dashes;
};

struct HatchPattern
{
    QString name;        // trimmed, as written after the "*"
    QString description; // trimmed; empty when the header has none
    QList<HatchLineFamily> families;
};

// The patterns of a pattern file (.PAT) in file order. A header line begins with "*" and
// holds the name, a comma and the description (a header without comma is all name); the
// lines after it, up to the next header, are its line families: angle, x and y of the
// origin, the two offsets, then the dash lengths, separated by commas. Text after ";" is a
// comment; blank lines are skipped. A line that is no line family is left out and named in
// `problems` with its line number; lines before the first header belong to no pattern.
struct HatchPatternFile
{
    QList<HatchPattern> patterns;
    QStringList problems;
};
HatchPatternFile parseHatchPatterns(const QString &text);

// Reads and parses a pattern file (Windows-1252), opened for reading only; nothing when it
// cannot be read.
std::optional<HatchPatternFile> readHatchPatternFile(const QString &path);

// Paints the pattern into the area, clipped to it: the whole pattern turned by `angle`
// degrees and enlarged by `scale`, one pattern unit being `pixelsPerUnit` pixels, with the
// painter's pen. Every family draws at most a fixed number of lines and dashes per line (the
// densest ones in the middle), so a tiny scale cannot stall the window.
void paintHatchPattern(QPainter &painter, const QRectF &area, const HatchPattern &pattern, double angle, double scale,
                       double pixelsPerUnit);

} // namespace platform
