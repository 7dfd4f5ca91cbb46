#include "ui/windowutilities.h"

#include <QWidget>

namespace ui {

bool ISENABLED(const QWidget &control)
{
    return control.isEnabled();
}

QWidget &FORCEPAINT(QWidget &window)
{
    window.repaint();
    return window;
}

QString GETDWGFILENAME(QWidget *owner, const FileDialog &dialog)
{
    FileDialogRequest request;
    request.save = false;
    // Drawing files keep the upper-case extension the CAD program gives them, or not.
    request.filters = {QStringLiteral("AutoCAD-Zeichnungen (*.DWG *.dwg)")};
    return dialog(owner, request).file;
}

} // namespace ui
