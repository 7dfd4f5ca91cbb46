#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace xbase::detail {

// Two programs that ask for one write lock in loops do not take turns: the one that lets it
// go asks again and has it back before the program the release woke up has even run, so one
// makes hundreds of changes in a row while the other waits. Handing the lock over at every
// change would cost each change a wake-up of the other program, so programs of ours take
// turns of a few milliseconds: one waiting for the lock holds a read lock on a byte of its
// own beside it (format.h), and one that has found that byte held for a whole turn gives way
// before it asks again, until the waiting one has the lock (or a short while has passed,
// should it not run). Other engines never lock that byte and are served as before.
class LockTurns
{
public:
    LockTurns(std::uint64_t lockByte, std::uint64_t waitingByte) : m_lockByte(lockByte), m_waitingByte(waitingByte) {}

    // Takes the write lock on fd, waiting for it when another handle holds it. False with
    // errno set when a lock call failed.
    bool take(int fd);

private:
    void giveWayToWaitingProgram(int fd);

    std::uint64_t m_lockByte;
    std::uint64_t m_waitingByte;
    // Since when this handle has found another program waiting, each time it looked; when it
    // looks next (every millisecond, not at every change: one system call less for most).
    std::optional<std::chrono::steady_clock::time_point> m_waitingSeenSince;
    std::chrono::steady_clock::time_point m_nextLook;
};

} // namespace xbase::detail
