// Sharing between handles: every work area is its own handle, so two areas of one process
// exclude each other as two programs do (the tests that run a second program are in
// tests/maker).
#include "tempdir.h"
#include "xbase/errors.h"
#include "xbase/file.h"
#include "xbase/orders.h"
#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <csignal>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace xbase;

namespace {

constexpr OpenOptions kShared{Sharing::Shared, Access::ReadWrite};
constexpr OpenOptions kExclusive{Sharing::Exclusive, Access::ReadWrite};

std::filesystem::path numbers(const xbasetest::TempDir &dir, int count)
{
    const auto path = dir / "ZAHLEN.DBF";
    WorkArea::create(path, {{"N", 'N', 6, 0}, {"TEXT", 'M', 10, 0}});
    WorkArea area(path, kExclusive);
    for (int i = 1; i <= count; ++i) {
        area.appendBlank();
        area.put("N", double(i));
    }
    area.close();
    return path;
}

// `numbers` with one tag (by default on N), opened shared by two handles.
struct TwoHandles
{
    xbasetest::TempDir dir;
    std::filesystem::path path;
    std::unique_ptr<WorkArea> a, b;
    std::unique_ptr<WorkAreaOrders> aOrders, bOrders;

    TwoHandles(int count, const std::string &forCondition)
        : TwoHandles(count, TagDefinition{"N", "STR(N,6)", forCondition, false, false})
    {
    }
    TwoHandles(int count, const TagDefinition &tag) : path(numbers(dir, count))
    {
        {
            WorkArea area(path, kExclusive);
            WorkAreaOrders orders(area);
            orders.createTag(tag);
        }
        a = std::make_unique<WorkArea>(path, kShared);
        aOrders = std::make_unique<WorkAreaOrders>(*a);
        b = std::make_unique<WorkArea>(path, kShared);
        bOrders = std::make_unique<WorkAreaOrders>(*b);
    }
};

OperationalError::Kind openFailure(const std::filesystem::path &path, OpenOptions options)
{
    try {
        WorkArea area(path, options);
    } catch (const OperationalError &e) {
        return e.kind();
    }
    ADD_FAILURE() << "opened";
    return OperationalError::Kind::Io;
}

} // namespace

TEST(Sharing, SharedAndExclusiveOpensExcludeEachOther)
{
    xbasetest::TempDir dir;
    const auto path = numbers(dir, 3);
    {
        WorkArea a(path, kShared);
        WorkArea b(path, OpenOptions{Sharing::Shared, Access::ReadOnly});
        EXPECT_EQ(openFailure(path, kExclusive), OperationalError::Kind::Locked);
        EXPECT_THROW(WorkArea::create(path, {{"X", 'C', 1, 0}}), OperationalError);
        EXPECT_EQ(b.recordCount(), 3u); // the table was not emptied
    }
    WorkArea exclusive(path, kExclusive);
    EXPECT_EQ(openFailure(path, kShared), OperationalError::Kind::Locked);
    EXPECT_EQ(openFailure(path, kExclusive), OperationalError::Kind::Locked);
}

TEST(Sharing, RecordAndFileLocksAreRefusedAtOnceWhileAnotherHandleHoldsThem)
{
    xbasetest::TempDir dir;
    const auto path = numbers(dir, 3);
    WorkArea a(path, kShared);
    WorkArea b(path, kShared);
    WorkArea reader(path, OpenOptions{Sharing::Shared, Access::ReadOnly});
    ASSERT_TRUE(a.lockRecord(1));
    EXPECT_TRUE(a.lockRecord(1));
    EXPECT_FALSE(b.lockRecord(1));
    EXPECT_TRUE(b.lockRecord(2));
    EXPECT_FALSE(b.lockFile());
    EXPECT_FALSE(a.lockFile());
    EXPECT_FALSE(reader.lockRecord(3)); // a read-only handle takes no locks
    EXPECT_EQ(a.lockedRecords(), (std::vector<std::uint32_t>{1}));

    a.unlockAll();
    b.unlockAll();
    ASSERT_TRUE(b.lockFile());
    EXPECT_TRUE(b.isLocked(3));
    EXPECT_FALSE(a.lockRecord(3));
    EXPECT_THROW(a.appendBlank(), OperationalError); // the file lock keeps appends out
    b.unlockAll();
    EXPECT_TRUE(a.lockRecord(3));
}

