#pragma once

class QObject;

namespace core {

// Destroys a window now, on behalf of a request or of another window. What the window has
// open over it (a dialog, a print preview, a message box, at any depth, however its opener
// made it) is closed first and let go of: the opener's wait ends as cancelled, and the opener's
// own scope destroys it afterwards, so no dialog is destroyed twice and none stays open over a
// window that is gone. An opener must not touch the window after its wait without a guard
// (QPointer). Nothing for nullptr.
void destroyWindow(QObject *window);

} // namespace core
