#pragma once

#include "platform/automation/value.h"

namespace platform::automation {

// An automation object as a caller sees it: members are reached late-bound by name, matched
// without regard to case. Served objects derive from Dispatch (dispatch.h); a client's
// reference to an object in another process is another implementation (client.h), so code
// that calls automation objects works the same with a local test double.
//
// Every operation throws AutomationError when the call cannot be made or fails.
class Object
{
public:
    virtual ~Object() = default;

    virtual Value invoke(const QString &member, const Arguments &args) = 0;
    virtual Value get(const QString &property) = 0;
    virtual void set(const QString &property, const Value &value) = 0;
};

} // namespace platform::automation
