/*
 * Gives every face member one guarded access: target throws the closed-window error instead of
 * returning a dangling reference.
 */
#include "core/windowface.h"


namespace core {

platform::automation::AutomationError closedWindowError()
{
    return {platform::automation::AutomationError::Kind::MemberFailed, QStringLiteral("Das Fenster wurde geschlossen.")};
}

QObject &WindowFace::target() const
{
    if (m_window.isNull())
        throw closedWindowError();
    return *m_window;
}

} // namespace core
