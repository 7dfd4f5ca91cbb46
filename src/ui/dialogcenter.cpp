/*
 * Centers a dialog on the desktop through the maker's window support and always answers true.
 */
#include "ui/dialogcenter.h"

#include "maker/ui/windowsupport.h"

#include <QDialog>

namespace ui {

bool CENTER(QDialog &dialog)
{
    maker::centerOnDesktop(dialog);
    return true;
}

} // namespace ui
