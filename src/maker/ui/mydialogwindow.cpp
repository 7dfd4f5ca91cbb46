/*
 * Implements the dialog base over QDialog. SHOW runs exec() for a modal dialog or show() for a
 * modeless one, and ENDDIALOG and DESTROY end it through done(). Anchored controls are placed
 * again on every resize, starting from the geometry they had at the form size.
 */
#include "maker/ui/mydialogwindow.h"

#include "maker/ui/windowsupport.h"

#include <QResizeEvent>

namespace maker {

MYDIALOGWINDOW::MYDIALOGWINDOW(QWidget *owner, bool modal) : QDialog(owner), m_modal(modal)
{
    setModal(modal);
}

int MYDIALOGWINDOW::SHOW()
{
    // Clears an earlier run's result, so a modeless dialog's RESULT() reads 0 until it ends.
    setResult(0);
    if (m_modal)
        return exec();
    show();
    return 0;
}

bool MYDIALOGWINDOW::CENTER()
{
    centerOnDesktop(*this);
    return true;
}

void MYDIALOGWINDOW::ENDDIALOG(int result)
{
    done(result);
}

void MYDIALOGWINDOW::DESTROY()
{
    done(0);
}

void MYDIALOGWINDOW::SETDYNALIGNMENT(QWidget *control, DynAlignment alignment)
{
    // The first anchor fixes the form size and makes it the minimum, so dx and dy are never
    // negative.
    if (m_anchored.isEmpty()) {
        m_formSize = size();
        setMinimumSize(m_formSize);
    }
    m_anchored.append({control, control->geometry(), alignment});
}

void MYDIALOGWINDOW::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Example: a form of 400×300 resized to 500×350 gives dx=100 and dy=50. X_AND_Y then moves a
    // control from (300,250) to (400,300).
    const int dx = width() - m_formSize.width();
    const int dy = height() - m_formSize.height();
    for (const Anchored &anchored : std::as_const(m_anchored)) {
        if (!anchored.control)
            continue;
        QRect place = anchored.formGeometry;
        switch (anchored.alignment) {
        case DynAlignment::WIDTH_AND_HEIGHT:
            place.setSize(place.size() + QSize(dx, dy));
            break;
        case DynAlignment::X_AND_HEIGHT:
            place.translate(dx, 0);
            place.setHeight(place.height() + dy);
            break;
        case DynAlignment::X_AND_Y:
            place.translate(dx, dy);
            break;
        case DynAlignment::HEIGHT:
            place.setHeight(place.height() + dy);
            break;
        case DynAlignment::Y:
            place.translate(0, dy);
            break;
        }
        anchored.control->setGeometry(place);
    }
}

} // namespace maker