TEST(Sharing, AChangedRecordIsWrittenOnlyUnderItsLockAndSeenByOthersAfterAMove)
{
    xbasetest::TempDir dir;
    const auto path = numbers(dir, 3);
    WorkArea a(path, kShared);
    WorkArea b(path, kShared);
    b.goTop();
    b.skip(); // b stands on record 2 and has read record 3 ahead
    a.goTo(3);
    ASSERT_TRUE(a.lockRecord(3));
    a.put("N", 30.0);
    a.put("TEXT", std::string("von a"));
    a.commit();
    b.skip();
    EXPECT_EQ(std::get<double>(b.get("N")), 30.0);
    EXPECT_EQ(std::get<std::string>(b.get("TEXT")), "von a");

    b.put("N", 300.0);
    EXPECT_THROW(b.commit(), OperationalError); // a holds the lock
    b.refresh(); // drops b's change
    EXPECT_EQ(std::get<double>(b.get("N")), 30.0);
    a.unlockAll();

    // Without a lock of its own, a commit takes one for the write.
    b.put("N", 31.0);
    b.commit();
    EXPECT_FALSE(b.isLocked(3));
    a.refresh();
    EXPECT_EQ(std::get<double>(a.get("N")), 31.0);
}

TEST(Sharing, AppendsOfTwoHandlesCountEveryRecordAndKeepBothIndexed)
{
    const TwoHandles handles(0, "");
    WorkArea &a = *handles.a, &b = *handles.b;
    WorkAreaOrders &aOrders = *handles.aOrders, &bOrders = *handles.bOrders;
    for (int i = 1; i <= 20; ++i) {
        WorkArea &area = i % 2 ? a : b;
        area.appendBlank();
        area.put("N", double(i));
        area.put("TEXT", "memo " + std::to_string(i));
        area.commit();
    }
    EXPECT_EQ(a.recordCount(), 19u); // as a last saw it
    a.goBottom();
    EXPECT_EQ(a.recordCount(), 20u);
    EXPECT_TRUE(b.isLocked(20) && !b.isLocked(18)); // an append keeps only the new record locked
    for (WorkAreaOrders *orders : {&aOrders, &bOrders}) {
        ASSERT_TRUE(orders->setOrder("N"));
        for (int i = 1; i <= 20; ++i)
            EXPECT_TRUE(orders->seek(std::string(6 - std::to_string(i).size(), ' ') + std::to_string(i))) << i;
    }
    bOrders.seek("    17");
    EXPECT_EQ(std::get<std::string>(b.get("TEXT")), "memo 17"); // memo blocks were handed out once
}

TEST(Sharing, AnExclusiveTableReadInAnyOrderSeesItsOwnWrites)
{
    xbasetest::TempDir dir;
    const auto path = numbers(dir, 3000);
    WorkArea area(path, kExclusive);
    for (std::uint32_t r : {2999u, 7u, 1500u, 3000u, 1u}) {
        area.goTo(r);
        EXPECT_EQ(std::get<double>(area.get("N")), double(r));
        area.put("N", double(r) + 10000);
    }
    area.appendBlank();
    area.put("N", 3001.0);
    area.goTo(1500);
    EXPECT_EQ(std::get<double>(area.get("N")), 11500.0);
    area.goTo(3001);
    EXPECT_EQ(std::get<double>(area.get("N")), 3001.0);
    area.goTo(2);
    EXPECT_EQ(std::get<double>(area.get("N")), 2.0);
}

