// The locks a table takes, seen from another process as other xBase programs of the CDX
// family see them: classic POSIX byte-range locks (F_GETLK) and flock() on the table,
// index and memo files. The offsets here are the family's measured layout, written out
// rather than taken from the library, so that a change of the library's layout fails.
#include "support/familyopener.h"
#include "tempdir.h"
#include "xbase/cdx.h"
#include "xbase/errors.h"
#include "xbase/file.h"
#include "xbase/orders.h"
#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

using namespace xbase;

namespace {

constexpr OpenOptions kShared{Sharing::Shared, Access::ReadWrite};

enum class Probe { Free, ReadLocked, WriteLocked };

// What a classic byte-range lock from another process finds at bytes of `file`.
Probe probeFromAnotherProcess(const std::filesystem::path &file, std::uint64_t offset, std::uint64_t length = 1)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        char answer = 'E';
        if (fd >= 0) {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = off_t(offset);
            lock.l_len = off_t(length);
            if (::fcntl(fd, F_GETLK, &lock) == 0)
                answer = lock.l_type == F_UNLCK ? 'F' : (lock.l_type == F_RDLCK ? 'R' : 'W');
        }
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &answer, 1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char answer = 'E';
    const ssize_t got = ::read(pipeFds[0], &answer, 1);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    if (got != 1 || answer == 'E')
        throw std::runtime_error("the probe failed");
    return answer == 'F' ? Probe::Free : (answer == 'R' ? Probe::ReadLocked : Probe::WriteLocked);
}

