// A table changed by a session that has not closed it cleanly carries a mark in its index; an
// open that finds it left by a session that ended otherwise checks every tag against the
// table. Power losses are emulated as the disk can hold them afterwards: a writer killed
// before it closes, then one of its files put back as it was before the change (the mark had
// reached the disk first).
#include "killedatwrite.h"
#include "lockrequests.h"
#include "loglines.h"
#include "tempdir.h"
#include "xbase/cdx_format.h"
#include "xbase/file.h"
#include "xbase/log.h"
#include "xbase/orders.h"
#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace xbase;
using xbasetest::killedAtWrite;
using xbasetest::writesOf;

namespace {

constexpr OpenOptions kShared{Sharing::Shared, Access::ReadWrite};
constexpr OpenOptions kExclusive{Sharing::Exclusive, Access::ReadWrite};
constexpr std::uint32_t kRecords = 40;

// Codes shared by a few records each; NUM differs from record to record.
std::string codeOf(std::uint32_t n)
{
    char text[8];
    std::snprintf(text, sizeof text, "C%03u", n % 13);
    return text;
}

// A tag on the code, a descending one on the number and one with a FOR condition.
std::filesystem::path makeTable(const xbasetest::TempDir &dir)
{
    const auto path = dir / "PLAN.DBF";
    WorkArea::create(path, {{"CODE", 'C', 10, 0}, {"NUM", 'N', 6, 0}, {"STATUS", 'C', 1, 0}});
    WorkArea area(path, kExclusive);
    WorkAreaOrders orders(area);
    orders.createTag({"CODE", "CODE", "", false, false});
    orders.createTag({"NUM", "STR(NUM,6)", "", false, true});
    orders.createTag({"ACTIVE", "CODE+STR(NUM,6)", "STATUS <> 'X'", false, false});
    for (std::uint32_t n = 1; n <= kRecords; ++n) {
        area.appendBlank();
        area.put("CODE", codeOf(n));
        area.put("NUM", double(n * 3));
        area.put("STATUS", std::string("A"));
    }
    return path;
}

std::string mark(const std::filesystem::path &index)
{
    return xbasetest::readBytes(index).substr(cdx::header::kChangedSinceClose, sizeof cdx::header::kChangedSinceCloseMark);
}

// The sessions that changed the table and have not closed cleanly, as the index counts them.
std::uint32_t sessions(const std::filesystem::path &index)
{
    const std::string bytes = xbasetest::readBytes(index).substr(cdx::header::kChangingSessions, 4);
    return std::uint32_t(std::uint8_t(bytes[0])) | std::uint32_t(std::uint8_t(bytes[1])) << 8
        | std::uint32_t(std::uint8_t(bytes[2])) << 16 | std::uint32_t(std::uint8_t(bytes[3])) << 24;
}

const std::string kMarked(cdx::header::kChangedSinceCloseMark, sizeof cdx::header::kChangedSinceCloseMark);
const std::string kCleared(sizeof cdx::header::kChangedSinceCloseMark, '\0');

// Another program that opens the table (shared unless told), makes `change` and is killed
// before it closes.
void changeAndDie(const std::filesystem::path &path, const std::function<void(WorkArea &)> &change,
                  OpenOptions options = kShared)
{
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            WorkArea area(path, options);
            WorkAreaOrders orders(area);
            change(area);
            std::raise(SIGKILL);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer did not get to its end";
}

struct ShowDeleted
{
    ShowDeleted() { setDeletedHidden(false); }
    ~ShowDeleted() { setDeletedHidden(true); }
};

std::string text(WorkArea &area, const char *field) { return std::get<std::string>(area.get(field)); }

std::string numberKey(WorkArea &area)
{
    char key[16];
    std::snprintf(key, sizeof key, "%6.0f", std::get<double>(area.get("NUM")));
    return key;
}

// Each tag's key of the current record, worked out here; nothing for a record its FOR
// condition leaves out. Keys are ASCII capitals, digits and blanks: byte order is the order.
std::optional<std::string> keyOf(WorkArea &area, const std::string &tag)
{
    std::string code = text(area, "CODE");
    code.resize(10, ' ');
    if (tag == "CODE")
        return code;
    if (tag == "NUM")
        return numberKey(area);
    if (text(area, "STATUS") == "X")
        return std::nullopt;
    return code + numberKey(area);
}

// Every tag walks the records in the order their keys give (a descending tag in reverse),
// holds nothing else, and an exact seek of every record's key lands on a record with it.
void expectEverySeekRight(WorkArea &area, WorkAreaOrders &orders, const std::string &context)
{
    const ShowDeleted all;
    for (const std::string tag : {"CODE", "NUM", "ACTIVE"}) {
        std::vector<std::pair<std::string, std::uint32_t>> expected;
        for (std::uint32_t recno = 1; recno <= area.recordCount(); ++recno) {
            area.goTo(recno);
            if (const std::optional<std::string> key = keyOf(area, tag))
                expected.emplace_back(*key, recno);
        }
        std::sort(expected.begin(), expected.end());
        if (tag == "NUM")
            std::reverse(expected.begin(), expected.end());
        ASSERT_TRUE(orders.setOrder(tag));
        std::vector<std::pair<std::string, std::uint32_t>> walked;
        // An index that disagrees with the table can send a walk round in circles.
        for (orders.goTop(); !area.eof() && walked.size() <= expected.size(); orders.skip())
            walked.emplace_back(keyOf(area, tag).value_or("(outside the condition)"), area.recNo());
        EXPECT_EQ(walked, expected) << context << ", tag " << tag;
        for (const auto &[key, recno] : expected) {
            EXPECT_TRUE(orders.seek(key, SeekMatch::Exact)) << context << ", tag " << tag << ", record " << recno;
            EXPECT_EQ(keyOf(area, tag), key) << context << ", tag " << tag << ", record " << recno;
        }
    }
    orders.setOrder("");
}

} // namespace

