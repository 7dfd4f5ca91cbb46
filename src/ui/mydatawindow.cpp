#include "ui/mydatawindow.h"

#include <QWidget>

namespace ui {

MYDATAWINDOW::MYDATAWINDOW(QWidget *owner) : maker::MYDATAWINDOW(owner) {}

void MYDATAWINDOW::ENABLECONTROLS()
{
    for (QWidget *control : childControls()) {
        if (!control->isEnabled())
            control->setEnabled(true);
    }
}

void MYDATAWINDOW::DISABLECONTROLS()
{
    for (QWidget *control : childControls()) {
        if (control->isEnabled())
            control->setEnabled(false);
    }
}

bool MYDATAWINDOW::ALLCONTROLSDISABLED() const
{
    for (const QWidget *control : childControls()) {
        if (control->isEnabled())
            return false;
    }
    return true;
}

} // namespace ui
