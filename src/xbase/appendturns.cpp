#include "xbase/appendturns.h"

#include "xbase/errors.h"
#include "xbase/format.h"

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace xbase {
namespace {

using namespace format;

// A turn among programs of ours: this many holds of the append lock (some milliseconds of
// appends with a commit each); the waiting range is looked at once a turn.
constexpr int kTurnHolds = 48;
// How long a waiter of ours has to take the turn once this handle hands it over, or the
// append lock once this handle gives way without the turn (it must find the holder away
// first, kHolderAwayAfterLooks looks).
constexpr auto kGiveWayAtMost = std::chrono::milliseconds(3);
// How often a waiter of ours looks for the turn, and for how long it must have found the
// append lock free at every look to take the holder for away.
constexpr auto kTurnLookEvery = std::chrono::microseconds(100);
constexpr int kHolderAwayAfterLooks = 10;
// After a turn of this long, a handle lets the lock go for a moment: long enough for a
// program of the family that the release woke to run and take it. A lone writer finds nobody
// in it, so it waits longer for each next moment, up to the longest, and the moments cost it
// little.
constexpr auto kTurn = std::chrono::milliseconds(5);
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
    , m_beforeMoment(kTurn)
{
}

void AppendTurns::take(File &file)
{
    if (mustWaitForTurn(file)) {
        waitForLock(file);
        return;
    }
    const Clock::time_point now = Clock::now();
    // Left free for a moment, the lock was there for whoever the release woke.
    if (now - m_released >= kMoment)
        m_heldSince = now;
    if (now - m_heldSince >= m_beforeMoment) {
        m_beforeMoment = stayAway(file) ? kTurn : std::min<Clock::duration>(2 * m_beforeMoment, kLongestTurn);
        m_heldSince = Clock::now();
    }
    if (!file.tryLock(kLockAppend, 1, LockType::Write))
        waitForLock(file);
}

// At the end of a turn: hands the turn to a waiter of ours, or lets it go when none waits
// (answers false); without the turn, answers whether this handle must wait for it.
bool AppendTurns::mustWaitForTurn(File &file)
{
    if (m_turnUnavailable || ++m_holds < kTurnHolds)
        return false;
    m_holds = 0;
    const std::optional<std::uint64_t> waiter = waitingProgram(file, kLockWaitingStart, kLockWaitingLength, 1);
    if (m_holdsTurn) {
        if (waiter)
            return handedTurnTo(file, *waiter);
        file.unlock(kLockTurn, 1);
        m_holdsTurn = false;
        return false;
    }
    if (m_holderAway) {
        if (tryTurn(file))
            m_holderAway = false;
        else if (waiter)
            giveWayTo(file, *waiter);
        return false;
    }
    // Another program of ours holds the turn: a waiter that this handle passed over once it
    // did not take it, which has it now, or one that took it free while this handle appended.
    return waiter.has_value() || file.lockedElsewhere(kLockTurn, 1);
}

// Lets the turn go and yields the processor until the waiter has it or its time is up;
// answers whether it has it.
bool AppendTurns::handedTurnTo(File &file, std::uint64_t waiter)
{
    file.unlock(kLockTurn, 1);
    m_holdsTurn = false;
    const Clock::time_point until = Clock::now() + kGiveWayAtMost;
    const auto stillWaiting = [&] { return !file.lockedElsewhere(kLockTurn, 1) && file.lockedElsewhere(waiter, 1); };
    while (stillWaiting() && Clock::now() < until)
        std::this_thread::yield();
    if (file.lockedElsewhere(kLockTurn, 1))
        return true;
    if (stillWaiting())
        m_passedOver = waiter;
    tryTurn(file);
    return false;
}

// Without the turn, its holder away: yields the processor until the waiter (which finds the
// holder away as this handle did) has the append lock or its time is up.
void AppendTurns::giveWayTo(const File &file, std::uint64_t waiter)
{
    const Clock::time_point until = Clock::now() + kGiveWayAtMost;
    const auto stillWaiting = [&] { return !file.lockedElsewhere(kLockAppend, 1) && file.lockedElsewhere(waiter, 1); };
    while (stillWaiting() && Clock::now() < until)
        std::this_thread::yield();
    if (stillWaiting())
        m_passedOver = waiter;
}

// Takes the turn when nobody holds it; a file system that locks no byte past 32-bit offsets
// leaves the appends without turns.
bool AppendTurns::tryTurn(File &file)
{
    try {
        m_holdsTurn = file.tryLock(kLockTurn, 1, LockType::Write);
    } catch (const OperationalError &) {
        m_turnUnavailable = true;
    }
    m_holds = 0;
    return m_holdsTurn;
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
    // The thread's bound on a wait covers the wait for the turn and for the lock together.
    const std::optional<std::chrono::milliseconds> bound = threadLockWait();
    struct BoundBack
    {
        std::optional<std::chrono::milliseconds> bound;
        ~BoundBack() { setThreadLockWait(bound); }
    } boundBack{bound};
    try {
        const Clock::time_point start = Clock::now();
        waitForTurn(file, bound);
        if (bound)
            setThreadLockWait(std::max(*bound - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start),
                                       std::chrono::milliseconds(0)));
        file.waitLock(kLockAppend, 1);
    } catch (...) {
        if (shown)
            file.unlock(shownAt, 1);
        // Nobody is kept waiting for a turn this handle does not use.
        if (m_holdsTurn) {
            m_holdsTurn = false;
            file.unlock(kLockTurn, 1);
        }
        throw;
    }
    if (shown)
        file.unlock(shownAt, 1);
    // After a wait, the next moment is a whole turn away.
    m_heldSince = Clock::now();
    m_beforeMoment = kTurn;
}

// Until this handle has the turn, the holder is found away (the append lock free at every
// look for a while, the table not grown), or `bound` has passed.
void AppendTurns::waitForTurn(File &file, std::optional<std::chrono::milliseconds> bound)
{
    if (m_holdsTurn || m_turnUnavailable)
        return;
    const Clock::time_point start = Clock::now();
    std::uint32_t count = recordCount(file);
    for (int freeLooks = 0; !tryTurn(file) && !m_turnUnavailable;) {
        const std::uint32_t seen = recordCount(file);
        freeLooks = seen != count || file.lockedElsewhere(kLockAppend, 1) ? 0 : freeLooks + 1;
        count = seen;
        if (freeLooks >= kHolderAwayAfterLooks) {
            m_holderAway = true;
            return;
        }
        if (bound && Clock::now() - start >= *bound)
            return;
        std::this_thread::sleep_for(kTurnLookEvery);
    }
    m_holderAway = false;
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
