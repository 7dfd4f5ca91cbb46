#pragma once

#include <QRect>
#include <QSize>

class QFont;
class QWidget;

namespace ui {

// Forms are laid out in dialog units, which scale with the dialog's font: a horizontal
// unit is a quarter of the font's average character width, a vertical unit an eighth of
// its height. The average width is taken over the 52 Latin letters, rounded, as the
// windowing system that defined these units does.
QSize dialogBaseUnits(const QFont &font);
QSize dialogUnitsToPixels(const QFont &font, QSize dialogUnits);

// Places a control of a form that lays out its controls itself: position and size in
// dialog units of the control's font.
void placeInDialogUnits(QWidget &control, int x, int y, int width, int height);

// Resizes the window to a form size given in dialog units, in the window's own font.
void resizeToDialogUnits(QWidget &window, QSize dialogUnits);
// Places a control of a form at its position and size given in dialog units (x, y, width,
// height), in the control's own font.
void placeInDialogUnits(QWidget &control, QRect dialogUnits);

} // namespace ui