// (a) the old index back after a replace, (b) the old table back after a replace, (c) a
// record leaving a FOR tag as it is deleted, with either file put back: the next open, alone
// with the table, finds the tags that disagree, rebuilds them and says so; a later open after
// its clean close checks nothing.
TEST(UncleanEnd, AnIndexThatDisagreesWithItsTableAfterAPowerLossIsFoundAndRebuiltAtTheNextOpen)
{
    struct Case
    {
        const char *name;
        std::function<void(WorkArea &)> change;
        bool oldIndexBack; // else the old table
        std::vector<std::string> disagreeing;
        std::string goneCode; // a code no record holds afterwards (others are checked with every seek)
        OpenOptions reopen;
    };
    const auto replace = [](WorkArea &area) {
        area.goTo(5);
        area.put("CODE", std::string("Z999"));
        area.commit();
    };
    const auto withdraw = [](WorkArea &area) {
        area.goTo(5);
        area.put("STATUS", std::string("X"));
        area.deleteRecord();
        area.commit();
    };
    const std::vector<Case> cases = {
        {"old index after a replace", replace, true, {"CODE", "ACTIVE"}, "", kShared},
        {"old table after a replace", replace, false, {"CODE", "ACTIVE"}, "Z999", kExclusive},
        {"old index after a delete leaving a FOR tag", withdraw, true, {"ACTIVE"}, "", kExclusive},
        {"old table after a delete leaving a FOR tag", withdraw, false, {"ACTIVE"}, "", kShared},
    };
    for (const Case &c : cases) {
        xbasetest::TempDir dir;
        const auto path = makeTable(dir);
        const auto index = companionPath(path, ".CDX");
        ASSERT_EQ(mark(index), kCleared) << c.name << ": the clean close left the mark";
        const auto before = dir / "before";
        std::filesystem::copy_file(c.oldIndexBack ? index : path, before);

        changeAndDie(path, c.change);
        ASSERT_EQ(mark(index), kMarked) << c.name << ": the change went ahead without the mark";
        if (c.oldIndexBack) {
            std::string old = xbasetest::readBytes(before);
            old.replace(cdx::header::kChangedSinceClose, kMarked.size(), kMarked);
            xbasetest::writeBytes(index, old);
        } else {
            std::filesystem::copy_file(before, path, std::filesystem::copy_options::overwrite_existing);
        }

        {
            xbasetest::LogLines log;
            WorkArea area(path, c.reopen);
            WorkAreaOrders orders(area);
            ASSERT_EQ(log.lines.size(), 1u) << c.name;
            const std::string &line = log.lines.front();
            EXPECT_NE(line.find(path.string()), std::string::npos) << c.name << ": " << line;
            EXPECT_NE(line.find("neu aufgebaut"), std::string::npos) << c.name << ": " << line;
            for (const std::string tag : {"CODE", "NUM", "ACTIVE"}) {
                const bool named = line.find(" " + tag) != std::string::npos;
                const bool disagreed = std::count(c.disagreeing.begin(), c.disagreeing.end(), tag) != 0;
                EXPECT_EQ(named, disagreed) << c.name << ", tag " << tag << ": " << line;
            }
            expectEverySeekRight(area, orders, c.name);
            if (!c.goneCode.empty()) {
                orders.setOrder("CODE");
                EXPECT_FALSE(orders.seek(c.goneCode, SeekMatch::Exact)) << c.name << ": found on record " << area.recNo();
            }
        }
        EXPECT_EQ(mark(index), kCleared) << c.name;
        xbasetest::LogLines log;
        WorkArea area(path, kShared);
        WorkAreaOrders orders(area);
        EXPECT_TRUE(log.lines.empty()) << c.name << ": " << log.lines.front();
        expectEverySeekRight(area, orders, std::string(c.name) + ", opened again");
    }
}

