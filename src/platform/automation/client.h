#pragma once

#include "platform/automation/object.h"

#include <QDBusConnection>

#include <memory>

namespace platform::automation {

// The calling side. Both functions give the root object served under the ProgID's bus name
// (see busNameForProgId); calls on it and on the objects it returns go to the process that
// owned the name when it was looked up, never silently to a successor. A call waits as long
// as the member runs (a member showing a message box blocks its caller until it is closed)
// and does not process events meanwhile. Object values in results are references into that
// process; the last copy of such a value releases the reference there.
//
// Errors: AutomationError of kind NotRunning, CannotStart, ServerGone, Transport, or the kind
// the server answered with (UnknownMember, BadArgumentCount, Busy, MemberFailed, ...).
// An object value passed as an argument must come from the same server.

// The running object of the ProgID; NotRunning when no process serves it.
std::shared_ptr<Object> getActiveObject(const QString &progId,
                                        const QDBusConnection &connection = QDBusConnection::sessionBus());

// The running object, else the object of a server that the bus starts for the ProgID from its
// service activation file (see servicefile.h); CannotStart when there is none or it fails.
std::shared_ptr<Object> getOrStartObject(const QString &progId,
                                         const QDBusConnection &connection = QDBusConnection::sessionBus());

} // namespace platform::automation
