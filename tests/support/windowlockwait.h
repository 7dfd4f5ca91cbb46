#pragma once

#include "maker/myserver.h"
#include "xbase/file.h"

#include <chrono>
#include <optional>

namespace testsupport {

// While it lives, the thread's lock waits are bounded as on the program's windows' thread.
struct WindowLockWait
{
    WindowLockWait() { xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs)); }
    ~WindowLockWait() { xbase::setThreadLockWait(std::nullopt); }
    WindowLockWait(const WindowLockWait &) = delete;
    WindowLockWait &operator=(const WindowLockWait &) = delete;
};

} // namespace testsupport
