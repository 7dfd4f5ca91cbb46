#pragma once

#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"

#include <QObject>
#include <QPointer>

namespace core {

// The error a client gets for a member of a window that has been closed.
platform::automation::AutomationError closedWindowError();

// The face that automation clients hold of one of the program's windows. It guards the window
// instead of owning it: once the window is destroyed, every member answers an automation
// error, so a client never reaches a closed window.
class WindowFace : public platform::automation::Dispatch
{
public:
    explicit WindowFace(QObject *window) : m_window(window) {}

    // The window, or nullptr once it is gone.
    QObject *window() const { return m_window.data(); }
    bool isAlive() const { return !m_window.isNull(); }

protected:
    // The window for a member to work on; throws AutomationError (MemberFailed) once it is gone.
    QObject &target() const;

private:
    QPointer<QObject> m_window;
};

} // namespace core