// Whether another process gets flock() of `kind` (LOCK_SH or LOCK_EX) on the file now.
bool flockFromAnotherProcess(const std::filesystem::path &file, int kind)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        ::_exit(fd >= 0 && ::flock(fd, kind | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr std::uint64_t kAppendLock = 0x7FFFFFFE;
constexpr std::uint64_t kTurn = 0x100010000; // this layer's own, past its waiting range
constexpr std::uint64_t kFileLockFirst = 0x77FFFFFF;
constexpr std::uint64_t kFileLockLast = 0x7FFFFFFD;
std::uint64_t recordLock(std::uint32_t recno) { return 0x7FFFFFFEull - recno; }

struct LockedTable
{
    xbasetest::TempDir dir;
    std::filesystem::path table = dir / "FLAECHE.DBF";
    std::filesystem::path index = dir / "FLAECHE.CDX";
    std::filesystem::path memo = dir / "FLAECHE.FPT";

    LockedTable()
    {
        WorkArea::create(table, {{"CODE", 'C', 8, 0}, {"TEXT", 'M', 10, 0}});
        WorkArea area(table, kShared);
        WorkAreaOrders orders(area);
        orders.createTag({"CODE", "CODE", "", false, false});
        for (const char *code : {"A", "B", "C"}) {
            area.appendBlank();
            area.put("CODE", std::string(code));
            area.put("TEXT", std::string("Notiz"));
        }
        area.commit();
    }
};

// Another program holds a lock of `type` (F_RDLCK, F_WRLCK) on `file` at `offset` until
// `release` is closed; answers its process id.
pid_t holdElsewhere(const std::filesystem::path &file, std::uint64_t offset, int &release, short type = F_WRLCK,
                    std::uint64_t length = 1)
{
    int go[2], ready[2];
    if (::pipe(go) != 0 || ::pipe(ready) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(go[1]);
        ::close(ready[0]);
        const int fd = ::open(file.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = off_t(offset);
        lock.l_len = off_t(length);
        char c = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'L' : 'E';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
        n = ::read(go[0], &c, 1);
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(ready[1]);
    char c = 'E';
    [[maybe_unused]] const ssize_t n = ::read(ready[0], &c, 1);
    ::close(ready[0]);
    if (c != 'L')
        throw std::runtime_error("the other program could not lock");
    release = go[1];
    return child;
}

// CLOCK_MONOTONIC: one clock for every process of the machine.
std::int64_t nanosecondsNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A second process that repeats `attempt` until it is told to stop; what the attempts wrote
// into their string comes back through a pipe.
class Beside
{
public:
    explicit Beside(const std::function<void(std::string &)> &attempt)
    {
        if (::pipe(m_stop) != 0 || ::pipe(m_result) != 0)
            throw std::runtime_error("pipe");
        m_child = ::fork();
        if (m_child == 0) {
            ::close(m_stop[1]);
            ::close(m_result[0]);
            ::fcntl(m_stop[0], F_SETFL, O_NONBLOCK);
            std::string out;
            char stop = 0;
            while (::read(m_stop[0], &stop, 1) < 0)
                attempt(out);
            for (std::size_t done = 0; done < out.size();) {
                const ssize_t n = ::write(m_result[1], out.data() + done, out.size() - done);
                if (n <= 0)
                    ::_exit(1);
                done += std::size_t(n);
            }
            ::_exit(0);
        }
        ::close(m_stop[0]);
        ::close(m_result[1]);
    }
    Beside(const Beside &) = delete;
    Beside &operator=(const Beside &) = delete;
    ~Beside()
    {
        if (m_child > 0)
            finish();
    }

    std::string finish()
    {
        [[maybe_unused]] const ssize_t sent = ::write(m_stop[1], "x", 1);
        ::close(m_stop[1]);
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_result[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, std::size_t(n));
        ::close(m_result[0]);
        int status = 0;
        ::waitpid(std::exchange(m_child, -1), &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process failed";
        return out;
    }

private:
    int m_stop[2] = {-1, -1};
    int m_result[2] = {-1, -1};
    pid_t m_child = -1;
};

// A program of ours that opens the shared table, appends a record with a commit (so that its
// close is the clean close of a changed table) and closes, `cycles` times. Answers the moments
// from the end of each open to the start of its close, when the area holds its open lock;
// opens refused because the other process holds the table exclusively are tried again.
std::vector<std::pair<std::int64_t, std::int64_t>> openAppendClose(const std::filesystem::path &table, int cycles)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> open;
    while (int(open.size()) < cycles) {
        std::unique_ptr<WorkArea> area;
        try {
            area = std::make_unique<WorkArea>(table, kShared);
        } catch (const OperationalError &e) {
            if (e.kind() != OperationalError::Kind::Locked)
                throw;
            continue;
        }
        const std::int64_t opened = nanosecondsNow();
        {
            WorkAreaOrders orders(*area);
            area->appendBlank();
            area->put("CODE", std::string("N") + std::to_string(open.size()));
            area->commit();
        }
        open.emplace_back(opened, nanosecondsNow());
        area.reset();
    }
    return open;
}

} // namespace

// Another engine of the family opens a shared table with flock(LOCK_SH | LOCK_NB), once, and
// fails the open when that is refused: beside a program of ours opening, changing and closing
// the table over and over, none of its opens may be refused.
TEST(LockLayout, AnotherEnginesSharedOpensAreNeverRefusedBesideOurOpensChangesAndCloses)
{
    LockedTable t;
    Beside engine([&](std::string &out) {
        const int fd = ::open(t.table.c_str(), O_RDWR | O_CLOEXEC);
        out += fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 'G' : 'R';
        ::close(fd);
    });
    openAppendClose(t.table, 150);
    const std::string opens = engine.finish();
    EXPECT_GT(opens.size(), 150u) << "the other engine hardly opened the table";
    EXPECT_EQ(std::count(opens.begin(), opens.end(), 'R'), 0) << "of " << opens.size() << " opens";
}

// A work area holds its shared open lock from its open to its close without a moment's gap:
// a process that tries to convert its own shared lock to an exclusive one over and over (a
// refused conversion lets go of the shared lock, as flock does) never holds the table
// exclusively while one of our areas is open.
TEST(LockLayout, AnAreaHoldsItsOpenLockThroughoutItsOpenChangesAndClose)
{
    LockedTable t;
    Beside exclusive([&](std::string &out) {
        const int fd = ::open(t.table.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const std::int64_t held[2] = {nanosecondsNow(), (::usleep(200), nanosecondsNow())};
            out.append(reinterpret_cast<const char *>(held), sizeof held);
        }
        ::close(fd);
    });
    const auto open = openAppendClose(t.table, 150);
    const std::string held = exclusive.finish();
    std::size_t overlaps = 0;
    for (std::size_t at = 0; at + 2 * sizeof(std::int64_t) <= held.size(); at += 2 * sizeof(std::int64_t)) {
        std::int64_t from = 0, to = 0;
        std::memcpy(&from, held.data() + at, sizeof from);
        std::memcpy(&to, held.data() + at + sizeof from, sizeof to);
        for (const auto &[opened, closing] : open)
            overlaps += from < closing && opened < to;
    }
    EXPECT_EQ(overlaps, 0u) << "of " << held.size() / (2 * sizeof(std::int64_t)) << " exclusive holds";
}

TEST(LockLayout, OpensAreFlocksAndLeaveEveryByteRangeFree)
{
    LockedTable t;
    {
        WorkArea area(t.table, kShared);
        WorkAreaOrders orders(area);
        EXPECT_TRUE(flockFromAnotherProcess(t.table, LOCK_SH));
        EXPECT_FALSE(flockFromAnotherProcess(t.table, LOCK_EX));
        for (const std::uint64_t offset : {recordLock(1), recordLock(2), kFileLockFirst, kAppendLock})
            EXPECT_EQ(probeFromAnotherProcess(t.table, offset), Probe::Free) << std::hex << offset;
        EXPECT_EQ(probeFromAnotherProcess(t.index, kAppendLock), Probe::Free);
    }
    {
        WorkArea exclusive(t.table, {Sharing::Exclusive, Access::ReadWrite});
        EXPECT_FALSE(flockFromAnotherProcess(t.table, LOCK_SH));
    }
    EXPECT_TRUE(flockFromAnotherProcess(t.table, LOCK_EX)); // closed: nothing left behind
}

// A program of the family opens the table by its name and takes its open lock a moment later.
// When our pack or creation puts a new file in the table's place in between, the other
// program's appends must land in the table read afterwards or be refused, never be answered
// done in the old file, whether ours still has the table open or not, also where the table is
// a symbolic link (a table on a share); one that opens the table afterwards appends to it.
TEST(LockLayout, AnotherEnginesAppendsAfterOurPackOrCreationLandInTheTableOrAreRefused)
{
    const std::vector<Field> old = {{"CODE", 'C', 8, 0}, {"NOTE", 'M', 10, 0}};
    const std::vector<Field> fresh = {{"CODE", 'C', 8, 0}, {"NUM", 'N', 6, 0}, {"INFO", 'M', 10, 0}};
    constexpr OpenOptions kExclusive{Sharing::Exclusive, Access::ReadWrite};
    const struct
    {
        const char *name;
        bool pack;
        bool oursOpen;
        bool linked;
    } cases[] = {{"pack, ours still open", true, true, false},
                 {"pack, ours closed", true, false, false},
                 {"creation, ours still open", false, true, false},
                 {"creation, ours closed", false, false, false},
                 {"pack of a linked table", true, false, true},
                 {"creation of a linked table", false, true, true}};
    for (const auto &c : cases) {
        xbasetest::TempDir dir;
        const auto table = dir / "T.DBF";
        if (c.linked) {
            std::filesystem::create_directory(dir / "share");
            std::filesystem::create_symlink(dir / "share" / "T.DBF", table);
        }
        WorkArea::create(table, old);
        {
            WorkArea area(table, kExclusive);
            for (const char *code : {"ALT", "WEG"}) {
                area.appendBlank();
                area.put("CODE", std::string(code));
                area.put("NOTE", std::string("Notiz"));
            }
            area.deleteRecord();
        }
        testsupport::FamilyOpener early(table);
        std::optional<WorkArea> ours;
        if (c.pack) {
            ours.emplace(table, kExclusive);
            ours->pack();
        } else {
            WorkArea::create(table, fresh);
            ours.emplace(table, kShared);
        }
        if (!c.oursOpen)
            ours.reset();
        const std::string before = early.go();
        ours.reset();
        const std::string after = testsupport::FamilyOpener(table).go();
        EXPECT_EQ(after, "DDDDD") << c.name;
        EXPECT_EQ(before.find('M'), std::string::npos) << c.name << ": " << before;

        WorkArea area(table, kShared);
        std::size_t found = 0;
        for (area.goTop(); !area.eof(); area.skip())
            found += std::get<std::string>(area.get("CODE")) == "FAMILIE ";
        EXPECT_EQ(found, std::size_t(std::count(before.begin(), before.end(), 'D')) + 5)
            << c.name << ": the program that opened first answered " << before;
        EXPECT_EQ(area.fields().size(), c.pack ? old.size() : fresh.size()) << c.name;
        EXPECT_EQ(std::filesystem::is_symlink(table), c.linked) << c.name;
    }
}

TEST(LockLayout, RecordAndFileLocksLieWhereTheFamilyLooksForThem)
{
    LockedTable t;
    WorkArea area(t.table, kShared);
    ASSERT_TRUE(area.lockRecord(2));
    EXPECT_EQ(probeFromAnotherProcess(t.table, recordLock(2)), Probe::WriteLocked);
    EXPECT_EQ(probeFromAnotherProcess(t.table, recordLock(1)), Probe::Free);
    EXPECT_EQ(probeFromAnotherProcess(t.table, recordLock(3)), Probe::Free);
    EXPECT_EQ(probeFromAnotherProcess(t.table, 0x80000002), Probe::Free);
    area.unlockAll();

    ASSERT_TRUE(area.lockFile());
    for (const std::uint64_t offset : {kFileLockFirst, recordLock(1), kFileLockLast, recordLock(0x07FFFFFF)})
        EXPECT_EQ(probeFromAnotherProcess(t.table, offset), Probe::WriteLocked) << std::hex << offset;
    EXPECT_EQ(probeFromAnotherProcess(t.table, kFileLockFirst - 1), Probe::Free);
    EXPECT_EQ(probeFromAnotherProcess(t.table, kAppendLock), Probe::Free);
    area.unlockAll();
    EXPECT_EQ(probeFromAnotherProcess(t.table, kFileLockLast), Probe::Free);
}

TEST(LockLayout, AChangeHoldsTheAppendLockAndTheIndexWriteLock)
{
    LockedTable t;
    WorkArea area(t.table, kShared);
    WorkAreaOrders orders(area);
    area.underHeaderLock([&] {
        EXPECT_EQ(probeFromAnotherProcess(t.table, kAppendLock), Probe::WriteLocked);
        EXPECT_EQ(probeFromAnotherProcess(t.table, recordLock(1)), Probe::Free);
    });
    EXPECT_EQ(probeFromAnotherProcess(t.table, kAppendLock), Probe::Free);

    // The index locks, read and write, at the family's offset of the index file.
    CdxFile index = CdxFile::open(t.index, area.fields(), nullptr, Access::ReadWrite, Sharing::Shared);
    index.lock(LockType::Read);
    EXPECT_EQ(probeFromAnotherProcess(t.index, kAppendLock), Probe::ReadLocked);
    index.unlock();
    index.lock(LockType::Write);
    EXPECT_EQ(probeFromAnotherProcess(t.index, kAppendLock), Probe::WriteLocked);
    index.unlock();
    EXPECT_EQ(probeFromAnotherProcess(t.index, kAppendLock), Probe::Free);
}

TEST(LockLayout, AChangeWaitsForAnotherProgramsIndexAndMemoLocks)
{
    LockedTable t;
    const struct
    {
        std::filesystem::path file;
        std::uint64_t offset;
        std::string code;
    } heldLocks[] = {{t.index, kAppendLock, "D"}, {t.memo, 0, "E"}};
    for (const auto &[file, offset, code] : heldLocks) {
        WorkArea area(t.table, kShared);
        WorkAreaOrders orders(area);
        int release = -1;
        const pid_t other = holdElsewhere(file, offset, release);
        auto append = std::async(std::launch::async, [&] {
            area.appendBlank();
            area.put("CODE", code);
            area.put("TEXT", std::string("Neue Notiz"));
            area.commit();
        });
        EXPECT_EQ(append.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout) << file;
        ::close(release);
        ::waitpid(other, nullptr, 0);
        append.get();
        orders.setOrder("CODE");
        EXPECT_TRUE(orders.seek(code)) << file;
        EXPECT_EQ(std::get<std::string>(area.get("TEXT")), "Neue Notiz");
    }
}

// A thread that bounds its lock waits gets Locked where another thread would wait, for the
// append lock and the index write lock alike; the record stays pending and is written once
// the other program lets go, and each later wait has the bound afresh.
TEST(LockLayout, AThreadsLockWaitBoundRefusesEachLockHeldElsewhereAndTheChangeWaitsForARetry)
{
    LockedTable t;
    const struct
    {
        std::filesystem::path file;
        std::string code;
    } heldLocks[] = {{t.table, "F"}, {t.index, "G"}};
    for (const auto &[file, code] : heldLocks) {
        std::atomic<int> release = -1;
        std::atomic<pid_t> other = -1;
        std::promise<void> refused;
        std::promise<void> letGo;
        auto writer = std::async(std::launch::async, [&, file = file, code = code, lockGone = letGo.get_future()] {
            setThreadLockWait(std::chrono::milliseconds(50));
            WorkArea area(t.table, kShared);
            WorkAreaOrders orders(area);
            area.appendBlank();
            area.put("CODE", code);
            int held = -1;
            other = holdElsewhere(file, kAppendLock, held);
            release = held;
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    area.commit();
                    ADD_FAILURE() << file << ": written while another program held its lock";
                } catch (const OperationalError &e) {
                    EXPECT_EQ(e.kind(), OperationalError::Kind::Locked) << file << ": " << e.what();
                }
            }
            refused.set_value();
            lockGone.wait();
            area.commit();
            orders.setOrder("CODE");
            EXPECT_TRUE(orders.seek(code)) << file;
        });
        EXPECT_EQ(refused.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << file << ": still waiting for the lock";
        ::close(release);
        ::waitpid(other, nullptr, 0);
        letGo.set_value();
        writer.get();
    }
}

TEST(LockLayout, TheHeaderFlagFollowsTheProductionIndex)
{
    LockedTable t;
    const auto flag = [&] { return static_cast<unsigned char>(xbasetest::readBytes(t.table)[28]) & 0x01; };
    EXPECT_EQ(flag(), 0x01);

    std::filesystem::remove(t.index);
    { WorkArea area(t.table, kShared); WorkAreaOrders orders(area); }
    EXPECT_EQ(flag(), 0x00);

    // An older table: no flag, and the index it gets is found and kept as ever.
    {
        WorkArea area(t.table, kShared);
        WorkAreaOrders orders(area);
        orders.createTag({"CODE", "CODE", "", false, false});
    }
    EXPECT_EQ(flag(), 0x01);
    std::string bytes = xbasetest::readBytes(t.table);
    bytes[28] = 0;
    xbasetest::writeBytes(t.table, bytes);
    WorkArea area(t.table, kShared);
    WorkAreaOrders orders(area);
    ASSERT_TRUE(orders.setOrder("CODE"));
    EXPECT_TRUE(orders.seek("B"));
    EXPECT_EQ(flag(), 0x01);
}

// A program of ours that waits for the append lock shows it with a read lock on a byte of a
// range of its own beyond every 32-bit offset, which programs of ours about to append look
// at so that they take turns; it lets it go once it has the append lock. It waits holding
// the turn, a byte just past that range. 0x7FFFFFFF, where
// programs of the family built without flock() keep their open mode, stays untouched. Locks
// there, of the family's open mode or of a program that never takes the append lock, keep
// nobody from appending.
TEST(LockLayout, AProgramWaitingForTheAppendLockShowsItInItsOwnRange)
{
    constexpr std::uint64_t kWaitingStart = 0x100000000;
    constexpr std::uint64_t kWaitingLength = 0x10000;
    constexpr std::uint64_t kOpenModeWithoutFlock = 0x7FFFFFFF;
    LockedTable t;
    WorkArea area(t.table, kShared);
    WorkAreaOrders orders(area);
    const auto appendCode = [&](const std::string &code) {
        return std::async(std::launch::async, [&area, code] {
            area.appendBlank();
            area.put("CODE", code);
            area.commit();
        });
    };
    int release = -1;
    const pid_t holder = holdElsewhere(t.table, kAppendLock, release);
    auto waiting = appendCode("W");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (probeFromAnotherProcess(t.table, kWaitingStart, kWaitingLength) == Probe::Free
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(probeFromAnotherProcess(t.table, kWaitingStart, kWaitingLength), Probe::ReadLocked);
    EXPECT_EQ(probeFromAnotherProcess(t.table, kOpenModeWithoutFlock), Probe::Free);
    EXPECT_EQ(probeFromAnotherProcess(t.table, kTurn), Probe::WriteLocked);
    EXPECT_EQ(probeFromAnotherProcess(t.table, kTurn + 1, 0), Probe::Free);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ::close(release);
    ::waitpid(holder, nullptr, 0);
    waiting.get();
    EXPECT_EQ(probeFromAnotherProcess(t.table, kWaitingStart, kWaitingLength), Probe::Free);

    int releaseOpenMode = -1;
    const pid_t openMode = holdElsewhere(t.table, kOpenModeWithoutFlock, releaseOpenMode, F_RDLCK);
    const pid_t stuck = holdElsewhere(t.table, kWaitingStart, release, F_RDLCK, kWaitingLength);
    for (int i = 0; i < 3; ++i) {
        auto append = appendCode("S" + std::to_string(i));
        EXPECT_EQ(append.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "append " << i;
        append.get();
        std::this_thread::sleep_for(std::chrono::milliseconds(6)); // longer than a turn
    }
    ::close(release);
    ::close(releaseOpenMode);
    ::waitpid(stuck, nullptr, 0);
    ::waitpid(openMode, nullptr, 0);
    orders.setOrder("CODE");
    for (const char *code : {"W", "S0", "S1", "S2"})
        EXPECT_TRUE(orders.seek(code, SeekMatch::Exact)) << code;
}

// Programs of ours appending at once take turns held in a byte of their own (just past the
// waiting range), from the first append of a turn to its last, so that a waiter of ours
// cannot slip in between two appends of another's turn. A lone writer holds no turn; a
// program of ours that holds the turn and appends no more keeps nobody from appending. Seen
// from another process while writer programs append until they are told to stop: the turn
// looked for until it is seen (the writers' first changes sync the index first, which may
// take a while), or for a while when it must not be.
TEST(LockLayout, WritersOfOursAppendingAtOnceHoldTheTurnALoneOneNone)
{
    LockedTable t;
    struct Case
    {
        const char *name;
        int writers;
        bool turnHeldElsewhere; // by a program of ours that appends no more
        bool turnSeen;
    } const cases[] = {{"a lone writer", 1, false, false},
                       {"two writers at once", 2, false, true},
                       {"a lone writer beside a holder of the turn that appends no more", 1, true, true}};
    for (const Case &c : cases) {
        int release = -1;
        const pid_t idleHolder = c.turnHeldElsewhere ? holdElsewhere(t.table, kTurn, release) : -1;
        int stop[2], appended[2];
        ASSERT_EQ(::pipe(stop), 0);
        ASSERT_EQ(::pipe(appended), 0);
        std::vector<pid_t> writers;
        for (int w = 0; w < c.writers; ++w) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(stop[1]);
                ::close(appended[0]);
                ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
                try {
                    WorkArea area(t.table, kShared);
                    WorkAreaOrders orders(area);
                    char byte = 0;
                    for (int n = 1; ::read(stop[0], &byte, 1) < 0; ++n) {
                        area.appendBlank();
                        area.put("CODE", std::string("W") + std::to_string(w));
                        area.commit();
                        if (n == 200 && ::write(appended[1], "a", 1) != 1) // past a few turns
                            ::_exit(1);
                    }
                } catch (const std::exception &) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            writers.push_back(child);
        }
        ::close(stop[0]);
        ::close(appended[1]);
        bool seen = false;
        const auto start = std::chrono::steady_clock::now();
        const auto lookFor = c.turnSeen ? std::chrono::seconds(20) : std::chrono::seconds(1);
        while (!(seen && c.turnSeen) && std::chrono::steady_clock::now() - start < lookFor)
            seen = probeFromAnotherProcess(t.table, kTurn) == Probe::WriteLocked || seen;
        // Each writer got past its first turns: none waits for a turn nobody hands over.
        char byte = 0;
        for (int w = 0; w < c.writers; ++w)
            EXPECT_EQ(::read(appended[0], &byte, 1), 1) << c.name << ": a writer ended before its 200th append";
        ASSERT_EQ(::write(stop[1], std::string(std::size_t(c.writers), 's').data(), std::size_t(c.writers)),
                  ssize_t(c.writers));
        ::close(stop[1]);
        ::close(appended[0]);
        for (const pid_t writer : writers) {
            int status = 0;
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        }
        EXPECT_EQ(seen, c.turnSeen) << c.name;
        EXPECT_EQ(probeFromAnotherProcess(t.table, kTurn), c.turnHeldElsewhere ? Probe::WriteLocked : Probe::Free)
            << c.name << ": the writers' turn outlives their close";
        if (idleHolder > 0) {
            ::close(release);
            ::waitpid(idleHolder, nullptr, 0);
        }
    }
}

// Reading the system's list of locks (/proc/locks) holds up every lock call on the machine
// while it is read, so programs taking turns at the append lock never look there: neither a
// lone writer nor two writers appending at once for several turns, nor a handle making one
// change just after it opened the table. Seen from outside, by tracing the writers' opens.
TEST(LockLayout, WritersTakingTurnsNeverReadTheSystemsListOfLocks)
{
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    LockedTable t;
    struct Case
    {
        const char *name;
        int writers;
        std::chrono::milliseconds appending; // 0: one append only
    } const cases[] = {{"one append after the open", 1, std::chrono::milliseconds(0)},
                       {"a lone writer", 1, std::chrono::milliseconds(40)},
                       {"two writers at once", 2, std::chrono::milliseconds(40)}};
    for (const Case &c : cases) {
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> writers;
        for (int w = 0; w < c.writers; ++w) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(go[1]);
                // Where attaching is kept to a process's own descendants, let strace attach.
                ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
                char byte = 0;
                if (::read(go[0], &byte, 1) != 1)
                    ::_exit(2);
                try {
                    WorkArea area(t.table, kShared);
                    WorkAreaOrders orders(area);
                    const auto until = std::chrono::steady_clock::now() + c.appending;
                    do {
                        area.appendBlank();
                        area.put("CODE", std::string("W") + std::to_string(w));
                        area.commit();
                    } while (std::chrono::steady_clock::now() < until);
                } catch (const std::exception &) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            writers.push_back(child);
        }
        ::close(go[0]);
        const std::filesystem::path log = t.dir / "opens.log";
        std::vector<std::string> arguments{"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", log.string()};
        for (const pid_t writer : writers)
            arguments.insert(arguments.end(), {"-p", std::to_string(writer)});
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t tracer = -1;
        ASSERT_EQ(::posix_spawnp(&tracer, "strace", nullptr, nullptr, argv.data(), environ), 0);
        const auto traced = [](pid_t pid) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("TracerPid:", 0) == 0)
                    return std::stoi(line.substr(10)) != 0;
            return false;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::all_of(writers.begin(), writers.end(), traced) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool allTraced = std::all_of(writers.begin(), writers.end(), traced);
        for (std::size_t w = 0; w < writers.size(); ++w)
            ASSERT_EQ(::write(go[1], "g", 1), 1);
        ::close(go[1]);
        int status = 0;
        for (const pid_t writer : writers) {
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        }
        ASSERT_EQ(::waitpid(tracer, &status, 0), tracer);
        ASSERT_TRUE(allTraced) << c.name << ": strace did not attach";
        const std::string opens = xbasetest::readBytes(log);
        EXPECT_NE(opens.find(t.table.filename().string()), std::string::npos) << c.name << ": the trace saw no open";
        EXPECT_EQ(opens.find("/proc/locks"), std::string::npos) << c.name;
    }
}