TEST(Sharing, ATagMadeOnASharedTableKeepsTheKeysOthersWroteMeanwhile)
{
    xbasetest::TempDir dir;
    const auto path = numbers(dir, 2);
    {
        WorkArea area(path, kExclusive);
        WorkAreaOrders orders(area);
        orders.createTag({"N", "STR(N,6)", "", false, false});
    }
    WorkArea a(path, kShared);
    WorkAreaOrders aOrders(a);
    WorkArea b(path, kShared);
    WorkAreaOrders bOrders(b);
    b.appendBlank();
    b.put("N", 3.0);
    b.commit();
    aOrders.createTag({"DESC", "STR(N,6)", "", false, true}); // a has not moved since b wrote

    WorkArea c(path, kShared);
    WorkAreaOrders cOrders(c);
    ASSERT_TRUE(cOrders.setOrder("N"));
    EXPECT_TRUE(cOrders.seek("     3"));
    ASSERT_TRUE(cOrders.setOrder("DESC"));
    cOrders.goTop();
    EXPECT_EQ(std::get<double>(c.get("N")), 3.0);
}

// The end of an exclusively opened table is written through a shared mapping; a program
// killed while appending must still leave every record it committed, in a table that opens
// and takes further records.
TEST(Sharing, AWriterKilledWhileAppendingExclusivelyLeavesEveryCommittedRecord)
{
    xbasetest::TempDir dir;
    const auto path = dir / "ROH.DBF";
    WorkArea::create(path, {{"N", 'N', 8, 0}, {"TEXT", 'C', 250, 0}});
    const auto text = [](long n) { return "Satz " + std::to_string(n); };
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(pipeEnds[0]);
        WorkArea area(path, kExclusive);
        for (long n = 1;; ++n) {
            area.appendBlank();
            area.put("N", double(n));
            area.put("TEXT", text(n));
            area.commit();
            const std::string line = std::to_string(n) + "\n";
            if (::write(pipeEnds[1], line.data(), line.size()) != ssize_t(line.size()))
                ::_exit(1);
        }
    }
    ::close(pipeEnds[1]);
    // Past several megabytes of room, then killed at once.
    constexpr long kBeforeKill = 20000;
    long committed = 0;
    std::string pending;
    char buffer[4096];
    while (committed < kBeforeKill) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0) << "the writer ended early";
        pending.append(buffer, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            committed = std::stol(pending.substr(0, end));
    }
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) { // reported before it died
        pending.append(buffer, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            committed = std::stol(pending.substr(0, end));
    }
    ::close(pipeEnds[0]);

    WorkArea area(path, kExclusive);
    ASSERT_GE(area.recordCount(), std::uint32_t(committed));
    for (long n = 1; n <= committed; ++n) {
        area.goTo(std::uint32_t(n));
        ASSERT_EQ(std::get<double>(area.get("N")), double(n));
        ASSERT_EQ(std::get<std::string>(area.get("TEXT")).substr(0, text(n).size()), text(n));
    }
    area.goBottom();
    const std::uint32_t before = area.recordCount();
    area.appendBlank();
    area.put("N", -1.0);
    area.close();
    WorkArea again(path, kShared);
    again.goBottom();
    EXPECT_EQ(again.recordCount(), before + 1);
    EXPECT_EQ(std::get<double>(again.get("N")), -1.0);
}

// The room reserved behind an exclusive table's end is given back: once closed, the file is
// its header, its records and the end mark, whether it was appended to or cut by a pack.
TEST(Sharing, AnExclusiveTableClosedAfterAppendsEndsWithItsLastRecord)
{
    xbasetest::TempDir dir;
    const auto path = numbers(dir, 5000);
    const auto expectExactEnd = [&](std::uint32_t records) {
        WorkArea area(path, OpenOptions{Sharing::Shared, Access::ReadOnly});
        ASSERT_EQ(area.recordCount(), records);
        EXPECT_EQ(std::filesystem::file_size(path),
                  area.header().headerLength + std::uint64_t(records) * area.header().recordLength + 1);
        EXPECT_EQ(xbasetest::readBytes(path).back(), '\x1A');
    };
    expectExactEnd(5000);
    {
        WorkArea area(path, kExclusive);
        for (int i = 0; i < 3000; ++i) {
            area.appendBlank();
            area.put("N", double(i));
        }
        area.goTo(2);
        area.deleteRecord();
        area.pack();
    }
    expectExactEnd(7999);
}

