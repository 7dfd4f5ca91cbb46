#include "core/windowface.h"

#include "platform/automation/error.h"

namespace core {

QObject &WindowFace::target() const
{
    if (m_window.isNull())
        throw platform::automation::AutomationError(platform::automation::AutomationError::Kind::MemberFailed,
                                                    QStringLiteral("the window has been closed"));
    return *m_window;
}

} // namespace core
