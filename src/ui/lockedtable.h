#pragma once

#include <QString>

class QObject;

namespace ui {

// Tells the planner that another program holds a lock of a table a window is reading or
// writing (`reason`: the table server's German status, which names the table), in a warning
// box captioned `caption` and owned by `owner`, with "Wiederholen" and "Abbrechen". True when
// he wants the step tried again: another copy's slow work (an index being built) is waited
// out by him, not by a window that stands still.
bool retryLockedTable(QObject *owner, const QString &caption, const QString &reason);

} // namespace ui
