#pragma once

#include "platform/automation/error.h"

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// The kind of the automation error a call throws (and its message, when asked); a call that
// throws none fails the test.
inline platform::automation::AutomationError::Kind errorKindOf(const std::function<void()> &call,
                                                               QString *message = nullptr)
{
    try {
        call();
    } catch (const platform::automation::AutomationError &error) {
        if (message)
            *message = error.message();
        return error.kind();
    }
    ADD_FAILURE() << "no AutomationError thrown";
    return platform::automation::AutomationError::Kind::Transport;
}

} // namespace testsupport