TEST(Sharing, TheDiskStateTellsWhatAnotherHandleDidToTheRecordRead)
{
    xbasetest::TempDir dir;
    const auto path = numbers(dir, 3);
    {
        WorkArea setup(path, kExclusive);
        setup.goTo(1);
        setup.put("TEXT", std::string("Satzung A"));
        setup.commit();
    }
    WorkArea mine(path, kShared);
    WorkArea other(path, kShared);
    mine.goTo(1);
    EXPECT_EQ(mine.diskState(), WorkArea::DiskState::Unchanged);

    // Another engine may rewrite a memo in its blocks, leaving the record's bytes alone: that
    // counts once the memo was read.
    const auto rewriteInPlace = [&](const std::string &text) {
        const std::size_t block = std::stoul(std::string(mine.recordBytes().substr(7, 10)));
        std::string memo = xbasetest::readBytes(dir / "ZAHLEN.FPT");
        memo.replace(block * 64 + 8, text.size(), text);
        xbasetest::writeBytes(dir / "ZAHLEN.FPT", memo);
    };
    rewriteInPlace("Satzung B");
    EXPECT_EQ(mine.diskState(), WorkArea::DiskState::Unchanged) << "the memo was never read here";
    mine.refresh();
    EXPECT_EQ(std::get<std::string>(mine.get("TEXT")), "Satzung B");
    rewriteInPlace("Satzung C");
    EXPECT_EQ(mine.diskState(), WorkArea::DiskState::Changed);
    // Ours go to new blocks: the record's bytes tell.
    mine.refresh();
    other.goTo(1);
    other.put("TEXT", std::string("Satzung D"));
    other.commit();
    EXPECT_EQ(mine.diskState(), WorkArea::DiskState::Changed);

    // What this handle wrote itself is the new reference.
    mine.refresh();
    mine.put("N", 10.0);
    mine.put("TEXT", std::string("meine Satzung"));
    mine.commit();
    EXPECT_EQ(mine.diskState(), WorkArea::DiskState::Unchanged);

    mine.goTo(2);
    other.goTo(2);
    other.put("N", 20.0);
    other.commit();
    mine.put("N", 21.0); // pending changes do not count, the file does
    EXPECT_EQ(mine.diskState(), WorkArea::DiskState::Changed);
    mine.refresh();

    mine.goTo(3);
    other.goTo(3);
    other.deleteRecord();
    other.commit();
    EXPECT_EQ(mine.diskState(), WorkArea::DiskState::Deleted);

    mine.appendBlank();
    EXPECT_EQ(mine.diskState(), WorkArea::DiskState::Unchanged) << "a new record has nothing on disk yet";
}

// A handle writing back its changes takes in what another handle wrote to the fields it left
// alone; a field both changed to different values (a memo by its text as read) is a conflict,
// and nothing is taken in. The same value on both sides is none.
TEST(Sharing, MergingWithTheDiskKeepsTheOtherHandlesFieldsAndRefusesAFieldBothChanged)
{
    xbasetest::TempDir dir;
    const auto path = numbers(dir, 4);
    WorkArea mine(path, kShared);
    WorkArea other(path, kShared);
    const auto text = [](const WorkArea &area) { return std::get<std::string>(area.get("TEXT")); };
    const auto number = [](const WorkArea &area) { return std::get<double>(area.get("N")); };

    // Each changed another field: both stay.
    mine.goTo(1);
    EXPECT_EQ(text(mine), "");
    other.goTo(1);
    other.put("TEXT", std::string("vom anderen"));
    other.commit();
    mine.put("N", 10.0);
    bool tookIn = false;
    EXPECT_EQ(mine.mergeWithDisk(&tookIn), WorkArea::DiskState::Unchanged);
    EXPECT_TRUE(tookIn);
    mine.commit();
    other.refresh();
    EXPECT_EQ(number(other), 10.0);
    EXPECT_EQ(text(other), "vom anderen");
    EXPECT_EQ(text(mine), "vom anderen");

    // Both changed N, to different values: refused, the pending change stays.
    mine.goTo(2);
    other.goTo(2);
    other.put("N", 20.0);
    other.commit();
    mine.put("N", 21.0);
    EXPECT_EQ(mine.mergeWithDisk(&tookIn), WorkArea::DiskState::Changed);
    EXPECT_FALSE(tookIn);
    EXPECT_EQ(number(mine), 21.0);
    EXPECT_TRUE(mine.dirty());
    mine.put("N", 20.0);   // the same value as the other: no conflict
    EXPECT_EQ(mine.mergeWithDisk(), WorkArea::DiskState::Unchanged);
    mine.refresh();

    // A memo read here and rewritten there in its place is a conflict with a memo written here.
    mine.goTo(1);
    EXPECT_EQ(text(mine), "vom anderen");
    other.goTo(1);
    other.put("TEXT", std::string("noch einmal"));
    other.commit();
    mine.put("TEXT", std::string("meins"));
    EXPECT_EQ(mine.mergeWithDisk(), WorkArea::DiskState::Changed);
    mine.refresh();
    EXPECT_EQ(text(mine), "noch einmal");

    mine.goTo(3);
    other.goTo(3);
    other.deleteRecord();
    other.commit();
    mine.put("N", 33.0);
    EXPECT_EQ(mine.mergeWithDisk(), WorkArea::DiskState::Deleted);
}

