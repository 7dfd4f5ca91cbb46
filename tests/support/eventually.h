#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace testsupport {

// Polls a condition that another process makes true, for up to fifteen seconds.
inline bool eventually(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(15000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace testsupport
