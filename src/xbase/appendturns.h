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
// - A program of the family that waits as it does (a blocking classic lock request) shows
//   it nowhere but in the kernel's list of locks, whose reading stalls every lock call on
//   the machine. So a handle that has held the lock for a turn, letting it go only to take
//   it again at once, lets it go for a moment whether or not anyone waits; when another
//   program appends in that moment (the table grows, or the lock is held elsewhere), it
//   stays away for that program's turn, as long as the table keeps growing. A handle that
//   takes the lock after it was free for such a moment starts a new turn at no cost; one
//   that found nobody in its moment makes its next turn twice as long, up to a limit.
class AppendTurns
{
public:
    AppendTurns();

    // Before the handle takes the append lock: gives way when a turn is due.
    void beforeTaking(const File &file);
    // Waits for the append lock (write lock at format::kLockAppend), showing that it waits.
    void waitForLock(File &file);
    // While the handle still holds the append lock, about to let it go.
    void beforeReleasing();

private:
    using Clock = std::chrono::steady_clock;

    std::optional<std::uint64_t> waitingProgram(const File &file, std::uint64_t from, std::uint64_t length,
                                                int looksAround) const;
    bool gaveWayToWaiterOfOurs(const File &file, Clock::time_point now);
    void giveWayTo(const File &file, std::uint64_t waiter);
    bool stayAway(const File &file) const;
    std::uint64_t nextWaitingByte();

    std::uint64_t m_seed;
    std::uint64_t m_waits = 0;
    // Since when this handle has found a waiter of ours, each time it looked as it took the
    // lock; when it looks next; the waiter it passed over.
    std::optional<Clock::time_point> m_waiterSeenSince;
    Clock::time_point m_nextLook;
    std::optional<std::uint64_t> m_passedOver;
    // Since when this handle has taken the lock again each time it asked, how long it goes on
    // so before it lets the lock go for a moment, and when it last let it go.
    Clock::time_point m_turnSince;
    Clock::duration m_turn;
    Clock::time_point m_released;
};

} // namespace xbase
