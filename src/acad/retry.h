#pragma once

#include "platform/automation/object.h"

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>

namespace acad {

// Raised by an operation that needs the AutoCAD object while there is none.
class NoAcadObject : public std::runtime_error
{
public:
    NoAcadObject() : std::runtime_error("no AutoCAD object") {}
};

// The AutoCAD object; throws NoAcadObject when it is empty.
std::shared_ptr<platform::automation::Object> acadObject();

// The object the property of the parent holds (a sub-object of AutoCAD's, such as
// "ActiveDocument" or "Preferences"); throws platform::automation::AutomationError when the
// property gives none.
std::shared_ptr<platform::automation::Object> childObject(const std::shared_ptr<platform::automation::Object> &parent,
                                                          const char *property);

// The start of one access function's repetitions: the time is taken once, when it is made.
class RetryPoint
{
public:
    RetryPoint();
    bool withinLimit() const;   // at most the limit has passed since the start

private:
    std::chrono::steady_clock::time_point m_start;
};

// Lowers the retry limit of the access functions to at most `limit` while it lives (for a
// read the window waits on, which must not hold it up for the full limit); the settings in
// force before are put back at its end.
class RetryLimitScope
{
public:
    explicit RetryLimitScope(std::chrono::milliseconds limit);
    ~RetryLimitScope();
    RetryLimitScope(const RetryLimitScope &) = delete;
    RetryLimitScope &operator=(const RetryLimitScope &) = delete;

private:
    std::chrono::milliseconds m_saved;
};

// The failure handler of every access function, called with an error caught at its retry
// point: true sends control back to repeat the operation at once; false gives up. It gives
// up when more than the limit has passed since the retry point's start, and at once when
// repeating cannot help: there is no AutoCAD object, or its process has ended or left the bus.
bool ACADERROR(std::exception_ptr error, const RetryPoint &point);

// Runs the operation, repeating it at once after any error until it succeeds (true) or
// ACADERROR gives up (false). Nothing is shown or logged.
template <class Operation>
bool underRetryRule(const RetryPoint &point, Operation &&operation)
{
    for (;;) {
        try {
            operation();
            return true;
        } catch (...) {
            if (!ACADERROR(std::current_exception(), point))
                return false;
        }
    }
}

} // namespace acad
