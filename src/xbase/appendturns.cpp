#include "xbase/appendturns.h"

#include "xbase/errors.h"
#include "xbase/format.h"

#include <thread>
#include <unistd.h>

namespace xbase {
namespace {

using namespace format;

// Looked at every millisecond, not at every append: one system call less for most appends.
constexpr auto kLookEvery = std::chrono::milliseconds(1);
constexpr auto kTurn = std::chrono::milliseconds(5);
// How long a waiter of ours has to take the lock once this handle gives way.
constexpr auto kGiveWayAtMost = std::chrono::milliseconds(2);
// A program of the family whose appends have not grown the table for this long has ended
// its turn (its appends take some tens of microseconds).
constexpr auto kFamilyTurnOverAfter = std::chrono::milliseconds(1);
constexpr auto kFamilyLookEvery = std::chrono::microseconds(100);

std::uint64_t mixed(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

bool waiterOfOurs(const File::HeldLock &lock)
{
    return lock.ofHandle && lock.type == LockType::Read && lock.length == 1;
}

std::uint32_t recordCount(const File &file)
{
    unsigned char count[4] = {};
    file.readAt(kOffRecordCount, count, sizeof count); // the mapped header: no system call
    return readLe32(count);
}

} // namespace

AppendTurns::AppendTurns()
    : m_seed(mixed(std::uint64_t(::getpid()) << 32 ^ reinterpret_cast<std::uintptr_t>(this)))
{
}

void AppendTurns::beforeTaking(const File &file)
{
    Clock::time_point now = Clock::now();
    if (m_familyFoundWaiting) {
        const bool lately = now - *m_familyFoundWaiting < kTurn;
        m_familyFoundWaiting.reset();
        if (lately)
            stayAwayForFamilyTurn(file);
        now = Clock::now();
        m_nextFamilyLook = now + kTurn;
    }
    if (now < m_nextLook)
        return;
    const std::optional<std::uint64_t> waiter = waitingProgram(file, kLockWaitingStart, kLockWaitingLength, 1);
    if (!waiter) {
        m_waiterSeenSince.reset();
        m_nextLook = now + kLookEvery;
        return;
    }
    if (!m_waiterSeenSince)
        m_waiterSeenSince = now;
    if (now - *m_waiterSeenSince < kTurn) {
        m_nextLook = *m_waiterSeenSince + kTurn;
        return;
    }
    m_waiterSeenSince.reset();
    giveWayTo(file, *waiter);
}

// A blocking request waits only while the lock is held: this handle looks as it lets go.
void AppendTurns::beforeReleasing(const File &file)
{
    const Clock::time_point now = Clock::now();
    if (now < m_nextFamilyLook)
        return;
    if (file.lockRequestWaiting(kLockAppend, LockOwner::Process))
        m_familyFoundWaiting = now;
    m_nextFamilyLook = now + kTurn;
}

void AppendTurns::waitForLock(File &file)
{
    const std::uint64_t shownAt = nextWaitingByte();
    bool shown = false;
    try {
        shown = file.tryLock(shownAt, 1, LockType::Read);
    } catch (const OperationalError &) {
        // A file system that locks no byte past 32-bit offsets: this wait is not shown.
    }
    try {
        file.waitLock(kLockAppend, 1);
    } catch (...) {
        if (shown)
            file.unlock(shownAt, 1);
        throw;
    }
    if (shown)
        file.unlock(shownAt, 1);
    // This handle's turn begins now, not when it last saw another waiting.
    m_waiterSeenSince.reset();
    m_nextLook = {};
    m_nextFamilyLook = Clock::now() + kTurn;
}

// The waiting byte of a program of ours in the range, other than the one passed over. A lock
// there that is not one (another program's, of another kind) hides any below it from the
// probe, which finds one lock only: the bytes around it are looked at `looksAround` times.
std::optional<std::uint64_t> AppendTurns::waitingProgram(const File &file, std::uint64_t from, std::uint64_t length,
                                                         int looksAround) const
{
    const std::optional<File::HeldLock> held = file.lockHeldElsewhere(from, length);
    if (!held)
        return std::nullopt;
    if (waiterOfOurs(*held) && held->offset != m_passedOver)
        return held->offset;
    if (looksAround == 0)
        return std::nullopt;
    if (held->offset > from)
        if (const auto waiter = waitingProgram(file, from, held->offset - from, looksAround - 1))
            return waiter;
    const std::uint64_t end = from + length;
    if (held->length == 0 || held->offset + held->length >= end)
        return std::nullopt;
    const std::uint64_t after = held->offset + held->length;
    return waitingProgram(file, after, end - after, looksAround - 1);
}

// Yields the processor until the waiter has the lock or its time is up.
void AppendTurns::giveWayTo(const File &file, std::uint64_t waiter)
{
    const Clock::time_point until = Clock::now() + kGiveWayAtMost;
    const auto stillWaiting = [&] { return !file.lockedElsewhere(kLockAppend, 1) && file.lockedElsewhere(waiter, 1); };
    while (stillWaiting() && Clock::now() < until)
        std::this_thread::yield();
    if (stillWaiting())
        m_passedOver = waiter;
}

// Stays away from the lock for a turn, or less once the table stops growing: the other
// program's appends are seen in the record count of the mapped header, at no cost.
void AppendTurns::stayAwayForFamilyTurn(const File &file) const
{
    const Clock::time_point start = Clock::now();
    Clock::time_point grown = start;
    for (std::uint32_t count = recordCount(file);;) {
        std::this_thread::sleep_for(kFamilyLookEvery);
        const Clock::time_point now = Clock::now();
        if (const std::uint32_t seen = recordCount(file); seen != count) {
            count = seen;
            grown = now;
        }
        if (now - start >= kTurn || now - grown >= kFamilyTurnOverAfter)
            return;
    }
}

std::uint64_t AppendTurns::nextWaitingByte()
{
    return kLockWaitingStart + mixed(m_seed + ++m_waits) % kLockWaitingLength;
}

} // namespace xbase
