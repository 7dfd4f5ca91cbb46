#pragma once

#include <QList>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QWidget;

namespace catalog::pages {

int textWidth(const QAbstractButton &button); // without the mnemonic "&"
// The width a push button needs: its text, its icon and the style's margin on each side.
int neededButtonWidth(const QPushButton &button);

// Places a control of a form at its position and size in dialog units of its font. A
// control showing a text (label, button, check or radio box) is widened to its text where
// the size in dialog units would cut it, so no caption is cut in another font.
void placeControl(QWidget *control, int x, int y, int width, int height);

// Moves the controls of a column of edits right of its labels where a label, widened to its
// text by placeControl, would otherwise run under them.
void keepRightOf(const QList<QWidget *> &labels, const QList<QWidget *> &controls);

// Gives a number edit the picture of `digits` nines, a point and `decimals` nines ("9.99",
// "999.99"): only such a number, or the beginning of one, can be typed or pasted.
void numberPicture(QLineEdit *edit, int digits, int decimals);

// Makes a control of the form with its control name and caption and places it.
template <class Control>
Control *makeControl(QWidget *form, const char *name, const QString &caption, int x, int y, int width, int height)
{
    auto *control = new Control(form);
    control->setObjectName(QString::fromLatin1(name));
    if constexpr (requires { control->setText(caption); })
        control->setText(caption);
    placeControl(control, x, y, width, height);
    return control;
}

} // namespace catalog::pages
