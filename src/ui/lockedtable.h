#pragma once

#include "platform/messageservice.h"

#include <QString>

#include <functional>

class QObject;

namespace maker {
class MYSERVER;
}

namespace ui {

// Tells the planner that another program holds a lock of a table a window is reading or
// writing (`reason`: the table server's German status, which names the table), in a warning
// box captioned `caption` and owned by `owner`, with `buttons` (which hold "Wiederholen" and
// "Abbrechen"): his answer. Another copy's slow work (an index being built) is waited out by
// him, not by a window that stands still.
platform::MessageResult askAboutLockedTable(QObject *owner, const QString &caption, const QString &reason,
                                            platform::MessageButtons buttons);

// The box above with "Wiederholen" and "Abbrechen": true when he wants the step tried again.
bool retryLockedTable(QObject *owner, const QString &caption, const QString &reason);

// Runs `step`, a step on `table`, again for as long as it fails because another program holds
// a lock of the table and the planner answers the box above with "Wiederholen". True when it
// succeeded; false when it failed otherwise (the table's status says why) or he gave up.
bool retryWhileLocked(QObject *owner, const QString &caption, maker::MYSERVER &table, const std::function<bool()> &step);

} // namespace ui