// The mark is on disk from the first change on and goes with the clean close of the last
// session that changed the table, whoever else has it open then (another engine, a program of
// ours that reads or opened it read-only): the next open checks nothing. Only a session that
// changed the table and never closed it (a killed writer) leaves the mark for the next open,
// which checks.
TEST(UncleanEnd, TheMarkGoesWithTheLastCleanCloseOfASessionThatChangedTheTable)
{
    struct Case
    {
        const char *other;
        std::function<std::function<void()>(const std::filesystem::path &)> open; // answers its close
        bool otherChanges;  // so the mark stays until the other closes
        bool checkExpected; // at the open after both
    };
    const auto ours = [](OpenOptions options, bool change) {
        return [options, change](const std::filesystem::path &path) {
            auto area = std::make_shared<WorkArea>(path, options);
            auto orders = std::make_shared<WorkAreaOrders>(*area);
            orders->setOrder("CODE");
            orders->seek(codeOf(3));
            if (change) {
                area->goTo(9);
                area->put("NUM", 777.0);
                area->commit();
            }
            return std::function<void()>([area, orders]() mutable {
                orders.reset();
                area.reset();
            });
        };
    };
    const std::vector<Case> cases = {
        {"another engine's shared open",
         [](const std::filesystem::path &path) {
             const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
             EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
             return std::function<void()>([fd] { ::close(fd); });
         },
         false, false},
        {"a read-only open of ours", ours(OpenOptions{Sharing::Shared, Access::ReadOnly}, false), false, false},
        {"a read-write open of ours that reads", ours(kShared, false), false, false},
        {"a read-write open of ours that changes the table", ours(kShared, true), true, false},
        {"a writer of ours killed after its change",
         [](const std::filesystem::path &path) {
             changeAndDie(path, [](WorkArea &area) {
                 area.goTo(11);
                 area.put("CODE", std::string("K11"));
                 area.commit();
             });
             return std::function<void()>([] {});
         },
         true, true},
    };
    for (const Case &c : cases) {
        xbasetest::TempDir dir;
        const auto path = makeTable(dir);
        const auto index = companionPath(path, ".CDX");
        xbasetest::LogLines log;
        std::function<void()> closeOther;
        {
            WorkArea area(path, kShared);
            WorkAreaOrders orders(area);
            closeOther = c.open(path);
            area.goTo(7);
            area.put("NUM", 999.0);
            area.commit();
            EXPECT_EQ(mark(index), kMarked) << c.other << ": the first change did not mark the index";
        }
        EXPECT_EQ(mark(index), c.otherChanges ? kMarked : kCleared) << c.other << ", after our close";
        closeOther();
        EXPECT_EQ(mark(index) == kMarked, c.checkExpected) << c.other << ", after both closed";
        EXPECT_EQ(sessions(index), c.checkExpected ? 1u : 0u) << c.other;
        EXPECT_TRUE(log.lines.empty()) << c.other << ": " << log.lines.front();

        {
            // After the check the open counts itself in place of the dead session, and its
            // clean close ends the count.
            WorkArea again(path, kShared);
            WorkAreaOrders againOrders(again);
            if (c.checkExpected) {
                ASSERT_EQ(log.lines.size(), 1u) << c.other;
                EXPECT_NE(log.lines.front().find("alle stimmen mit ihr überein"), std::string::npos) << log.lines.front();
                EXPECT_EQ(sessions(index), 1u) << c.other;
            } else {
                EXPECT_TRUE(log.lines.empty()) << c.other << ": " << log.lines.front();
            }
            expectEverySeekRight(again, againOrders, c.other);
        }
        EXPECT_EQ(mark(index), kCleared) << c.other << ", after the open after both";
        EXPECT_EQ(sessions(index), 0u) << c.other;
    }
}

// The indexes' clean close needs the table open: a work area closed or destroyed before its
// orders closes them first, and the next open finds nothing to check.
TEST(UncleanEnd, AWorkAreaEndedBeforeItsOrdersStillClosesCleanly)
{
    const std::vector<std::pair<const char *, std::function<void(std::unique_ptr<WorkArea> &)>>> endings = {
        {"close()", [](std::unique_ptr<WorkArea> &area) { area->close(); }},
        {"destroyed", [](std::unique_ptr<WorkArea> &area) { area.reset(); }},
    };
    for (const auto &[ending, end] : endings) {
        xbasetest::TempDir dir;
        const auto path = makeTable(dir);
        const auto index = companionPath(path, ".CDX");
        auto area = std::make_unique<WorkArea>(path, kShared);
        auto orders = std::make_unique<WorkAreaOrders>(*area);
        area->goTo(4);
        area->put("CODE", std::string("Q4"));
        area->commit();
        area->goTo(6); // a change still pending is committed with its keys
        area->put("CODE", std::string("Q6"));
        end(area);
        orders.reset();
        area.reset();
        EXPECT_EQ(mark(index), kCleared) << ending;
        EXPECT_EQ(sessions(index), 0u) << ending;

        xbasetest::LogLines log;
        WorkArea again(path, kShared);
        WorkAreaOrders againOrders(again);
        EXPECT_TRUE(log.lines.empty()) << ending << ": " << log.lines.front();
        expectEverySeekRight(again, againOrders, ending);
        againOrders.setOrder("CODE");
        EXPECT_TRUE(againOrders.seek("Q6", SeekMatch::Exact)) << ending;
    }
}

