/*
 * Positions and sizes form controls given in dialog units, converting each with
 * ui::dialogUnitsToPixels for the control's own font. Labels that do not wrap and all buttons are
 * widened to their text where the converted size would cut it. Helpers measure button texts,
 * restrict number edits with a regular-expression validator, and shift a column of edits right of
 * the widest label.
 */
#include "catalog/pages/pageform.h"

#include "ui/dialogunits.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace catalog::pages {

int textWidth(const QAbstractButton &button)
{
    QString text = button.text();
    // Every "&" is dropped before measuring, so "&Ok" is measured as "Ok".
    text.remove(u'&');
    return button.fontMetrics().horizontalAdvance(text);
}

int neededButtonWidth(const QPushButton &button)
{
    const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
    // Qt puts 4 pixels between an icon and a text.
    const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + (button.text().isEmpty() ? 0 : 4);
    // The margin is counted once on each side.
    return textWidth(button) + icon + 2 * margin;
}

void placeControl(QWidget *control, int x, int y, int width, int height)
{
    const QFont font = control->font();
    const QSize origin = ui::dialogUnitsToPixels(font, {x, y});
    QSize size = ui::dialogUnitsToPixels(font, {width, height});
    const auto *label = qobject_cast<QLabel *>(control);
    // Only labels that do not wrap grow to their size hint, in both directions.
    if (label && !label->wordWrap())
        size = size.expandedTo(control->sizeHint());
    // A push button grows in width only; check and radio boxes take their size hint in both
    // directions.
    if (const auto *button = qobject_cast<QPushButton *>(control))
        size.setWidth(std::max(size.width(), neededButtonWidth(*button)));
    else if (qobject_cast<QAbstractButton *>(control))
        size = size.expandedTo(control->sizeHint());
    control->setGeometry(origin.width(), origin.height(), size.width(), size.height());
}

void numberPicture(QLineEdit *edit, int digits, int decimals)
{
    // Digits 3 and decimals 2 give \d{0,3}(\.\d{0,2})?, which accepts "123.45", "12." and the
    // empty text; the validator matches the whole text.
    const QRegularExpression picture(QStringLiteral(R"(\d{0,%1}(\.\d{0,%2})?)").arg(digits).arg(decimals));
    edit->setValidator(new QRegularExpressionValidator(picture, edit));
}

void keepRightOf(const QList<QWidget *> &labels, const QList<QWidget *> &controls)
{
    const int gap = 4;
    int left = 0;
    for (const QWidget *label : labels)
        left = std::max(left, label->geometry().right() + 1 + gap);
    for (QWidget *control : controls) {
        // Controls are only moved right, never left.
        if (control->x() < left)
            control->move(left, control->y());
    }
}

} // namespace catalog::pages
