/*
 * Lays the caption out to the right of the indicator with word wrap. heightForWidth and paintEvent
 * both measure it through textArea, so the height a layout reserves matches the text that is
 * painted.
 */
#include "ui/wrappingcheckbox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace ui {

int WrappingCheckBox::heightForWidth(int width) const
{
    // A short caption still gets the indicator's full height.
    return std::max(indicatorSize().height(), textArea(width).height());
}

QSize WrappingCheckBox::sizeHint() const
{
    int widest = 0;
    // The hint is sized to the widest word, so at that width every word fits on a line of its own.
    for (const QString &word : text().split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    // With a 13-pixel indicator, 6 pixels of spacing and a widest word of 60 pixels, the width is
    // 80.
    const int width = textLeft() + widest + 1;
    return {width, heightForWidth(width)};
}

void WrappingCheckBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws only the indicator; the wrapped text is drawn separately below.
    option.text.clear();
    // The rectangle is limited to one line's height, so the indicator sits beside the caption's
    // first line instead of within the whole control's height.
    option.rect.setHeight(std::max(indicatorSize().height(), fontMetrics().height()));
    painter.drawControl(QStyle::CE_CheckBox, option);
    painter.drawItemText(textArea(width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, palette(), isEnabled(),
                         text(), QPalette::WindowText);
}

QSize WrappingCheckBox::indicatorSize() const
{
    return {style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
            style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this)};
}

int WrappingCheckBox::textLeft() const
{
    return indicatorSize().width() + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

QRect WrappingCheckBox::textArea(int width) const
{
    // A width of at least 1 keeps the rectangle valid when the control is narrower than textLeft;
    // the unbounded height lets boundingRect report the full wrapped height.
    const QRect available(textLeft(), 0, std::max(width - textLeft(), 1), QWIDGETSIZE_MAX);
    return fontMetrics().boundingRect(available, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
}

} // namespace ui
