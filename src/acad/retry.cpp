/*
 * Pieces of the retry rule on the shared globals().retry state. A RetryPoint stamps the clock,
 * ACADERROR decides after each caught error whether another try is allowed, and RetryLimitScope
 * lowers the limit for as long as it lives.
 */
#include "acad/retry.h"

#include "acad/acadglobals.h"

#include "platform/automation/error.h"

#include <algorithm>

namespace acad {

using platform::automation::AutomationError;

std::shared_ptr<platform::automation::Object> acadObject()
{
    if (!globals().goAcad)
        throw NoAcadObject();
    return globals().goAcad;
}

std::shared_ptr<platform::automation::Object> childObject(const std::shared_ptr<platform::automation::Object> &parent,
                                                          const char *property)
{
    const std::shared_ptr<platform::automation::Object> child = parent->get(QString::fromLatin1(property)).object();
    if (!child)
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("%1 gave no object").arg(QLatin1String(property)));
    return child;
}

RetryPoint::RetryPoint() : m_start(globals().retry.now())
{
}

bool RetryPoint::withinLimit() const
{
    // The limit is read at call time, so a scope opened after the point still applies to it.
    return globals().retry.now() - m_start <= globals().retry.limit;
}

RetryLimitScope::RetryLimitScope(std::chrono::milliseconds limit) : m_saved(globals().retry.limit)
{
    // Only ever lowers the limit: with 30 s saved, asking for 5 s gives 5 s.
    globals().retry.limit = std::min(m_saved, limit);
}

RetryLimitScope::~RetryLimitScope()
{
    // Puts back the saved value, so nested scopes unwind correctly only in reverse order.
    globals().retry.limit = m_saved;
}

bool ACADERROR(std::exception_ptr error, const RetryPoint &point)
{
    // No object, a server gone or not running is never retried; every other error, automation or
    // not, is retried while within the limit.
    try {
        std::rethrow_exception(error);
    } catch (const NoAcadObject &) {
        return false;
    } catch (const AutomationError &failure) {
        if (failure.kind() == AutomationError::Kind::ServerGone
            || failure.kind() == AutomationError::Kind::NotRunning)
            return false;
    } catch (...) {
    }
    return point.withinLimit();
}

} // namespace acad
