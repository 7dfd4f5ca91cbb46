#pragma once

#include "xbase/file.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace xbase {

// Turns at the append lock of a shared table. The kernel hands a released lock to no one, so
// a program that lets the append lock go and asks for it again a few microseconds later has
// it back before a program the release woke up has run: programs appending in loops would
// make hundreds of appends in a row each while the others wait. So programs take turns of a
// few milliseconds:
// - A program of ours waiting for the lock shows it with a read lock on a byte of the
//   waiting range (format.h), a byte of its own for each wait. One about to take the lock
//   that has found such a waiter for a whole turn gives way until the waiter has the lock.
//   A waiter that does not take it then (stopped, hung) is passed over until it lets its
//   byte go and waits anew; a lock of another kind there is no waiter of ours and is
//   ignored.
// - A program of the family that waits as it does (a blocking classic lock request, which
//   only /proc/locks shows) gets a turn as long as ours once per turn of ours: found waiting
//   as this handle lets the lock go, it has this handle stay away from the lock when it asks
//   again within a turn, while the table keeps growing.
class AppendTurns
{
public:
    AppendTurns();

    // Before the handle takes the append lock: gives way when a turn is due.
    void beforeTaking(const File &file);
    // Waits for the append lock (write lock at format::kLockAppend), showing that it waits.
    void waitForLock(File &file);
    // While the handle still holds the append lock, about to let it go.
    void beforeReleasing(const File &file);

private:
    using Clock = std::chrono::steady_clock;

    std::optional<std::uint64_t> waitingProgram(const File &file, std::uint64_t from, std::uint64_t length,
                                                int looksAround) const;
    void giveWayTo(const File &file, std::uint64_t waiter);
    void stayAwayForFamilyTurn(const File &file) const;
    std::uint64_t nextWaitingByte();

    std::uint64_t m_seed;
    std::uint64_t m_waits = 0;
    // Since when this handle has found a waiter of ours, each time it looked as it took the
    // lock; when it looks next; the waiter it passed over.
    std::optional<Clock::time_point> m_waiterSeenSince;
    Clock::time_point m_nextLook;
    std::optional<std::uint64_t> m_passedOver;
    // When it looks next for a waiting program of the family; when it last found one.
    Clock::time_point m_nextFamilyLook;
    std::optional<Clock::time_point> m_familyFoundWaiting;
};

} // namespace xbase
