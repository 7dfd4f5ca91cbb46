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
// How long a handle lets the lock go after a turn: long enough for a program the release
// woke to run and take it. A lone writer finds nobody in it, so its turns grow longer each
// time, up to the longest, and the moments cost it little.
constexpr auto kMoment = std::chrono::microseconds(200);
constexpr auto kLongestTurn = std::chrono::milliseconds(40);
// Another program whose appends have not grown the table for this long has ended its turn
// (its appends take some tens of microseconds).
constexpr auto kOtherTurnOverAfter = std::chrono::milliseconds(1);
constexpr auto kOtherTurnLookEvery = std::chrono::microseconds(100);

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
    , m_turn(kTurn)
{
}

void AppendTurns::beforeTaking(const File &file)
{
    const Clock::time_point now = Clock::now();
    // Left free for a moment, the lock was there for whoever the release woke.
    if (now - m_released >= kMoment)
        m_turnSince = now;
    if (gaveWayToWaiterOfOurs(file, now)) {
        m_turnSince = Clock::now();
        return;
    }
    if (now - m_turnSince >= m_turn) {
        m_turn = stayAway(file) ? kTurn : std::min<Clock::duration>(2 * m_turn, kLongestTurn);
        m_turnSince = Clock::now();
    }
}

bool AppendTurns::gaveWayToWaiterOfOurs(const File &file, Clock::time_point now)
{
    if (now < m_nextLook)
        return false;
    const std::optional<std::uint64_t> waiter = waitingProgram(file, kLockWaitingStart, kLockWaitingLength, 1);
    if (!waiter) {
        m_waiterSeenSince.reset();
        m_nextLook = now + kLookEvery;
        return false;
    }
    if (!m_waiterSeenSince)
        m_waiterSeenSince = now;
    if (now - *m_waiterSeenSince < kTurn) {
        m_nextLook = *m_waiterSeenSince + kTurn;
        return false;
    }
    m_waiterSeenSince.reset();
    giveWayTo(file, *waiter);
    return true;
}

void AppendTurns::beforeReleasing()
{
    m_released = Clock::now();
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
    m_turnSince = Clock::now();
    m_turn = kTurn;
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

// Lets the lock go for a moment, and when another program appends in it, for as long as
// the table keeps growing, a turn at most; answers whether one did. Its appends are seen in
// the record count of the mapped header at no cost; one just begun, as the lock held
// elsewhere.
bool AppendTurns::stayAway(const File &file) const
{
    std::uint32_t count = recordCount(file);
    std::this_thread::sleep_for(kMoment);
    if (recordCount(file) == count && !file.lockedElsewhere(kLockAppend, 1))
        return false;
    const Clock::time_point start = Clock::now();
    Clock::time_point grown = start;
    for (count = recordCount(file);;) {
        std::this_thread::sleep_for(kOtherTurnLookEvery);
        const Clock::time_point now = Clock::now();
        if (const std::uint32_t seen = recordCount(file); seen != count) {
            count = seen;
            grown = now;
        }
        if (now - start >= kTurn || now - grown >= kOtherTurnOverAfter)
            return true;
    }
}

std::uint64_t AppendTurns::nextWaitingByte()
{
    return kLockWaitingStart + mixed(m_seed + ++m_waits) % kLockWaitingLength;
}

} // namespace xbase
