#pragma once

#include "ui/filedialog.h"

#include <QString>

class QWidget;

namespace ui {

// Whether the control is enabled.
bool ISENABLED(const QWidget &control);

// Paints what is pending of the window now, without waiting for the event loop; answers it.
QWidget &FORCEPAINT(QWidget &window);

// Asks for a drawing to open ("AutoCAD-Zeichnungen", *.DWG); the chosen file, or empty when
// the user cancelled.
QString GETDWGFILENAME(QWidget *owner, const FileDialog &dialog = showFileDialog);

} // namespace ui
