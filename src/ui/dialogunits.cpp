/*
 * Converts dialog units to pixels for a given font and sizes or places widgets with them; each
 * conversion measures the font anew, so a widget's current font decides its geometry.
 */
#include "ui/dialogunits.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

namespace ui {

QSize dialogBaseUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    // The width of all 52 letters divided by 26 is twice the average width, and (x + 1) / 2 halves
    // it rounding up: 364 pixels gives 364 / 26 = 14, then (14 + 1) / 2 = 7.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QSize dialogUnitsToPixels(const QFont &font, QSize dialogUnits)
{
    const QSize base = dialogBaseUnits(font);
    // Integer division truncates: 10 horizontal units at a base width of 7 give 70 / 4 = 17
    // pixels.
    return {dialogUnits.width() * base.width() / 4, dialogUnits.height() * base.height() / 8};
}

void placeInDialogUnits(QWidget &control, int x, int y, int width, int height)
{
    // The origin goes through the same conversion, carried in a QSize because both axes scale
    // alike.
    const QSize origin = dialogUnitsToPixels(control.font(), QSize(x, y));
    control.setGeometry(QRect(QPoint(origin.width(), origin.height()),
                              dialogUnitsToPixels(control.font(), QSize(width, height))));
}

void resizeToDialogUnits(QWidget &window, QSize dialogUnits)
{
    window.resize(dialogUnitsToPixels(window.font(), dialogUnits));
}

void placeInDialogUnits(QWidget &control, QRect dialogUnits)
{
    const QSize origin = dialogUnitsToPixels(control.font(), {dialogUnits.x(), dialogUnits.y()});
    const QSize size = dialogUnitsToPixels(control.font(), dialogUnits.size());
    control.setGeometry(origin.width(), origin.height(), size.width(), size.height());
}

} // namespace ui