// A plain commit writes what its handle changed over the record as the other handle left it:
// the deletion flag counts as a change only where this handle set it, and a field both changed
// ends with this handle's value (the last writer's).
TEST(Sharing, ACommitWritesItsOwnChangesOverTheRecordAsTheOtherHandleLeftIt)
{
    const struct
    {
        const char *name;
        bool deletedBefore;
        std::function<void(WorkArea &)> theirs, mine;
        bool deleted;
        double n;
    } cases[] = {
        {"they delete, I change N", false, [](WorkArea &a) { a.deleteRecord(); },
         [](WorkArea &a) {
             a.put("N", 10.0);
             a.commit();
         },
         true, 10},
        {"they change N, I delete", false, [](WorkArea &a) { a.put("N", 20.0); }, [](WorkArea &a) { a.deleteRecord(); }, true,
         20},
        {"they recall, I change N", true, [](WorkArea &a) { a.recall(); },
         [](WorkArea &a) {
             a.put("N", 30.0);
             a.commit();
         },
         false, 30},
        {"both change N", false, [](WorkArea &a) { a.put("N", 40.0); },
         [](WorkArea &a) {
             a.put("N", 41.0);
             a.commit();
         },
         false, 41},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        xbasetest::TempDir dir;
        const auto path = numbers(dir, 1);
        if (c.deletedBefore) {
            WorkArea area(path, kExclusive);
            area.deleteRecord();
        }
        WorkArea mine(path, kShared);
        WorkArea other(path, kShared);
        mine.goTo(1);
        other.goTo(1);
        c.theirs(other);
        other.commit();
        c.mine(mine);
        WorkArea after(path, kShared);
        after.goTo(1);
        EXPECT_EQ(after.deleted(), c.deleted);
        EXPECT_EQ(std::get<double>(after.get("N")), c.n);
    }
}

// Work under the header lock may append and commit: their own holds of the lock are no second
// hold, whose release would let another program in before the work ends.
TEST(Sharing, WorkUnderTheHeaderLockMayAppendAndCommitAndKeepsOthersOutToItsEnd)
{
    xbasetest::TempDir dir;
    const auto path = numbers(dir, 1);
    WorkArea mine(path, kShared);
    WorkArea other(path, kShared);
    mine.underHeaderLock([&] {
        mine.appendBlank();
        mine.put("N", 2.0);
        mine.commit();
        mine.goTo(1);
        mine.put("N", 10.0);
        mine.commit();
        other.appendBlank();
        other.put("N", 3.0);
        setThreadLockWait(std::chrono::milliseconds(50));
        try {
            other.commit();
            ADD_FAILURE() << "another handle appended while the work held the lock";
        } catch (const OperationalError &e) {
            EXPECT_EQ(e.kind(), OperationalError::Kind::Locked) << e.what();
        }
        setThreadLockWait(std::nullopt);
    });
    other.commit();
    WorkArea after(path, kShared);
    std::vector<double> numbersFound;
    for (after.goTop(); !after.eof(); after.skip())
        numbersFound.push_back(std::get<double>(after.get("N")));
    EXPECT_EQ(numbersFound, (std::vector<double>{10, 2, 3}));
}

