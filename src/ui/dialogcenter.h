#pragma once

class QDialog;

namespace ui {

// Places the dialog in the middle of the desktop without changing its size or its place
// in the stacking order; answers true.
bool CENTER(QDialog &dialog);

} // namespace ui