// A memo file that comes back from before the memos a killed writer wrote (a new memo, a
// longer one replacing another): the next open alone with the table finds the records that
// point past the memo file's end, clears their pointers and says so, so the memo another
// record gets next is not shown as theirs, and a change of their memo does not overwrite it.
// A memo file whose header alone comes back older keeps every memo; its next free block is
// raised to its end, so no other program hands those blocks out again.
TEST(UncleanEnd, MemoPointersPastAnOldMemoFilesEndAreClearedAndNoMemoIsWrittenOverAnother)
{
    for (const bool headerOnly : {false, true}) {
        SCOPED_TRACE(headerOnly ? "old memo header back" : "old memo file back");
        xbasetest::TempDir dir;
        const auto path = dir / "NOTES.DBF";
        const auto memoPath = dir / "NOTES.FPT";
        WorkArea::create(path, {{"CODE", 'C', 10, 0}, {"NOTE", 'M', 10, 0}});
        {
            WorkArea area(path, kExclusive);
            WorkAreaOrders orders(area);
            orders.createTag({"CODE", "CODE", "", false, false});
            for (std::uint32_t n = 1; n <= 10; ++n) {
                area.appendBlank();
                area.put("CODE", codeOf(n));
                if (n <= 6)
                    area.put("NOTE", "Notiz " + std::to_string(n));
            }
        }
        const std::string oldMemo = xbasetest::readBytes(memoPath);
        changeAndDie(path, [](WorkArea &area) {
            area.goTo(9);
            area.put("NOTE", std::string("Neu 9"));
            area.goTo(3);
            area.put("NOTE", std::string(200, 'L'));
            area.commit();
        });
        if (headerOnly) {
            std::string memo = xbasetest::readBytes(memoPath);
            memo.replace(0, 512, oldMemo.substr(0, 512));
            xbasetest::writeBytes(memoPath, memo);
        } else {
            xbasetest::writeBytes(memoPath, oldMemo);
        }

        xbasetest::LogLines log;
        WorkArea area(path, kShared);
        WorkAreaOrders orders(area);
        const auto memoLines = std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string &line) {
            return line.find(path.string()) != std::string::npos && line.find("Memo") != std::string::npos;
        });
        if (headerOnly) {
            EXPECT_EQ(memoLines, 0);
            const std::string memo = xbasetest::readBytes(memoPath);
            const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(memo[i])); };
            EXPECT_EQ(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3), memo.size() / 64);
            area.goTo(9);
            EXPECT_EQ(text(area, "NOTE"), "Neu 9");
            continue;
        }
        ASSERT_EQ(memoLines, 1) << (log.lines.empty() ? "no log line" : log.lines.back());
        const std::string &line = *std::find_if(log.lines.begin(), log.lines.end(), [](const std::string &l) {
            return l.find("Memo") != std::string::npos;
        });
        EXPECT_NE(line.find("Datensätze 3, 9"), std::string::npos) << line;
        area.goTo(3);
        EXPECT_EQ(text(area, "NOTE"), "");
        area.goTo(7);
        area.put("NOTE", std::string("Notiz sieben"));
        area.commit();
        area.goTo(9);
        EXPECT_EQ(text(area, "NOTE"), "") << "record 9 shows another record's memo";
        area.put("NOTE", std::string("x"));
        area.commit();
        area.goTo(7);
        EXPECT_EQ(text(area, "NOTE"), "Notiz sieben");
        for (std::uint32_t n = 1; n <= 6; ++n) {
            if (n == 3)
                continue;
            area.goTo(n);
            EXPECT_EQ(text(area, "NOTE"), "Notiz " + std::to_string(n)) << "record " << n;
        }
    }
}