// The index write locks held over several changes and the reads between them: the changes'
// own takes and releases of the lock end no hold, so no other handle reads or changes a key
// before the holder lets go; then it sees every change.
TEST(Sharing, IndexWriteLocksHeldOverChangesAndReadsKeepOthersOutToTheEnd)
{
    TwoHandles h(3, "");
    ASSERT_TRUE(h.aOrders->setOrder("N") && h.bOrders->setOrder("N"));
    h.a->underHeaderLock([&] {
        h.aOrders->holdWriteLocks();
        h.a->appendBlank();
        h.a->put("N", 4.0);
        h.a->commit();
        h.aOrders->goTo(1);
        h.a->put("N", 5.0);
        h.a->commit();
        h.aOrders->goTop();
        EXPECT_EQ(std::get<double>(h.a->get("N")), 2.0);
        h.aOrders->skip();
        setThreadLockWait(std::chrono::milliseconds(50));
        try {
            h.bOrders->seek("     4");
            ADD_FAILURE() << "another handle read the index while its write lock was held";
        } catch (const OperationalError &e) {
            EXPECT_EQ(e.kind(), OperationalError::Kind::Locked) << e.what();
        }
        setThreadLockWait(std::nullopt);
        h.aOrders->releaseWriteLocks();
    });
    EXPECT_TRUE(h.bOrders->seek("     4"));
    EXPECT_TRUE(h.bOrders->seek("     5"));
    EXPECT_FALSE(h.bOrders->seek("     1"));
}

