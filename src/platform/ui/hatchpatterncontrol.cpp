/*
 * Previews one hatch pattern taken from a pattern file. SetPattern splits the reference at its
 * last opening parenthesis, reads the file through readHatchPatternFile and keeps the first
 * pattern whose name matches ignoring case; paintEvent frames the control and passes the pattern,
 * angle, scale and unit size to paintHatchPattern.
 */
#include "platform/ui/hatchpatterncontrol.h"

#include <QPainter>

#include <cmath>

namespace platform {

namespace {

constexpr double pixelsPerMillimetre = 2.0;

} // namespace

HatchPatternControl::HatchPatternControl(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

void HatchPatternControl::SetPattern(const QString &reference)
{
    m_reference = reference;
    m_pattern.reset();
    update();
    // Example: "/a/b.pat(ZIEGEL)" has its last "(" at 8, giving the file "/a/b.pat" and mid(9, 6),
    // the name "ZIEGEL"; a reference that starts with "(" or does not end with ")" shows nothing.
    const qsizetype open = reference.lastIndexOf(u'(');
    if (open <= 0 || !reference.endsWith(u')'))
        return;
    const QString wanted = reference.mid(open + 1, reference.size() - open - 2).trimmed();
    const std::optional<HatchPatternFile> file = readHatchPatternFile(reference.left(open));
    if (!file)
        return;
    for (const HatchPattern &pattern : file->patterns) {
        if (pattern.name.compare(wanted, Qt::CaseInsensitive) == 0) {
            m_pattern = pattern;
            return;
        }
    }
}

void HatchPatternControl::SetMetric(bool metric)
{
    m_metric = metric;
    update();
}

void HatchPatternControl::setAngleAndScale(double angle, double scale)
{
    m_angle = std::isfinite(angle) ? angle : 0;
    // A NaN, infinite, zero or negative scale becomes 1, and a non-finite angle becomes 0.
    m_scale = std::isfinite(scale) && scale > 0 ? scale : 1;
    update();
}

void HatchPatternControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(isEnabled() ? Qt::black : Qt::gray, 0));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_pattern)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // A millimetre is 2 pixels; an inch is 2 × 25.4 = 50.8 pixels.
    const double pixelsPerUnit = m_metric ? pixelsPerMillimetre : pixelsPerMillimetre * 25.4;
    // Inset by one pixel so the pattern stays inside the frame just drawn.
    paintHatchPattern(painter, QRectF(rect()).adjusted(1, 1, -1, -1), *m_pattern, m_angle, m_scale, pixelsPerUnit);
}

} // namespace platform
