/*
 * Takes a write lock so that programs of this layer take turns at it. take first lets a program
 * that has waited a whole turn go ahead, then asks for the lock without waiting; only when another
 * handle holds it does it mark itself waiting on its own byte while it blocks.
 */
#include "xbase/lockturns.h"

#include "xbase/file.h"

#include <cerrno>
#include <fcntl.h>
#include <thread>

namespace xbase::detail {

bool LockTurns::take(int fd)
{
    giveWayToWaitingProgram(fd);
    if (setRangeLock(fd, F_WRLCK, m_lockByte, 1, false))
        return true;
    // EAGAIN or EACCES means another handle holds the lock; any other error fails at once.
    if (errno != EAGAIN && errno != EACCES)
        return false;
    const bool waitingShown = setRangeLock(fd, F_RDLCK, m_waitingByte, 1, false);
    const bool taken = setRangeLock(fd, F_WRLCK, m_lockByte, 1, true);
    // Kept because releasing the waiting byte may overwrite errno.
    const int error = errno;
    if (waitingShown)
        setRangeLock(fd, F_UNLCK, m_waitingByte, 1, false);
    // This handle's turn begins now, not when it last saw another waiting.
    m_waitingSeenSince.reset();
    m_nextLook = {};
    errno = error;
    return taken;
}

void LockTurns::giveWayToWaitingProgram(int fd)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kLookEvery = std::chrono::milliseconds(1);
    constexpr auto kTurn = std::chrono::milliseconds(5);
    constexpr auto kGiveWayAtMost = std::chrono::milliseconds(2);
    const Clock::time_point now = Clock::now();
    if (now < m_nextLook)
        return;
    if (!rangeLockedElsewhere(fd, m_waitingByte, 1)) {
        m_waitingSeenSince.reset();
        m_nextLook = now + kLookEvery;
        return;
    }
    if (!m_waitingSeenSince)
        m_waitingSeenSince = now;
    // For example, a waiter first seen at 10 ms and seen again at 12 ms puts off the next look to
    // 15 ms.
    if (now - *m_waitingSeenSince < kTurn) {
        m_nextLook = *m_waitingSeenSince + kTurn;
        return;
    }
    m_waitingSeenSince.reset();
    const Clock::time_point until = now + kGiveWayAtMost;
    // Ends once the waiter holds the lock, stops waiting, or 2 ms pass.
    while (!rangeLockedElsewhere(fd, m_lockByte, 1) && rangeLockedElsewhere(fd, m_waitingByte, 1)
           && Clock::now() < until)
        std::this_thread::yield();
}

} // namespace xbase::detail
