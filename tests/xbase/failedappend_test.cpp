// Appends and changes whose commit fails on a full disk or memo file leave no trace. The disk
// runs full through the file size limit (RLIMIT_FSIZE): writes past it fail as they would on
// a full disk, and the limit is lifted again for the retry.
#include "xbase/errors.h"
#include "xbase/log.h"
#include "xbase/orders.h"
#include "xbase/workarea.h"

#include "deletedshown.h"
#include "filesizelimit.h"
#include "loglines.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>

using namespace xbase;
using namespace xbasetest;

namespace {

std::vector<std::string> keys(const std::filesystem::path &table)
{
    WorkArea area(table);
    WorkAreaOrders orders(area);
    orders.setOrder("KEY");
    std::vector<std::string> found;
    for (orders.goTop(); !area.eof(); orders.skip())
    {
        std::string key = std::get<std::string>(area.get("KEY"));
        found.push_back(key.substr(0, key.find(' ')));
    }
    return found;
}

// A table with the records "B" and "D" and a tag on KEY; with `notes`, a memo "alt B" and
// "alt D" for each, and "D" deleted.
void keyTable(const std::filesystem::path &path, bool notes)
{
    std::vector<Field> structure{{"KEY", 'C', 10, 0}};
    if (notes)
        structure.push_back({"NOTE", 'M', 10, 0});
    WorkArea::create(path, structure);
    WorkArea area(path, {Sharing::Exclusive});
    WorkAreaOrders orders(area);
    orders.createTag({"KEY", "UPPER(KEY)", "", false, false});
    for (const char *key : {"B", "D"}) {
        area.appendBlank();
        area.put("KEY", std::string(key));
        if (notes)
            area.put("NOTE", std::string("alt ") + key);
    }
    if (notes)
        area.deleteRecord();
}

TEST(FailedAppend, AnIndexThatCannotBeWrittenTakesTheAppendBackAndARetryAddsItOnce)
{
    TempDir dir;
    const auto path = dir / "T.DBF";
    keyTable(path, false);
    const std::string tableBefore = readBytes(path);

    WorkArea area(path);
    WorkAreaOrders orders(area);
    area.appendBlank();
    area.put("KEY", std::string("C"));
    {
        FileSizeLimit full(1024); // the table fits, the index does not
        EXPECT_THROW(area.commit(), OperationalError);
    }
    EXPECT_EQ(area.recordCount(), 2u);
    EXPECT_EQ(readBytes(path), tableBefore);
    EXPECT_EQ(keys(path), (std::vector<std::string>{"B", "D"}));

    area.commit(); // the area still holds the record: the retry
    EXPECT_EQ(area.recNo(), 3u);
    EXPECT_EQ(keys(path), (std::vector<std::string>{"B", "C", "D"}));
}

TEST(FailedAppend, AFullMemoFileLeavesNeitherRecordNorMemoBlocks)
{
    for (const Sharing sharing : {Sharing::Exclusive, Sharing::Shared}) {
        SCOPED_TRACE(sharing == Sharing::Shared ? "shared" : "exclusive");
        TempDir dir;
        const auto path = dir / "M.DBF";
        const auto memoPath = dir / "M.FPT";
        WorkArea::create(path, {{"KEY", 'C', 10, 0}, {"NOTE", 'M', 10, 0}});
        WorkArea area(path, {sharing});
        area.appendBlank();
        area.put("KEY", std::string("erster"));
        area.put("NOTE", std::string("kurz"));
        area.commit();
        const std::string tableBefore = readBytes(path);
        const std::string memoBefore = readBytes(memoPath);

        area.appendBlank();
        area.put("KEY", std::string("zweiter"));
        const std::string longNote(4000, 'x');
        area.put("NOTE", longNote);
        {
            FileSizeLimit full(2048);
            EXPECT_THROW(area.commit(), OperationalError);
        }
        EXPECT_EQ(readBytes(path), tableBefore);
        EXPECT_EQ(readBytes(memoPath), memoBefore);
        EXPECT_EQ(area.recordCount(), 1u);

        area.commit();
        area.goTo(2);
        EXPECT_EQ(std::get<std::string>(area.get("NOTE")), longNote);
        area.goTo(1);
        EXPECT_EQ(std::get<std::string>(area.get("NOTE")), "kurz");
    }
}

// An exclusive table appends through a mapping of room reserved ahead of its end: the disk
// running full on the way is an error at the append that does not fit, never a signal, and
// the records before it stay whole.
TEST(FailedAppend, ExclusiveAppendsUpToAFullDiskKeepEveryCommittedRecord)
{
    TempDir dir;
    const auto path = dir / "F.DBF";
    WorkArea::create(path, {{"KEY", 'C', 10, 0}, {"TEXT", 'C', 250, 0}});
    std::uint32_t appended = 0;
    {
        WorkArea area(path, {Sharing::Exclusive});
        FileSizeLimit full(3 * 1024 * 1024 + 100);
        try {
            for (;; ++appended) {
                area.appendBlank();
                area.put("KEY", std::to_string(appended + 1));
                area.put("TEXT", std::string(250, char('a' + appended % 26)));
                area.commit();
            }
        } catch (const OperationalError &) {
        }
        EXPECT_EQ(area.recordCount(), appended);
        area.refresh(); // drops the append that did not fit
        area.close();
    }
    ASSERT_GT(appended, 10000u);
    WorkArea area(path, {Sharing::Exclusive});
    ASSERT_EQ(area.recordCount(), appended);
    EXPECT_EQ(std::filesystem::file_size(path), area.header().headerLength + std::uint64_t(appended) * 261 + 1);
    for (std::uint32_t recno = 1; recno <= appended; recno += 997) {
        area.goTo(recno);
        std::string key = std::to_string(recno);
        key.resize(10, ' ');
        EXPECT_EQ(std::get<std::string>(area.get("KEY")), key);
        EXPECT_EQ(std::get<std::string>(area.get("TEXT")), std::string(250, char('a' + (recno - 1) % 26)));
    }
    area.appendBlank();
    area.put("KEY", std::string("danach"));
    area.commit();
    EXPECT_EQ(area.recordCount(), appended + 1);
}

// A replace, a delete and a recall whose index cannot be written (the index lies past the
// file size limit, the table and memo file before it) are taken back whole under the same
// locks: table, memo file and keys are as before, the error names the cause, and the area
// keeps the change, which a retry then commits.
TEST(FailedChange, AChangeWhoseIndexCannotBeWrittenLeavesTableMemosAndKeysAsBefore)
{
    const struct
    {
        const char *name;
        std::uint32_t recno;
        std::function<void(WorkArea &)> change;
        bool deletedAfter;
        const char *noteAfter;
    } cases[] = {
        {"replace", 1,
         [](WorkArea &area) {
             area.put("KEY", std::string("Z"));
             area.put("NOTE", std::string("neu"));
             area.commit();
         },
         false, "neu"},
        {"delete", 1,
         [](WorkArea &area) {
             area.put("KEY", std::string("Z"));
             area.deleteRecord();
         },
         true, "alt B"},
        {"recall", 2,
         [](WorkArea &area) {
             area.put("KEY", std::string("Z"));
             area.recall();
         },
         false, "alt D"},
    };
    const DeletedShown shown;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "C.DBF";
        const auto memoPath = dir / "C.FPT";
        keyTable(path, true);
        const std::string tableBefore = readBytes(path);
        const std::string memoBefore = readBytes(memoPath);

        WorkArea area(path);
        WorkAreaOrders orders(area);
        orders.goTo(c.recno);
        {
            FileSizeLimit full(1024); // table and memo file fit, the index's pages lie past it
            try {
                c.change(area);
                ADD_FAILURE() << "the change did not fail";
            } catch (const OperationalError &e) {
                EXPECT_NE(std::string(e.what()).find(std::strerror(EFBIG)), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(readBytes(path), tableBefore);
        EXPECT_EQ(readBytes(memoPath), memoBefore);
        EXPECT_EQ(keys(path), (std::vector<std::string>{"B", "D"}));
        EXPECT_TRUE(area.dirty());
        EXPECT_EQ(area.diskState(), WorkArea::DiskState::Unchanged);
        EXPECT_EQ(std::get<std::string>(area.get("KEY")), std::string("Z") + std::string(9, ' '));
        orders.setOrder("KEY");
        const std::string other = c.recno == 1 ? "D" : "B";
        EXPECT_TRUE(orders.seek(other, SeekMatch::Exact)); // commits the change held first: the retry
        EXPECT_EQ(area.recNo(), 3 - c.recno);
        EXPECT_FALSE(area.dirty());

        const std::vector<std::string> keysAfter{other, "Z"};
        EXPECT_EQ(keys(path), keysAfter);
        WorkArea after(path);
        after.goTo(c.recno);
        EXPECT_EQ(after.deleted(), c.deletedAfter);
        EXPECT_EQ(std::get<std::string>(after.get("NOTE")), c.noteAfter);
    }
}

// A change whose commit failed is dropped at close and the close says so, instead of being
// written there, possibly after the indexes let go of the area: a replace that failed on a
// full disk (the disk still full at the close), and an append refused because a tag's
// expression cannot be read. The area is closed with its orders attached, or the orders end
// first.
TEST(FailedChange, AChangeWhoseCommitFailedIsDroppedAtCloseAndNeverWrittenWithoutItsKeys)
{
    const struct
    {
        const char *name;
        bool unreadableTag; // else the disk is full
        bool areaClosedFirst;
    } cases[] = {
        {"replace on a full disk, area closed first", false, true},
        {"replace on a full disk, orders ended first", false, false},
        {"append refused by an unreadable tag, area closed first", true, true},
        {"append refused by an unreadable tag, orders ended first", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "C.DBF";
        const auto cdx = dir / "C.CDX";
        keyTable(path, false);
        if (c.unreadableTag) {
            std::string bytes = readBytes(cdx);
            const std::size_t at = bytes.find("UPPER(KEY)");
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, 10, std::string("((((((\0\0\0\0", 10));
            writeBytes(cdx, bytes);
        }
        const std::string tableBefore = readBytes(path);
        xbasetest::LogLines log;
        {
            std::optional<FileSizeLimit> full;
            auto area = std::make_unique<WorkArea>(path);
            auto orders = std::make_unique<WorkAreaOrders>(*area);
            log.lines.clear(); // the unreadable tag's line at the open
            if (c.unreadableTag) {
                area->appendBlank();
                area->put("KEY", std::string("C"));
                EXPECT_THROW(area->commit(), CorruptFile);
            } else {
                area->goTo(1);
                area->put("KEY", std::string("Z"));
                full.emplace(1024); // the table fits, the index does not
                EXPECT_THROW(area->commit(), OperationalError);
            }
            ASSERT_TRUE(area->dirty());
            if (c.areaClosedFirst) {
                try {
                    area->close();
                    ADD_FAILURE() << "the close did not say that it dropped the change";
                } catch (const OperationalError &e) {
                    EXPECT_NE(std::string(e.what()).find("dropped"), std::string::npos) << e.what();
                }
            }
            orders.reset();
            area.reset();
        }
        EXPECT_EQ(readBytes(path), tableBefore);
        // Beside it the orders' end may have logged its retry's rebuild of the index.
        const auto dropped = std::find_if(log.lines.begin(), log.lines.end(), [](const std::string &line) {
            return line.find("verworfen") != std::string::npos;
        });
        ASSERT_NE(dropped, log.lines.end());
        EXPECT_NE(dropped->find(path.string()), std::string::npos) << *dropped;
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                [](const std::string &line) { return line.find("verworfen") != std::string::npos; }),
                  1);
        if (!c.unreadableTag) {
            EXPECT_EQ(keys(path), (std::vector<std::string>{"B", "D"}));
        }
    }
}

// Indexes that cannot be written: each shared change fails after the table holds it, and
// `inFlight` runs while it does, before the take-back.
class UnwritableIndex : public IndexMaintainer
{
public:
    std::function<void()> inFlight;
    void recordAppended(std::uint32_t, std::string_view) override {}
    void changeTakenBack(std::uint32_t) override {}
    void recordChanged(std::uint32_t, std::string_view, std::string_view) override {}
    void recordsRenumbered() override {}
    void sharedChangeEnds(const std::function<void()> &takeBack) override
    {
        inFlight();
        takeBack();
        throw OperationalError(OperationalError::Kind::Io, "the index cannot be written");
    }
};

// Another handle read the count, or the record itself, while an append was in flight, and the
// append was taken back before it read on: the table ends there, it is not damaged. Every read
// answers as the moves do, standing at the end: forwards (the walk reads ahead to the count),
// backwards, at the bottom, refresh(), the record's memo (its blocks went with the append)
// and the record's state on disk.
TEST(FailedAppend, AReadOfAnAppendInFlightThatWasTakenBackFindsTheEnd)
{
    const auto goToTheNewRecord = [](WorkArea &reader) {
        reader.goTo(3);
        EXPECT_FALSE(reader.eof());
    };
    const struct
    {
        const char *name;
        std::function<void(WorkArea &)> inFlight;
        std::function<void(WorkArea &)> after;
        std::uint32_t recno; // where the reader stands afterwards
        bool eof;
    } cases[] = {
        {"skip forward",
         [](WorkArea &reader) {
             reader.goTop(); // the count now takes in record 3
             reader.skip();
             EXPECT_EQ(reader.recNo(), 2u);
         },
         [](WorkArea &reader) { reader.skip(); }, 3, true},
        {"skip back from the end",
         [](WorkArea &reader) {
             reader.goBottom();
             EXPECT_EQ(reader.recNo(), 3u);
             reader.skip(); // at the end, past record 3
         },
         [](WorkArea &reader) { reader.skip(-1); }, 2, false},
        {"refresh", goToTheNewRecord, [](WorkArea &reader) { reader.refresh(); }, 3, true},
        {"the memo", goToTheNewRecord,
         [](WorkArea &reader) { EXPECT_EQ(std::get<std::string>(reader.get("NOTE")), ""); }, 3, true},
        // A question that does not move the reader: the record is gone.
        {"the state on disk", goToTheNewRecord,
         [](WorkArea &reader) { EXPECT_EQ(reader.diskState(), WorkArea::DiskState::Deleted); }, 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "T.DBF";
        WorkArea::create(path, {{"KEY", 'C', 10, 0}, {"NOTE", 'M', 10, 0}});
        {
            WorkArea area(path);
            for (const char *key : {"A", "B"}) {
                area.appendBlank();
                area.put("KEY", std::string(key));
                area.put("NOTE", std::string("Notiz ") + key);
            }
        }
        WorkArea writer(path);
        WorkArea reader(path);
        UnwritableIndex index;
        writer.setIndexMaintainer(&index);
        index.inFlight = [&] { c.inFlight(reader); };
        writer.appendBlank();
        writer.put("KEY", std::string("C"));
        writer.put("NOTE", std::string(300, 'C'));
        EXPECT_THROW(writer.commit(), OperationalError);
        writer.setIndexMaintainer(nullptr);
        EXPECT_NO_THROW(c.after(reader));
        EXPECT_EQ(reader.recNo(), c.recno);
        EXPECT_EQ(reader.eof(), c.eof);
        EXPECT_EQ(reader.recordCount(), 2u);
        writer.refresh();
        // Nothing of the append is left for the next one to find.
        writer.appendBlank();
        writer.put("KEY", std::string("D"));
        writer.put("NOTE", std::string("Notiz D"));
        writer.commit();
        reader.goTo(3);
        EXPECT_EQ(std::get<std::string>(reader.get("NOTE")), "Notiz D");
    }
}

TEST(FailedAppend, RefreshDropsAnAppendNotYetCommitted)
{
    TempDir dir;
    const auto path = dir / "R.DBF";
    WorkArea::create(path, {{"KEY", 'C', 10, 0}});
    WorkArea area(path, {Sharing::Exclusive});
    area.appendBlank();
    area.put("KEY", std::string("weg"));
    area.refresh();
    EXPECT_TRUE(area.eof());
    area.goTop();
    EXPECT_EQ(area.recordCount(), 0u);
}

} // namespace

// One program's append fails on a full disk; it lives on beside another program of ours. The
// index is rebuilt once, by whichever needs it first, and said so once: as a failed write,
// never as a program that ended. Each program clears its marks at its clean close, so the
// next open checks nothing.
TEST(FailedAppend, AFailedAppendBesideALiveProgramIsRepairedOnceAndNeverLoggedAsADeadProgram)
{
    struct Program
    {
        std::unique_ptr<WorkArea> area;
        std::unique_ptr<WorkAreaOrders> orders;
        void close()
        {
            orders.reset();
            area.reset();
        }
    };
    using Step = std::function<void(Program &failed, Program &other)>;
    const Step otherSeeks = [](Program &, Program &other) {
        other.orders->setOrder("KEY");
        EXPECT_TRUE(other.orders->seek("B"));
    };
    const Step otherAppends = [](Program &, Program &other) {
        other.area->appendBlank();
        other.area->put("KEY", std::string("E"));
        other.area->commit();
    };
    const Step failedRetries = [](Program &failed, Program &) { failed.area->commit(); };
    const Step failedCloses = [](Program &failed, Program &) { failed.close(); };
    const Step otherCloses = [](Program &, Program &other) { other.close(); };
    const struct
    {
        const char *name;
        std::vector<Step> steps; // after the failure; both close at the end
        bool retried;
        const char *line; // the one line expected
        std::vector<std::string> keysAfter;
    } cases[] = {
        {"the other reads, then both close", {otherSeeks, otherCloses}, false, "eines anderen Programms", {"B", "D"}},
        {"the failed one closes, then the other reads", {failedCloses, otherSeeks}, false,
         "nach einem fehlgeschlagenen Schreiben aus der Tabelle", {"B", "D"}},
        {"the failed one retries", {failedRetries, otherSeeks}, true,
         "nach einem fehlgeschlagenen Schreiben aus der Tabelle", {"B", "C", "D"}},
        {"the other appends", {otherAppends, failedCloses}, false, "eines anderen Programms", {"B", "D", "E"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "T.DBF";
        const auto index = dir / "T.CDX";
        keyTable(path, false);
        const auto header = [&](std::size_t at) { return readBytes(index).substr(at, 4); };
        const std::string none(4, '\0');
        xbasetest::LogLines log;
        Program failed, other;
        for (Program *p : {&failed, &other}) {
            p->area = std::make_unique<WorkArea>(path);
            p->orders = std::make_unique<WorkAreaOrders>(*p->area);
        }
        failed.area->appendBlank();
        failed.area->put("KEY", std::string("C"));
        {
            FileSizeLimit full(1024); // the table fits, the index does not
            EXPECT_THROW(failed.area->commit(), OperationalError);
        }
        EXPECT_EQ(header(480), "OPEN") << "the failed write left no mark";
        if (!c.retried)
            failed.area->refresh(); // the user cancels after the message
        for (const Step &step : c.steps)
            step(failed, other);
        failed.close();
        other.close();

        EXPECT_EQ(header(480), none) << "a \"changing\" mark stayed";
        EXPECT_EQ(header(484), none) << "the mark of a change not closed cleanly stayed";
        EXPECT_EQ(header(488), none) << "a session stayed counted";
        ASSERT_EQ(log.lines.size(), 1u) << (log.lines.empty() ? "" : log.lines.front() + " / " + log.lines.back());
        EXPECT_NE(log.lines.front().find(c.line), std::string::npos) << log.lines.front();
        log.lines.clear();
        EXPECT_EQ(keys(path), c.keysAfter);
        EXPECT_TRUE(log.lines.empty()) << "the next open: " << log.lines.front();
    }
}
