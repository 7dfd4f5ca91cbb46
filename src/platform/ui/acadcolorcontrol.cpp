/*
 * Draws the colour index palette and moves the selection with the mouse or the arrow keys.
 * entryRect is the only source of geometry: painting, hit testing in indexAt and keyboard moves in
 * neighbour all derive from it. It returns an empty rectangle for any index that offers() rejects.
 * Sizes scale with the font through cell(). Only select() raises selChanged, so SetSelColorIndex
 * changes the selection silently.
 */
#include "platform/ui/acadcolorcontrol.h"

#include "platform/acadcolors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <cstdlib>
#include <tuple>

namespace platform {

namespace {

constexpr int hueColumns = 24;
constexpr int shadeRows = 10;
constexpr int gap = 6;

// Grid position (column, row) of a hue shade 10..249: full shades (even) in rows 0 to 4,
// pale ones (odd) in rows 5 to 9, darker further down.
QPoint shadePosition(int index)
{
    // Index 25 has hue 1 and shade 5, which gives column 1 and row 5 + 2 = 7; index 10 sits at (0,
    // 0) and index 11 at (0, 5).
    const int hue = (index - 10) / 10;
    const int shade = (index - 10) % 10;
    return {hue, (shade % 2) * 5 + shade / 2};
}

} // namespace

AcadColorControl::AcadColorControl(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

int AcadColorControl::cell() const
{
    // Three quarters of the font height, and at least 8 pixels.
    return qMax(8, fontMetrics().height() * 3 / 4);
}

void AcadColorControl::AddColorIndex(int index)
{
    m_added.insert(index);
    update();
}

void AcadColorControl::SetSelColorIndex(int index)
{
    m_selected = index;
    update();
}

void AcadColorControl::SetAllowMetaColor(bool allow)
{
    m_allowMeta = allow;
    update();
}

bool AcadColorControl::offers(int index) const
{
    // Colours 1 to 255 are always offered, so AddColorIndex only matters for the two meta colours.
    if (index >= 1 && index <= 255)
        return true;
    if (index == kColorByLayer || index == kColorByBlock)
        return m_allowMeta || m_added.contains(index);
    return false;
}

QRect AcadColorControl::entryRect(int index) const
{
    if (!offers(index))
        return {};
    const int c = cell();
    const int paletteBottom = shadeRows * c;
    if (index >= 10 && index <= 249) {
        const QPoint at = shadePosition(index);
        return {at.x() * c, at.y() * c, c, c};
    }
    const int rowY = paletteBottom + gap;
    if (index >= 1 && index <= 9)
        return {(index - 1) * c, rowY, c, c};
    // Greys are right-aligned in the last six columns: 250 lands in column 18.
    if (index >= 250 && index <= 255)
        return {(hueColumns - 6 + index - 250) * c, rowY, c, c};
    const int buttonY = rowY + c + gap;
    // The two buttons share the palette width with one gap between them; ByBlock's button is
    // right-aligned.
    const int buttonWidth = hueColumns * c / 2 - gap / 2;
    if (index == kColorByLayer)
        return {0, buttonY, buttonWidth, c + 6};
    return {hueColumns * c - buttonWidth, buttonY, buttonWidth, c + 6};
}

int AcadColorControl::indexAt(const QPoint &point) const
{
    // Entries not offered have empty rectangles and never contain the point; the first match in
    // index order wins.
    for (int index = 0; index <= kColorByLayer; ++index) {
        if (entryRect(index).contains(point))
            return index;
    }
    return -1;
}

int AcadColorControl::neighbour(int index, Qt::Key arrow) const
{
    const QRect from = entryRect(index);
    if (from.isEmpty()) // an index not offered: the keys start from colour 7
        return 7;
    const bool horizontal = arrow == Qt::Key_Left || arrow == Qt::Key_Right;
    // An entry in line (in the same row for left and right, the same column for up and
    // down) comes before any other; then the nearest straight on, then the least sideways.
    int best = index;
    // The starting rank is never compared, because best == index makes the first candidate win
    // outright.
    std::tuple<bool, int, int> bestRank{true, 0, 0};
    for (int candidate = 0; candidate <= kColorByLayer; ++candidate) {
        const QRect to = entryRect(candidate);
        if (candidate == index || to.isEmpty())
            continue;
        const QPoint step = to.center() - from.center();
        const int along = arrow == Qt::Key_Left ? -step.x() : arrow == Qt::Key_Right ? step.x()
                        : arrow == Qt::Key_Up   ? -step.y() : step.y();
        // Drops candidates that are level with the current entry or behind it in the arrow's
        // direction.
        if (along <= 0)
            continue;
        const bool inLine = horizontal ? to.top() <= from.bottom() && from.top() <= to.bottom()
                                       : to.left() <= from.right() && from.left() <= to.right();
        // Tuples compare member by member and false sorts first, so an entry in line beats any
        // closer one off the line. For example, Right from 10 picks 20, one cell over in the same
        // row.
        const std::tuple<bool, int, int> rank{!inLine, along, std::abs(horizontal ? step.y() : step.x())};
        if (best == index || rank < bestRank) {
            best = candidate;
            bestRank = rank;
        }
    }
    return best;
}

QSize AcadColorControl::sizeHint() const
{
    const int c = cell();
    // Adds the palette, a gap, the row of standard colours and greys, a gap, the buttons' height
    // of c + 6, and one pixel; the buttons' space is reserved even when they are hidden.
    return {hueColumns * c + 1, shadeRows * c + gap + c + gap + c + 7};
}

void AcadColorControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    for (int index = 1; index <= 255; ++index) {
        const QRect r = entryRect(index);
        painter.fillRect(r, QColor::fromRgb(acadColorRgb(index)));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    for (const auto &[index, text] : {std::pair{kColorByLayer, QStringLiteral("VonLayer")}, std::pair{kColorByBlock, QStringLiteral("VonBlock")}}) {
        const QRect r = entryRect(index);
        if (r.isEmpty())
            continue;
        painter.fillRect(r, palette().color(QPalette::Button));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.drawText(r, Qt::AlignCenter, text);
    }
    // The selection frame is drawn on a meta colour's button too, when that button is shown.
    const QRect chosen = entryRect(m_selected);
    if (!chosen.isEmpty()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(chosen.adjusted(1, 1, -1, -1));
    }
    if (hasFocus() && !chosen.isEmpty()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = chosen.adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    // A translucent white wash marks the control as disabled.
    if (!isEnabled())
        painter.fillRect(rect(), QColor(255, 255, 255, 96));
}

void AcadColorControl::select(int index)
{
    m_selected = index;
    update();
    // Emits even when the index equals the current selection, as happens on a repeated click.
    emit selChanged();
}

void AcadColorControl::mousePressEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        select(index);
}

void AcadColorControl::keyPressEvent(QKeyEvent *event)
{
    const auto key = Qt::Key(event->key());
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) {
        // Other keys go to QWidget, which leaves them to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    // If m_selected is not offered, neighbour returns 7, so the first arrow key jumps to colour 7.
    const int next = neighbour(m_selected, key);
    if (next != m_selected)
        select(next);
}

} // namespace platform