namespace {

// Another program of ours, a process that runs `body` and takes its steps when the test says
// so: `pause(word)` tells the test `word` and waits for its go.
class SteppedProgram
{
public:
    using Pause = std::function<void(char)>;
    explicit SteppedProgram(const std::function<void(const Pause &)> &body)
    {
        int toChild[2], toTest[2];
        if (::pipe(toChild) != 0 || ::pipe(toTest) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toChild[1]);
            ::close(toTest[0]);
            const Pause pause = [&](char word) {
                char go = 0;
                if (::write(toTest[1], &word, 1) != 1 || ::read(toChild[0], &go, 1) != 1)
                    ::_exit(2);
            };
            try {
                body(pause);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(toTest[1]);
        m_go = toChild[1];
        m_words = toTest[0];
    }
    ~SteppedProgram()
    {
        ::close(m_go);
        ::close(m_words);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    SteppedProgram(const SteppedProgram &) = delete;
    SteppedProgram &operator=(const SteppedProgram &) = delete;

    pid_t pid() const { return m_pid; }
    // The program's next word; 0 when it ended without one.
    char word()
    {
        char w = 0;
        return ::read(m_words, &w, 1) == 1 ? w : 0;
    }
    void go()
    {
        const char g = 'g';
        if (::write(m_go, &g, 1) != 1)
            throw std::runtime_error("the program is gone");
    }
    // How the program ended: its exit status, or -signal.
    int end()
    {
        int status = 0;
        ::waitpid(std::exchange(m_pid, -1), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    int m_words = -1;
};

// A write lock of another program on the lock byte of the index or the table's append lock
// (both at 0x7FFFFFFE), held until release().
class LockedElsewhere
{
public:
    explicit LockedElsewhere(const std::filesystem::path &file) : m_fd(::open(file.c_str(), O_RDWR | O_CLOEXEC))
    {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x7FFFFFFE;
        lock.l_len = 1;
        if (m_fd < 0 || ::fcntl(m_fd, F_OFD_SETLK, &lock) != 0)
            throw std::runtime_error("cannot lock " + file.string());
    }
    ~LockedElsewhere() { release(); }
    void release()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd;
};

} // namespace

// A program that waits for a lock while the only other session that changed the table closes
// cleanly, forced in that order (the waiting program stopped until the close is through):
// its first change, waiting for the index lock, counts it once, so after both closes nothing
// is left to check; its open, waiting for the append lock to check the table, finds nothing
// left to check. A waiting program killed after its change still leaves the check behind.
TEST(UncleanEnd, AProgramThatWaitsWhileAnotherSessionClosesLeavesNothingToCheck)
{
    struct Case
    {
        const char *step;
        std::function<void(WorkArea &)> change; // none: the step is the open
        bool killed;
    };
    const auto append = [](WorkArea &area) {
        area.appendBlank();
        area.put("CODE", std::string("NEU"));
        area.put("NUM", 4242.0);
        area.commit();
    };
    const auto replace = [](WorkArea &area) {
        area.goTo(12);
        area.put("CODE", std::string("GEAENDERT"));
        area.commit();
    };
    const std::vector<Case> cases = {{"an append", append, false},
                                     {"a replace of a key", replace, false},
                                     {"an append", append, true},
                                     {"the open", nullptr, false}};
    for (const Case &c : cases) {
        const std::string context = std::string(c.step) + (c.killed ? ", then killed" : ", then closed");
        xbasetest::TempDir dir;
        const auto path = makeTable(dir);
        const auto index = companionPath(path, ".CDX");
        xbasetest::LogLines log;
        auto closing = std::make_unique<WorkArea>(path, kShared);
        auto closingOrders = std::make_unique<WorkAreaOrders>(*closing);
        closing->goTo(3);
        closing->put("NUM", 303.0);
        closing->commit();
        ASSERT_EQ(sessions(index), 1u) << context;

        // Its words: 'c' after the step, 'L' instead when it logged a line.
        SteppedProgram waiting([&](const SteppedProgram::Pause &pause) {
            int lines = 0;
            setLogSink([&](const std::string &) { ++lines; });
            std::unique_ptr<WorkArea> area;
            std::unique_ptr<WorkAreaOrders> orders;
            const auto open = [&] {
                area = std::make_unique<WorkArea>(path, kShared);
                orders = std::make_unique<WorkAreaOrders>(*area);
            };
            if (c.change)
                open();
            pause('o');
            if (c.change)
                c.change(*area);
            else
                open();
            pause(lines ? 'L' : 'c');
            if (c.killed)
                std::raise(SIGKILL);
        });
        ASSERT_EQ(waiting.word(), 'o') << context;
        // The first change waits for the index lock, the open's check for the append lock.
        LockedElsewhere held(c.change ? index : path);
        waiting.go();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Its request for the held byte itself, not just any lock call it is in: stopped in an
        // uncontended one, it could stop holding a lock the close waits for. Seen once is
        // enough: /proc/locks, read a page at a time while other programs' locks come and go,
        // can miss it when asked again.
        const auto waitsForTheLock = [&] {
            return xbasetest::lockRequestWaiting(c.change ? index : path, 0x7FFFFFFE, xbasetest::LockOwner::Handle);
        };
        bool waits = false;
        while (!(waits = waitsForTheLock()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(waits) << context << ": the program did not wait for the lock";
        ::kill(waiting.pid(), SIGSTOP);
        int status = 0;
        ASSERT_EQ(::waitpid(waiting.pid(), &status, WUNTRACED), waiting.pid());
        held.release();
        closingOrders.reset();
        closing.reset();
        ::kill(waiting.pid(), SIGCONT);
        EXPECT_EQ(waiting.word(), 'c') << context << ": the waiting program logged a line";
        waiting.go();
        EXPECT_EQ(waiting.end(), c.killed ? -SIGKILL : 0) << context;

        EXPECT_EQ(sessions(index), c.killed ? 1u : 0u) << context;
        EXPECT_EQ(mark(index), c.killed ? kMarked : kCleared) << context;
        WorkArea again(path, kShared);
        WorkAreaOrders againOrders(again);
        EXPECT_EQ(log.lines.size(), c.killed ? 1u : 0u) << context << (log.lines.empty() ? "" : ": " + log.lines.front());
        expectEverySeekRight(again, againOrders, context);
    }
}

// Two programs that open the table, append and close in loops at the same time: no open
// finds a count that a live program does not hold, so none checks the tags or writes the
// line of a table not closed properly, and the last close leaves no count.
TEST(UncleanEnd, ProgramsOpeningAndClosingInLoopsLeaveNoCountBehind)
{
    constexpr int kCycles = 500; // each, so 1,000 cycles in all
    xbasetest::TempDir dir;
    const auto path = makeTable(dir);
    const auto index = companionPath(path, ".CDX");
    std::vector<std::unique_ptr<SteppedProgram>> programs;
    for (int p = 0; p < 2; ++p)
        programs.push_back(std::make_unique<SteppedProgram>([&, p](const SteppedProgram::Pause &pause) {
            int checks = 0;
            setLogSink([&](const std::string &line) { checks += line.find("nicht ordnungsgemäß") != std::string::npos; });
            pause('r');
            for (int cycle = 0; cycle < kCycles; ++cycle) {
                WorkArea area(path, kShared);
                WorkAreaOrders orders(area);
                area.appendBlank();
                area.put("CODE", "P" + std::to_string(p));
                area.put("NUM", double(cycle));
                area.commit();
            }
            pause(char('0' + std::min(checks, 9)));
        }));
    for (auto &program : programs)
        ASSERT_EQ(program->word(), 'r');
    for (auto &program : programs)
        program->go();
    for (auto &program : programs) {
        EXPECT_EQ(program->word(), '0') << "opens of a program that checked after nobody died (9: nine or more)";
        program->go();
        EXPECT_EQ(program->end(), 0);
    }
    EXPECT_EQ(sessions(index), 0u);
    EXPECT_EQ(mark(index), kCleared);
    xbasetest::LogLines log;
    WorkArea again(path, kShared);
    WorkAreaOrders againOrders(again);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_EQ(again.recordCount(), kRecords + 2 * kCycles);
}

namespace {

// A table of five records, each with its number and a memo of 100 bytes; the last one's memo
// ends the memo file. A tag on the number, so that a change writes index pages as well.
std::filesystem::path memoTable(const xbasetest::TempDir &dir)
{
    const auto path = dir / "MEMOS.DBF";
    WorkArea::create(path, {{"NUM", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
    WorkArea area(path, kExclusive);
    WorkAreaOrders orders(area);
    orders.createTag({"NUM", "STR(NUM,6)", "", false, false});
    for (std::uint32_t n = 1; n <= 5; ++n) {
        area.appendBlank();
        area.put("NUM", double(n));
        area.put("NOTE", std::string(100, char('0' + n)));
    }
    return path;
}

struct RecordSeen
{
    double num;
    std::string note;
    bool operator==(const RecordSeen &) const = default;
};

std::ostream &operator<<(std::ostream &out, const RecordSeen &record)
{
    return out << "NUM " << record.num << ", NOTE " << record.note.size() << " bytes \"" << record.note.substr(0, 12)
               << "…\"";
}

RecordSeen seen(WorkArea &area)
{
    return {std::get<double>(area.get("NUM")), std::get<std::string>(area.get("NOTE"))};
}

} // namespace

// A replace of a number and a memo killed right after any one of its writes (memo, memo
// header, record, index pages, and those of the open and the clean close around it), on a
// shared and an exclusive open: the next open finds the
// record as committed or as changed, never the old number with the new memo, every other
// record untouched, and a memo written afterwards goes over no record's memo.
TEST(UncleanEnd, AMemoReplaceKilledAtAnyWriteLeavesEveryRecordAsCommittedOrAsChanged)
{
    struct Case
    {
        const char *name;
        std::uint32_t recno;
        std::size_t length; // of the new memo
    };
    const std::vector<Case> cases = {{"same length", 1, 100},
                                     {"shorter", 2, 20},
                                     {"longer", 3, 300},
                                     {"the memo that ends the file, longer", 5, 300},
                                     {"the memo that ends the file, shorter", 5, 20}};
    for (const OpenOptions options : {kShared, kExclusive}) {
        for (const Case &c : cases) {
            const std::string name =
                std::string(c.name) + (options.sharing == Sharing::Shared ? ", shared" : ", exclusive");
            const RecordSeen changed{42, std::string(c.length, 'N')};
            const auto change = [&](WorkArea &area) {
                area.goTo(c.recno);
                area.put("NUM", changed.num);
                area.put("NOTE", changed.note);
                area.commit();
            };
            // The open and the close count as well: a kill before the change, and one after
            // it before the index is closed cleanly, leave the record as committed or changed.
            const auto openAndChange = [&](const std::filesystem::path &path) {
                WorkArea area(path, options);
                WorkAreaOrders orders(area);
                change(area);
            };
            std::size_t writes = 0;
            {
                xbasetest::TempDir dir;
                const auto path = memoTable(dir);
                writes = writesOf([&] { openAndChange(path); });
            }
            ASSERT_GE(writes, 3u) << name; // the memo, the memo file's header, the record at least
            for (std::size_t killAt = 1; killAt <= writes; ++killAt) {
                const std::string context = name + ", killed after write " + std::to_string(killAt);
                xbasetest::TempDir dir;
                const auto path = memoTable(dir);
                killedAtWrite(killAt, [&] { openAndChange(path); });
                const xbasetest::LogLines log;
                WorkArea area(path, kShared);
                WorkAreaOrders orders(area);
                const auto committed = [](std::uint32_t n) { return RecordSeen{double(n), std::string(100, char('0' + n))}; };
                const auto expectEveryRecord = [&](const std::string &when) {
                    for (std::uint32_t n = 1; n <= 5; ++n) {
                        area.goTo(n);
                        const RecordSeen found = seen(area);
                        if (n == c.recno) {
                            EXPECT_TRUE(found == committed(n) || found == changed) << context << when << ": " << found;
                        } else if (n != 4) {
                            EXPECT_EQ(found, committed(n)) << context << when << ", record " << n;
                        }
                    }
                };
                expectEveryRecord("");
                area.goTo(4);
                area.put("NOTE", std::string(150, 'V'));
                area.appendBlank();
                area.put("NUM", 6.0);
                area.put("NOTE", std::string(80, 'W'));
                area.commit();
                expectEveryRecord(", then memos written");
                area.goTo(4);
                EXPECT_EQ(std::get<std::string>(area.get("NOTE")), std::string(150, 'V')) << context;
                area.goTo(6);
                EXPECT_EQ(std::get<std::string>(area.get("NOTE")), std::string(80, 'W')) << context;
                orders.setOrder("NUM");
                EXPECT_TRUE(orders.seek("     4", SeekMatch::Exact)) << context;
            }
        }
    }
}

namespace {

// Whether `name` is one of the table's own files (the rest are what a killed program left).
std::vector<std::string> filesIn(const xbasetest::TempDir &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string noteOf(std::uint32_t n) { return std::string(10 + (n * 37) % 250, char('a' + n % 26)) + std::to_string(n); }

} // namespace

// 300 records with memos of many lengths, every third deleted, a tag on the number: a pack
// killed after any one of its writes leaves every live record once with its own memo, the
// next open finds the index in step, and a second pack finishes the work: the live records
// alone, in their order, the memo file cut behind their memos, nothing left beside the table.
TEST(UncleanEnd, APackKilledAtAnyWriteLeavesEveryLiveRecordOnceWithItsMemo)
{
    constexpr std::uint32_t kCount = 300;
    xbasetest::TempDir fixture(xbasetest::memoryFolder());
    const auto table = fixture / "PACK.DBF";
    {
        WorkArea::create(table, {{"NUM", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
        WorkArea area(table, kExclusive);
        WorkAreaOrders orders(area);
        orders.createTag({"NUM", "STR(NUM,6)", "", false, false});
        for (std::uint32_t n = 1; n <= kCount; ++n) {
            area.appendBlank();
            area.put("NUM", double(n));
            area.put("NOTE", noteOf(n));
        }
        for (std::uint32_t n = 3; n <= kCount; n += 3) {
            area.goTo(n);
            area.deleteRecord();
        }
    }
    std::vector<std::uint32_t> live;
    std::uint64_t packedMemoSize = 512;
    for (std::uint32_t n = 1; n <= kCount; ++n)
        if (n % 3 != 0) {
            live.push_back(n);
            packedMemoSize += (8 + noteOf(n).size() + 63) / 64 * 64;
        }
    const auto copyFixture = [&](const xbasetest::TempDir &dir) {
        for (const char *name : {"PACK.DBF", "PACK.FPT", "PACK.CDX"})
            std::filesystem::copy_file(fixture / name, dir / name);
        return dir / "PACK.DBF";
    };
    const auto pack = [](const std::filesystem::path &path) {
        WorkArea area(path, kExclusive);
        WorkAreaOrders orders(area);
        area.pack();
    };
    // The live records as a shared open finds them, by number; deleted ones may still stand.
    // With the index: also what a seek finds.
    const auto expectLiveOnce = [&](const std::filesystem::path &path, const std::string &context, bool withIndex) {
        const ShowDeleted all;
        WorkArea area(path, kShared);
        std::optional<WorkAreaOrders> orders;
        if (withIndex)
            orders.emplace(area);
        std::vector<std::uint32_t> found;
        for (area.goTop(); !area.eof(); area.skip()) {
            if (area.deleted())
                continue;
            const auto n = std::uint32_t(std::get<double>(area.get("NUM")));
            found.push_back(n);
            EXPECT_EQ(text(area, "NOTE"), noteOf(n)) << context << ", record with NUM " << n;
        }
        EXPECT_EQ(found, live) << context;
        if (!withIndex)
            return;
        orders->setOrder("NUM");
        for (const std::uint32_t n : {1u, 2u, 4u, 149u, 298u, 299u}) {
            char key[8];
            std::snprintf(key, sizeof key, "%6u", n);
            EXPECT_TRUE(orders->seek(key, SeekMatch::Exact)) << context << ", NUM " << n;
            EXPECT_EQ(std::get<double>(area.get("NUM")), double(n)) << context;
        }
    };

    std::size_t writes = 0;
    {
        xbasetest::TempDir dir(xbasetest::memoryFolder());
        const auto path = copyFixture(dir);
        writes = writesOf([&] { pack(path); });
        expectLiveOnce(path, "unkilled", true);
        EXPECT_EQ(std::filesystem::file_size(dir / "PACK.FPT"), packedMemoSize);
    }
    ASSERT_GE(writes, live.size()); // every moved memo's record is written at least
    const std::vector<std::string> ownFiles = {"PACK.CDX", "PACK.DBF", "PACK.FPT"};
    for (std::size_t killAt = 1; killAt <= writes; ++killAt) {
        const std::string context = "killed after write " + std::to_string(killAt);
        xbasetest::TempDir dir(xbasetest::memoryFolder());
        const auto path = copyFixture(dir);
        killedAtWrite(killAt, [&] { pack(path); });
        expectLiveOnce(path, context, true);
        pack(path);
        expectLiveOnce(path, context + ", then packed", false);
        EXPECT_EQ(WorkArea(path, kShared).recordCount(), live.size()) << context;
        EXPECT_EQ(std::filesystem::file_size(dir / "PACK.FPT"), packedMemoSize) << context;
        EXPECT_EQ(filesIn(dir), ownFiles) << context;
    }
}

// A creation that replaces a table of one record, killed after any one of its writes, renames
// and removals: every later open succeeds and finds either the old table whole (its record
// with its memo; its index, where it still stands, finding it) or the new one (empty, no index
// of the old one, a memo file that takes memos). The next creation leaves nothing else beside
// the table.
TEST(UncleanEnd, ACreationKilledAtAnyMomentLeavesTheOldTableOrTheNewOneWhole)
{
    struct Case
    {
        const char *name;
        std::vector<Field> old;
    };
    const std::vector<Case> cases = {{"old table with a memo file", {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}},
                                     {"old table without one", {{"NAME", 'C', 10, 0}}}};
    const std::vector<Field> fresh = {{"CODE", 'C', 8, 0}, {"NUM", 'N', 6, 0}, {"INFO", 'M', 10, 0}};
    for (const Case &c : cases) {
        const bool oldMemo = c.old.size() == 2;
        const auto makeOld = [&](const xbasetest::TempDir &dir) {
            const auto path = dir / "T.DBF";
            WorkArea::create(path, c.old);
            WorkArea area(path, kExclusive);
            WorkAreaOrders orders(area);
            orders.createTag({"NAME", "NAME", "", false, false});
            area.appendBlank();
            area.put("NAME", std::string("ALT"));
            if (oldMemo)
                area.put("NOTE", std::string("alter Text"));
            return path;
        };
        std::size_t writes = 0;
        {
            xbasetest::TempDir dir(xbasetest::memoryFolder());
            const auto path = makeOld(dir);
            writes = writesOf([&] { WorkArea::create(path, fresh); });
        }
        ASSERT_GE(writes, 4u) << c.name; // the table, the memo file, the index's removal, a rename
        for (std::size_t killAt = 1; killAt <= writes; ++killAt) {
            const std::string context = std::string(c.name) + ", killed after write " + std::to_string(killAt);
            xbasetest::TempDir dir(xbasetest::memoryFolder());
            const auto path = makeOld(dir);
            killedAtWrite(killAt, [&] { WorkArea::create(path, fresh); });
            {
                WorkArea area(path, kShared);
                WorkAreaOrders orders(area);
                if (area.fieldPos("NAME") != 0) {
                    ASSERT_EQ(area.recordCount(), 1u) << context;
                    EXPECT_EQ(text(area, "NAME"), "ALT       ") << context;
                    if (oldMemo) {
                        EXPECT_EQ(text(area, "NOTE"), "alter Text") << context;
                    }
                    if (orders.setOrder("NAME")) {
                        EXPECT_TRUE(orders.seek("ALT       ", SeekMatch::Exact)) << context;
                    }
                } else {
                    EXPECT_EQ(area.fields().size(), fresh.size()) << context;
                    EXPECT_EQ(area.recordCount(), 0u) << context;
                    EXPECT_FALSE(orders.setOrder("NAME")) << context;
                    area.appendBlank();
                    area.put("CODE", std::string("NEU"));
                    area.put("INFO", std::string("neuer Text"));
                    area.commit();
                    area.goTop();
                    EXPECT_EQ(text(area, "INFO"), "neuer Text") << context;
                }
            }
            WorkArea::create(path, fresh);
            EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"T.DBF", "T.FPT"})) << context;
        }
    }
}