// Three handles take turns changing one table with an ascending, a descending and a FOR
// tag (enough keys for several leaves and page splits) while the others walk, seek and
// scope through it; each walk must see the order the records make at that moment, and a
// handle's place in the order outlives the others' changes.
TEST(Sharing, HandlesSeeEachOthersChangesInEveryOrderAsTheyHappen)
{
    xbasetest::TempDir dir;
    const auto path = dir / "NAMEN.DBF";
    WorkArea::create(path, {{"NAME", 'C', 12, 0}, {"GRUPPE", 'C', 1, 0}});
    {
        WorkArea area(path, kExclusive);
        WorkAreaOrders orders(area);
        orders.createTag({"NAME", "UPPER(NAME)", "", false, false});
        orders.createTag({"NAME_AB", "NAME", "", false, true});
        orders.createTag({"GRUPPE_A", "NAME", "GRUPPE = 'A'", false, false});
    }
    struct Handle
    {
        WorkArea area;
        WorkAreaOrders orders;
        explicit Handle(const std::filesystem::path &p) : area(p, kShared), orders(area) {}
    };
    std::vector<std::unique_ptr<Handle>> handles;
    for (int i = 0; i < 3; ++i)
        handles.push_back(std::make_unique<Handle>(path));

    struct Row
    {
        std::string name;
        char group;
    };
    std::vector<Row> rows; // record n at rows[n - 1]
    std::mt19937 random(11);
    const auto randomName = [&] {
        std::string name;
        for (std::size_t i = 0, n = 3 + random() % 9; i < n; ++i)
            name += char((i == 0 ? 'A' : 'a') + random() % 6);
        return name;
    };
    const auto upper = [](std::string s) {
        for (char &c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    // The records of a tag in its order, as record numbers.
    const auto expected = [&](const std::string &tag) {
        std::vector<std::pair<std::string, std::uint32_t>> keys;
        for (std::uint32_t r = 1; r <= rows.size(); ++r) {
            const Row &row = rows[r - 1];
            if (tag == "GRUPPE_A" && row.group != 'A')
                continue;
            std::string key = tag == "NAME" ? upper(row.name) : row.name;
            key.resize(12, ' ');
            keys.emplace_back(key, r);
        }
        std::sort(keys.begin(), keys.end());
        if (tag == "NAME_AB")
            std::reverse(keys.begin(), keys.end());
        std::vector<std::uint32_t> order;
        for (const auto &[key, recno] : keys)
            order.push_back(recno);
        return order;
    };
    const auto walk = [](Handle &h) {
        std::vector<std::uint32_t> order;
        for (h.orders.goTop(); !h.area.eof(); h.orders.skip())
            order.push_back(h.area.recNo());
        return order;
    };
    const char *const tags[] = {"NAME", "NAME_AB", "GRUPPE_A"};

    for (int step = 0; step < 400; ++step) {
        Handle &writer = *handles[random() % 3];
        if (rows.empty() || random() % 3 != 0) {
            rows.push_back({randomName(), random() % 2 ? 'A' : 'B'});
            writer.area.appendBlank();
            writer.area.put("NAME", rows.back().name);
            writer.area.put("GRUPPE", std::string(1, rows.back().group));
        } else {
            const auto recno = std::uint32_t(1 + random() % rows.size());
            rows[recno - 1] = {randomName(), random() % 2 ? 'A' : 'B'};
            writer.orders.goTo(recno);
            writer.area.put("NAME", rows[recno - 1].name);
            writer.area.put("GRUPPE", std::string(1, rows[recno - 1].group));
        }
        writer.area.commit();
        writer.area.unlockAll(); // an append keeps its record locked

        Handle &reader = *handles[random() % 3];
        const std::string tag = tags[random() % 3];
        ASSERT_TRUE(reader.orders.setOrder(tag));
        const std::vector<std::uint32_t> order = expected(tag);
        if (step % 25 == 0) {
            ASSERT_EQ(walk(reader), order) << "step " << step << ", tag " << tag;
        }
        if (order.size() < 3)
            continue;
        // A place in the order, another handle's change elsewhere, then the next steps.
        const std::size_t at = random() % (order.size() - 2);
        reader.orders.goTo(order[at]);
        Handle &other = *handles[(&reader == handles[0].get()) ? 1 : 0];
        other.area.appendBlank();
        rows.push_back({randomName(), 'B'});
        other.area.put("NAME", rows.back().name);
        other.area.put("GRUPPE", "B");
        other.area.commit();
        other.area.unlockAll();
        const std::vector<std::uint32_t> now = expected(tag);
        const auto from = std::find(now.begin(), now.end(), order[at]);
        ASSERT_NE(from, now.end());
        reader.orders.skip();
        if (std::next(from) == now.end()) {
            EXPECT_TRUE(reader.area.eof()) << "step " << step;
            continue;
        }
        EXPECT_EQ(reader.area.recNo(), *std::next(from)) << "step " << step << ", tag " << tag;
        reader.orders.skip(-1);
        EXPECT_EQ(reader.area.recNo(), *from) << "step " << step << ", tag " << tag;
        // A seek for the record's own key finds the first record with that key.
        const Row &row = rows[*from - 1];
        const std::string sought = tag == "NAME" ? upper(row.name) : row.name;
        EXPECT_TRUE(reader.orders.seek(sought)) << "step " << step;
    }
    for (auto &h : handles) {
        for (const char *tag : tags) {
            ASSERT_TRUE(h->orders.setOrder(tag));
            EXPECT_EQ(walk(*h), expected(tag)) << tag;
            const bool descending = tag == std::string("NAME_AB");
            h->orders.setTopScope(descending ? "D" : "C");
            h->orders.setBottomScope(descending ? "C" : "D");
            std::vector<std::uint32_t> scoped;
            for (const std::uint32_t r : expected(tag)) {
                const char first = tag == std::string("NAME") ? upper(rows[r - 1].name)[0] : rows[r - 1].name[0];
                if (first == 'C' || first == 'D')
                    scoped.push_back(r);
            }
            EXPECT_EQ(walk(*h), scoped) << tag << " scoped";
        }
    }
    handles.clear();
    WorkArea exclusive(path, kExclusive);
    WorkAreaOrders orders(exclusive);
    for (const char *tag : tags) {
        ASSERT_TRUE(orders.setOrder(tag));
        std::vector<std::uint32_t> order;
        for (orders.goTop(); !exclusive.eof(); orders.skip())
            order.push_back(exclusive.recNo());
        EXPECT_EQ(order, expected(tag)) << tag;
    }
}

// A unique tag changed by a handle that walks the pages (another handle wrote meanwhile)
// keeps one entry per key, as one holding its entries does.
TEST(Sharing, AUniqueTagChangedOnItsPagesKeepsOneEntryPerKey)
{
    TwoHandles handles(0, TagDefinition{"N", "STR(N,6)", "", true, false});
    WorkArea &a = *handles.a, &b = *handles.b;
    const auto append = [](WorkArea &area, double n) {
        area.appendBlank();
        area.put("N", n);
        area.commit();
        area.unlockAll();
    };
    for (const double n : {2.0, 4.0, 6.0})
        append(b, n);
    ASSERT_TRUE(handles.aOrders->setOrder("N"));
    handles.aOrders->goTop(); // a follows b's changes on the pages
    append(a, 4.0); // held already: no second entry
    append(a, 5.0);
    append(b, 5.0); // a's new key, seen by b on the pages
    std::vector<double> numbers;
    for (handles.aOrders->goTop(); !a.eof(); handles.aOrders->skip())
        numbers.push_back(std::get<double>(a.get("N")));
    EXPECT_EQ(numbers, (std::vector<double>{2, 4, 5, 6}));
    EXPECT_EQ(a.recordCount(), 6u);
}

TEST(Sharing, AChangeOverAnotherHandlesChangeMovesTheKeyTheRecordHasOnDisk)
{
    // The area changing the record last read it before the other handle changed its key:
    // the index must drop the key on disk, not the one the area read. (A FOR condition, as
    // no key count on open would repair such a tag.)
    const TwoHandles handles(3, "N <> 0");
    handles.aOrders->goTo(2);
    handles.bOrders->goTo(2);
    handles.b->put("N", 20.0);
    handles.b->commit();
    handles.a->put("N", 200.0);
    handles.a->commit();

    WorkArea check(handles.path, kShared);
    WorkAreaOrders orders(check);
    ASSERT_TRUE(orders.setOrder("N"));
    std::vector<double> walked;
    for (orders.goTop(); !check.eof(); orders.skip())
        walked.push_back(std::get<double>(check.get("N")));
    EXPECT_EQ(walked, (std::vector<double>{1, 3, 200}));
    EXPECT_FALSE(orders.seek("    20"));
}

namespace {

// The records of a table as a work area reads them.
class AreaRecords : public RecordSource
{
public:
    explicit AreaRecords(WorkArea &area) : m_area(area) {}
    std::uint32_t recordCount() override { return m_area.recordCount(); }
    std::string_view record(std::uint32_t recno) override
    {
        m_area.goTo(recno);
        return m_area.recordBytes();
    }

private:
    WorkArea &m_area;
};

} // namespace

// Another program writes the index whole and compactly (as one that takes itself to be
// alone with the file may) and cuts the file below the size this handle mapped: its next
// moves must read the new, shorter file (a mapping past the end of a file faults when read)
// and find every record in order.
TEST(Sharing, AMoveAfterAnotherHandleShortenedTheIndexReadsTheShorterFile)
{
    TwoHandles handles(0, "");
    WorkArea &b = *handles.b;
    std::mt19937 random(5);
    for (int i = 0; i < 3000; ++i) { // keys in random order: pages split half full
        b.appendBlank();
        b.put("N", double(random() % 100000));
        b.commit();
    }
    const auto cdx = std::filesystem::path(handles.path).replace_extension(".CDX");
    WorkArea reader(handles.path, kShared); // maps the index as far as it reaches now
    WorkAreaOrders readerOrders(reader);
    ASSERT_TRUE(readerOrders.setOrder("N"));
    readerOrders.goTop();
    const auto sizeBefore = std::filesystem::file_size(cdx);

    {
        WorkArea source(handles.path, {Sharing::Shared, Access::ReadOnly});
        AreaRecords records(source);
        CdxFile compact = CdxFile::open(cdx, source.fields(), nullptr, Access::ReadWrite, Sharing::Exclusive);
        compact.reindex(records);
        compact.flush();
    }
    ASSERT_LT(std::filesystem::file_size(cdx), sizeBefore);

    std::vector<double> walked;
    for (readerOrders.goTop(); !reader.eof(); readerOrders.skip())
        walked.push_back(std::get<double>(reader.get("N")));
    EXPECT_EQ(walked.size(), 3000u);
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
}
