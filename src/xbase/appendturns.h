#pragma once

#include "xbase/file.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace xbase {

// Turns at the append lock of a shared table. The kernel hands a released lock to no one, so
// a program that lets the append lock go and asks for it again a few microseconds later has
// it back before a program the release woke up has run, unless that one happens to run in
// the gap: programs appending in loops made hundreds of appends in a row each, or, where the
// woken one ran at once, runs whose length went by which processor each was woken on (one
// program's runs twice as long as the other's). So programs take turns:
// - Among programs of ours the turn is a lock of its own (format::kLockTurn), held from the
//   turn's first append to its last, between appends too, so that a waiter of ours cannot
//   slip into the gap between two appends of another's turn. A turn is a count of holds of
//   the append lock, not a time, so that two programs whose appends cost differently (keys in
//   another part of the index) still make as many appends each. A program of ours waiting for
//   the append lock shows it with a read lock on a byte of the waiting range (format.h), a
//   byte of its own for each wait, and first waits for the turn, looking every 100 µs. The
//   holder looks at the waiting range when its turn has run out; when a waiter is there, it
//   hands the turn over and waits until the waiter has it before it waits for its next turn;
//   when none is there, it lets the turn go (a lone writer holds none) and appends on. A
//   handle without the turn looks at the range as often and, when a waiter is there or the
//   turn is held elsewhere, waits for the turn itself. A waiter that does not take the turn when it is handed over
//   (stopped, hung) is passed over until it lets its byte go and waits anew; a lock of
//   another kind there is no waiter of ours and is ignored. A holder that appends no more
//   in the middle of its turn keeps the turn until it appends again or closes the table: a
//   waiter that finds the append lock free and the table not grown at every look for a
//   millisecond takes the append lock without the turn and appends without it, trying for
//   the turn at each turn's end and giving way to a waiter of ours there until it has the
//   append lock (one that does not take it is passed over as above).
// - A program of the family that waits as it does (a blocking classic lock request) shows
//   it nowhere but in the kernel's list of locks, whose reading stalls every lock call on
//   the machine. So a handle that has held the lock for a while, letting it go only to take
//   it again at once, lets it go for a moment whether or not anyone waits; when another
//   program appends in that moment (the table grows, or the lock is held elsewhere), it
//   stays away for that program's turn, as long as the table keeps growing. A handle that
//   takes the lock after it was free for such a moment starts anew at no cost; one that
//   found nobody in its moment waits twice as long for the next, up to a limit.
class AppendTurns
{
public:
    AppendTurns();

    // Takes the append lock (write lock at format::kLockAppend), giving way and waiting as
    // the turns ask.
    void take(File &file);
    // While the handle still holds the append lock, about to let it go.
    void beforeReleasing();

private:
    using Clock = std::chrono::steady_clock;

    bool mustWaitForTurn(File &file);
    std::optional<std::uint64_t> waitingProgram(const File &file, std::uint64_t from, std::uint64_t length,
                                                int looksAround) const;
    bool handedTurnTo(File &file, std::uint64_t waiter);
    void giveWayTo(const File &file, std::uint64_t waiter);
    bool tryTurn(File &file);
    void waitForLock(File &file);
    void waitForTurn(File &file, std::optional<std::chrono::milliseconds> bound);
    bool stayAway(const File &file) const;
    std::uint64_t nextWaitingByte();

    std::uint64_t m_seed;
    std::uint64_t m_waits = 0;
    // Whether this handle holds the turn, its holds of the append lock since the turn began
    // (or, without the turn, since it last tried to take it), and whether it appends without
    // the turn because the holder was found away; whether the turn byte can be locked at all.
    bool m_holdsTurn = false;
    int m_holds = 0;
    bool m_holderAway = false;
    bool m_turnUnavailable = false;
    // The waiter this handle passed over.
    std::optional<std::uint64_t> m_passedOver;
    // Since when this handle has taken the lock again each time it asked, how long it goes on
    // so before it lets the lock go for a moment, and when it last let it go.
    Clock::time_point m_heldSince;
    Clock::duration m_beforeMoment;
    Clock::time_point m_released;
};

} // namespace xbase
