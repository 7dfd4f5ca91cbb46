/*
 * Reads hatch pattern files (.PAT) into patterns of line families and paints a pattern into a
 * rectangle with a QPainter. parseHatchPatterns walks the text line by line, opening a new pattern
 * at each header and adding each parsed family line to the last one; readHatchPatternFile only
 * adds decoding of the file's bytes. paintHatchPattern turns each family into parallel lines,
 * solid or dashed, covering a circle around the area, with fixed caps on lines and dashes so
 * extreme values cannot make it draw without end.
 */
#include "platform/hatchpattern.h"

#include "platform/cp1252.h"

#include <QFile>
#include <QLineF>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Bounds of what one preview draws, whatever the pattern and scale.
constexpr int maxLinesPerFamily = 2000;
constexpr int maxSegmentsPerLine = 4000;

// A family line needs at least the five numbers angle, origin x, origin y and the two offsets;
// every field must be a finite number, otherwise the whole line is refused.
std::optional<HatchLineFamily> parseFamily(const QString &line)
{
    const QStringList parts = line.split(u',');
    if (parts.size() < 5)
        return std::nullopt;
    QList<double> numbers;
    for (const QString &part : parts) {
        bool ok = false;
        const double value = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        numbers.append(value);
    }
    HatchLineFamily family;
    family.angle = numbers.at(0);
    family.originX = numbers.at(1);
    family.originY = numbers.at(2);
    family.deltaX = numbers.at(3);
    family.deltaY = numbers.at(4);
    // Everything after the fifth number is the dash list; with exactly five numbers it stays
    // empty, which draws solid lines.
    family.dashes = numbers.mid(5);
    return family;
}

} // namespace

HatchPatternFile parseHatchPatterns(const QString &text)
{
    HatchPatternFile file;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // Headers are recognised before any comment is cut off, so a ";" in a description stays
        // part of it; a header indented by spaces is not seen as one.
        if (line.startsWith(u'*')) {
            HatchPattern pattern;
            const qsizetype comma = line.indexOf(u',');
            // The name runs from after "*" to the first comma: "*BRICK,Brick wall" gives comma 6
            // and name "BRICK"; with no comma the whole rest of the line is the name.
            pattern.name = line.mid(1, comma < 0 ? -1 : comma - 1).trimmed();
            if (comma >= 0)
                pattern.description = line.mid(comma + 1).trimmed();
            file.patterns.append(pattern);
            continue;
        }
        if (const qsizetype comment = line.indexOf(u';'); comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const std::optional<HatchLineFamily> family = parseFamily(line);
        // A valid family line before the first header is reported as well, since there is no
        // pattern to add it to; the reported number counts from 1.
        if (!family || file.patterns.isEmpty()) {
            file.problems.append(QStringLiteral("Zeile %1: %2").arg(i + 1).arg(line));
            continue;
        }
        file.patterns.last().families.append(*family);
    }
    return file;
}

std::optional<HatchPatternFile> readHatchPatternFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseHatchPatterns(fromWindows1252(file.readAll()));
}

void paintHatchPattern(QPainter &painter, const QRectF &area, const HatchPattern &pattern, double angle, double scale,
                       double pixelsPerUnit)
{
    // Pixels per pattern unit; zero, negative, NaN or infinite values draw nothing, as does an
    // empty area.
    const double unit = scale * pixelsPerUnit;
    if (!(unit > 0) || !std::isfinite(unit) || area.isEmpty())
        return;
    painter.save();
    painter.setClipRect(area);
    // Pattern coordinates run with y upwards from the area's centre.
    const QPointF centre = area.center();
    // Half the area's diagonal plus one pixel: every line crossing this circle around the centre
    // is drawn, so the clipped area is always covered, whatever the angle.
    const double radius = std::hypot(area.width(), area.height()) / 2 + 1;
    const auto toScreen = [&](double x, double y) { return QPointF(centre.x() + x, centre.y() - y); };
    const double turn = angle * std::numbers::pi / 180;

    for (const HatchLineFamily &family : pattern.families) {
        // Each family's own angle plus the whole pattern's turn, in radians; the line directions
        // below therefore already include the turn.
        const double a = family.angle * std::numbers::pi / 180 + turn;
        const double ux = std::cos(a), uy = std::sin(a);       // along the lines
        const double nx = -uy, ny = ux;                        // across them
        // The origin turns with the pattern; offsets are measured in the family's own frame.
        const double ox = (family.originX * std::cos(turn) - family.originY * std::sin(turn)) * unit;
        const double oy = (family.originX * std::sin(turn) + family.originY * std::cos(turn)) * unit;
        const double shift = family.deltaX * unit;
        const double spacing = family.deltaY * unit;

        // The lines k crossing the circle around the area: line k lies at the distance
        // (origin . n) + k * spacing from the centre, measured across the lines.
        const double originAcross = ox * nx + oy * ny;
        int first = 0, last = 0;
        if (spacing != 0) {
            const double k1 = (-radius - originAcross) / spacing, k2 = (radius - originAcross) / spacing;
            double low = std::floor(std::min(k1, k2)), high = std::ceil(std::max(k1, k2));
            // When more than maxLinesPerFamily lines would cross the circle, only a window of that
            // many around the middle of the range is kept.
            if (high - low > maxLinesPerFamily) {
                const double middle = std::round((low + high) / 2);
                low = middle - maxLinesPerFamily / 2;
                high = middle + maxLinesPerFamily / 2;
            }
            // Skips the family when the range cannot safely be converted to int, for example with
            // a spacing that is tiny compared to the origin's distance.
            if (!(std::abs(low) < 1e9 && std::abs(high) < 1e9))
                continue;
            first = int(low);
            last = int(high);
        }
        double period = 0;
        for (double dash : family.dashes)
            period += std::abs(dash);

        for (int k = first; k <= last; ++k) {
            // A point of line k and where the centre's foot lies on it.
            const double px = ox + k * (shift * ux + spacing * nx);
            const double py = oy + k * (shift * uy + spacing * ny);
            // The parameter along line k of the point nearest the area's centre; drawing from foot
            // - radius to foot + radius spans the whole circle.
            const double foot = -(px * ux + py * uy);
            const double from = foot - radius, to = foot + radius;
            // A dash period under half a pixel is drawn as a solid line instead of thousands of
            // invisible dashes.
            if (family.dashes.isEmpty() || !(period * unit > 0.5)) {
                painter.drawLine(QLineF(toScreen(px + from * ux, py + from * uy), toScreen(px + to * ux, py + to * uy)));
                continue;
            }
            const double length = period * unit;
            // Starting at a whole multiple of the period keeps the dashes of every line in step
            // with the point px, py, wherever the visible stretch begins.
            double t = std::floor(from / length) * length;
            int segments = 0;
            // The cap is checked only after each full pass through the dash list, so one line can
            // end a few dashes past maxSegmentsPerLine.
            while (t < to && segments < maxSegmentsPerLine) {
                for (double dash : family.dashes) {
                    const double d = std::abs(dash) * unit;
                    if (dash > 0)
                        painter.drawLine(QLineF(toScreen(px + t * ux, py + t * uy),
                                                toScreen(px + (t + d) * ux, py + (t + d) * uy)));
                    else if (dash == 0)
                        painter.drawPoint(toScreen(px + t * ux, py + t * uy));
                    t += d;
                    ++segments;
                }
            }
        }
    }
    // Restores the clip and any other painter state saved above, so the caller's painter is left
    // as it was.
    painter.restore();
}

} // namespace platform
