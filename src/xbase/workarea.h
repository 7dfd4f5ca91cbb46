#pragma once

#include "xbase/dbffile.h"
#include "xbase/errors.h"
#include "xbase/field.h"
#include "xbase/file.h"
#include "xbase/value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

// The program-wide switch that hides deleted records from navigation (goTop, goBottom,
// skip) and from copyTo. On by default: the program works with deleted records hidden.
void setDeletedHidden(bool hidden);
bool deletedHidden();

// Told by a work area about every change of a record's bytes, after the change is on
// disk, so that indexes can follow. Records are handed over whole, deletion flag first.
class IndexMaintainer
{
public:
    virtual ~IndexMaintainer() = default;
    // Before the table is changed (a commit, an append, pack, zap), ahead of the change's
    // locks: an index that must tell after a power loss that it may disagree with the table
    // marks itself on disk here, the first time in a session.
    virtual void tableChanges() {}
    virtual void recordAppended(std::uint32_t recno, std::string_view record) = 0;
    // A change told by recordAppended() or recordChanged() failed afterwards (an index could
    // not be written) and the table holds the record as before again (an append: not at all).
    virtual void changeTakenBack(std::uint32_t recno) = 0;
    // A commit of changed fields, a delete or a recall.
    virtual void recordChanged(std::uint32_t recno, std::string_view before, std::string_view after) = 0;
    // Pack or zap gave the records new numbers; indexes must be rebuilt.
    virtual void recordsRenumbered() = 0;
    // True when `field` is part of an index key: text too long for it is refused, not cut.
    virtual bool isKeyField(const Field & /*field*/) const { return false; }
    // Before a change is written, nothing changed yet: throws when an index could not follow
    // it. `before` is nothing for a new record, and for pack and zap.
    virtual void checkChange(std::optional<std::string_view> /*before*/, std::string_view /*after*/) const {}
    // On a table opened shared every append and every commit happens between these two
    // calls, under the table's header lock: the first brings the indexes up to what other
    // programs wrote, the second writes them, so no program's keys overwrite another's.
    // `before` is the record as it is on disk (nothing for an append), `after` as it will be.
    // When the indexes cannot be written, sharedChangeEnds runs `takeBack` (which undoes the
    // change in the table) before it lets their locks go, and then throws: programs that
    // repair an index from the table under those locks never see the change.
    virtual void sharedChangeBegins(std::optional<std::string_view> /*before*/, std::string_view /*after*/) {}
    virtual void sharedChangeEnds(const std::function<void()> & /*takeBack*/) {}
    // The area closes (its pending change committed, the table still open): the maintainer
    // writes what it holds and lets go of the area, which is not told anything more.
    virtual void areaCloses() {}
};

// The order in which a work area visits records. Without one set, records are visited
// by number. 0 means "none" (empty table, past the last, before the first).
class RecordOrder
{
public:
    virtual ~RecordOrder() = default;
    virtual std::uint32_t first() = 0;
    virtual std::uint32_t last() = 0;
    virtual std::uint32_t next(std::uint32_t recno) = 0;
    virtual std::uint32_t previous(std::uint32_t recno) = 0;
};

struct OpenOptions
{
    Sharing sharing = Sharing::Shared;
    Access access = Access::ReadWrite;
    Driver driver = Driver::Dbfcdx;
};

enum class CopyScope { AllRecords, CurrentRecord };

// A cursor over one table, as xBase programs know it: a current record held in a buffer
// with pending changes, written by commit() or by moving to another record. Field
// positions count from 1. Text comes and goes as UTF-8.
//
// Sharing: a table opened shared can be open in other programs (and other work areas) at
// the same time; one opened exclusively cannot (opening is refused with an
// OperationalError, Locked). On a shared table a changed record is written only under a
// lock of that record: commit() takes one for the write when the area holds none, and an
// append locks the new record.
//
// Positions: recNo() is 1..recordCount() on a record; after moving past the end the
// work area stands on the blank record recordCount()+1 with eof() true. Moving before the
// first record leaves it on the first record with bof() true. An empty table gives both.
class WorkArea
{
public:
    // Opens a table; the path is resolved ignoring case. Throws CorruptFile and
    // OperationalError (NotFound for a missing table or memo file, ...). Stands on the
    // first record.
    explicit WorkArea(const std::filesystem::path &path, OpenOptions options = {});
    WorkArea(const WorkArea &) = delete;
    WorkArea &operator=(const WorkArea &) = delete;
    // Commits pending changes; call close() to see a failure of that commit.
    ~WorkArea();

    // Creates a table from a structure (name, type, length, decimals per field; names
    // upper-cased, the lengths of D, L and M fixed at 8, 1 and 10), replacing an existing
    // one. DBFCDX makes an FPT memo file when a field is a memo. A creation killed at any
    // moment leaves the old table (without its production index, at worst) or the new one;
    // one that fails leaves the old table, or none where there was none.
    static void create(const std::filesystem::path &path, const std::vector<Field> &structure,
                       Driver driver = Driver::Dbfcdx);

    const std::filesystem::path &path() const { return m_table->path(); }
    Driver driver() const { return m_driver; }
    bool isShared() const { return m_table->sharing() == Sharing::Shared; }
    bool isReadOnly() const { return m_table->access() == Access::ReadOnly; }
    const TableHeader &header() const { return m_table->header(); }

    // Structure.
    const std::vector<Field> &fields() const { return m_table->fields(); }
    std::size_t fieldCount() const { return fields().size(); }
    // 1-based position of a field, names compared ignoring case; 0 when absent.
    std::size_t fieldPos(std::string_view name) const;

    // Values of the current record, pending changes included. get() of a memo reads the
    // memo file (of a record another program took back since this area read it: the area
    // stands at the end and the memo is empty, as refresh() would find); a NULL field (Visual FoxPro) reads as its blank value. put() changes the
    // buffer only and clears the field's NULL bit; it throws OperationalError
    // (ValueDoesNotFit, InvalidArgument, ReadOnly) and leaves the buffer as it was. Text too
    // long for a character field is cut, except in a field that is part of an index key
    // (IndexMaintainer::isKeyField), where it is refused (ValueDoesNotFit).
    Value get(std::size_t pos) const;
    Value get(std::string_view name) const;
    void put(std::size_t pos, const Value &value);
    void put(std::string_view name, const Value &value);

    // Navigation; each one commits pending changes first.
    void goTop();
    void goBottom();
    void skip(long count = 1);
    // Goes to a record by number whether it is deleted or not; a number out of range
    // gives eof().
    void goTo(std::uint32_t recno);
    std::uint32_t recNo() const { return m_recno; }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    // The current record holds values put since it was read or written.
    bool dirty() const { return m_dirty; }
    bool deleted() const { return m_record[0] == '*'; }
    // Records in the file, deleted ones included.
    std::uint32_t recordCount() const { return m_table->recordCount(); }

    // How the file holds the current record now, against the record as this area read or
    // last wrote it and the memos read of it since: another program may have changed or
    // deleted it meanwhile. Only a check made under the record's lock stays true until the
    // write. A new record not yet written, and the end of the table, are Unchanged; a record
    // that is no longer in the table (another program's append, read in flight and taken
    // back since) is Deleted.
    enum class DiskState { Unchanged, Changed, Deleted };
    DiskState diskState() const;
    // Takes what another program wrote to the current record since this area read it into
    // the fields this area has not changed, so that a commit writes back only this area's
    // own changes. Answers Changed when a field both changed holds different values in the
    // file and here, Deleted when the record was deleted meanwhile: then nothing is taken in.
    // Made under the record's lock, the answer Unchanged holds until the commit. `tookIn`
    // tells whether another program's values were taken in.
    DiskState mergeWithDisk(bool *tookIn = nullptr);

    // Changes. A commit of a record writes the fields this area changed (put, delete,
    // recall) and the memos it wrote, over the record as the file holds it under the record's
    // lock: a field it left alone keeps what another program wrote there meanwhile, even when
    // this area read it before (or in the middle of another program's change taken back
    // since). A commit that fails (a full disk or memo file, an index that cannot be
    // written) is taken back whole before the error goes on: table, memo file and indexes
    // are as before it, and the area keeps the change (dirty()) for a retry or refresh().
    void commit();
    // Drops a pending change whose last commit failed, as refresh() would, and logs it;
    // answers the error to report then. Closing calls it before anything else commits, so
    // a change the program was told had failed never reaches the table unasked (and never
    // without its keys, once the indexes have let go of the area).
    std::optional<OperationalError> dropFailedChange();
    // Reads the current record again, dropping pending changes. Like every read of a record
    // another program took back (its append failed after this area read it in flight), it
    // then stands at the end.
    void refresh();
    void deleteRecord();
    void recall();
    // Appends a blank record and stands on it. The record reaches the table with the next
    // commit (or move), together with what was put into it meanwhile; refresh() drops it.
    // On a shared table its number is settled by that commit (recNo() until then counts on
    // no other program appending first), and the record is then locked; the other record
    // locks of this area are released at once unless `keepLocks`. An OperationalError
    // (Locked) when another program holds the file lock.
    //
    // An append whose commit fails (a full disk or memo file, an index that cannot be
    // written) is taken back whole: record count and memo file are as before, the indexes
    // hold no key of it, and the area stays on the new record with its values.
    void appendBlank(bool keepLocks = false);
    // Appends every record of `source` (deleted ones only when asked), fields matched by
    // name; fields `source` lacks stay blank, fields this table lacks are dropped. Keeps
    // the deletion flag of records it carries over, and a NULL where both fields have a null
    // bit (Visual FoxPro, format.h). Stands on the last record appended.
    void appendFrom(WorkArea &source, bool includeDeleted);
    // Creates a table of the same structure and driver at `target` and copies into it the
    // records that are not hidden (all, or the current one only).
    void copyTo(const std::filesystem::path &target, CopyScope scope = CopyScope::AllRecords);
    // Remove deleted records / all records. Only on a table opened exclusively. pack() also
    // gives back the memo file's blocks that no record points to any more (unless records
    // share blocks: that is logged and the memo file left as it is). A pack killed at any
    // write leaves every record once with its memo; the next pack gives back what it left.
    void pack();
    void zap();
    // Commits a pending change, except one whose commit failed: that is dropped
    // (dropFailedChange()) and, once the table is closed, reported as an OperationalError.
    // A table opened exclusively that another file replaced at its name meanwhile is
    // emptied before it is let go (DbfFile::close).
    void close();

    // Locks for programs sharing the table (format.h). A lock another handle holds is
    // refused at once (false); on a table opened exclusively every lock is granted. Locks
    // end with close().
    bool lockRecord(std::uint32_t recno); // other record locks stay
    void unlockRecord(std::uint32_t recno);
    bool lockFile();
    void unlockAll();
    bool isLocked(std::uint32_t recno) const; // by this area, a file lock included
    // Whether another handle (of any program) holds a record lock or the file lock.
    bool recordLockedElsewhere() const { return m_table->recordLockedElsewhere(); }
    // Runs `work` under the table's header lock (format.h) on a shared table, directly on an
    // exclusive one: for index writes outside an append or commit, and for a look at the table
    // and the change it decides on as one step (find a key, append when it is missing): every
    // append and every commit of a shared table takes that lock, and those `work` makes take
    // no second hold of it, so what `work` found is still so when it writes.
    void underHeaderLock(const std::function<void()> &work);
    bool fileLocked() const { return m_fileLocked; }
    std::uint64_t fileLocksTaken() const { return m_fileLocksTaken; }
    // Waits until what was written to the table and its memo file is on disk.
    void syncData() { m_table->syncData(); }
    std::vector<std::uint32_t> lockedRecords() const;

    // For the check after an unclean end (memocheck.h), alone with the table: clears memo
    // pointers past the memo file's end; answers the records cleared.
    std::vector<std::uint32_t> clearMemoPointersPastTheEnd();

    // Hooks for the index layer.
    // Whether the table has its production index, as the header tells other programs.
    void setStructuralIndex(bool present) { m_table->setStructuralIndex(present); }
    void setIndexMaintainer(IndexMaintainer *maintainer) { m_maintainer = maintainer; }
    // nullptr returns to the order of record numbers.
    void setOrder(RecordOrder *order);
    // The current record's bytes as they will be written, deletion flag first.
    std::string_view recordBytes() const { return m_record; }

private:
    struct Transfer;
    class SharedChange;

    std::size_t indexOf(std::size_t pos) const;
    std::size_t indexOfName(std::string_view name) const;
    void requireRecord(const char *operation) const;
    void requireWritable(const char *operation) const;
    void requireExclusive(const char *operation) const;
    void load(std::uint32_t recno);
    bool loadUnlessTakenBack(std::uint32_t recno);
    // Reads the current record again; at the end when another program took it back.
    void reload();
    Value readMemo(std::size_t index) const;
    void standOnPhantom();
    bool hidden() const { return deletedHidden() && deleted(); }
    bool settle(std::uint32_t recno, bool forward);
    void appendTransferred(const DbfFile &source, std::string_view record, const std::vector<Transfer> &transfers,
                           std::uint32_t sourceRecno);
    std::vector<Transfer> transfersFrom(const DbfFile &source) const;
    void refuseAppendWhileFileLocked();
    std::uint32_t appendWhole(std::string &record, const std::map<std::size_t, std::string> &memos, bool keepLock);
    void tellChange();
    void lockHeader();
    void unlockHeader();
    // The record a commit writes over `onDisk`, the record as the file holds it under the
    // record's lock: the fields this area changed since it read the record (their bytes differ
    // from m_saved; the null flags bit by bit) and the deletion flag when it changed it, over
    // what the file holds. Memo pointers stay as the file holds them: only the change that
    // writes a memo writes its pointer (a pointer read in flight may name blocks that were
    // given back since).
    std::string withOwnChanges(std::string_view onDisk) const;
    void packMemos();
    void logSharedMemoBlocks(const std::string &records) const;
    void takeBackAppend(std::uint32_t recno, const std::optional<MemoFile::Extent> &memoExtent, bool told);
    void commitPending();
    void commitChange();

    class NaturalOrder final : public RecordOrder
    {
    public:
        explicit NaturalOrder(const DbfFile &table) : m_table(table) {}
        std::uint32_t first() override { return m_table.recordCount() ? 1 : 0; }
        std::uint32_t last() override { return m_table.recordCount(); }
        std::uint32_t next(std::uint32_t recno) override { return recno < m_table.recordCount() ? recno + 1 : 0; }
        std::uint32_t previous(std::uint32_t recno) override { return recno > 1 ? recno - 1 : 0; }

    private:
        const DbfFile &m_table;
    };

    std::unique_ptr<DbfFile> m_table;
    Driver m_driver;
    NaturalOrder m_naturalOrder;
    RecordOrder *m_order;
    IndexMaintainer *m_maintainer = nullptr;

    std::string m_record; // the buffer, pending changes included
    std::string m_saved;  // the record as it is on disk
    std::map<std::size_t, std::string> m_pendingMemos; // field index -> bytes in the code page
    // Memos of the current record as read from the file (or last written), field index ->
    // UTF-8 text: diskState() compares them, as a memo another engine rewrote in its place
    // leaves the record's bytes as they were.
    mutable std::map<std::size_t, std::string> m_memosRead;
    bool m_dirty = false;
    bool m_commitFailed = false; // the last commit of the pending change failed
    bool m_appending = false; // the buffer is a new record, not yet in the table
    std::set<std::uint32_t> m_lockedRecords;
    bool m_fileLocked = false;
    std::uint64_t m_fileLocksTaken = 0;
    int m_headerLockDepth = 0; // holds of the header lock by this area, nested
    std::uint32_t m_recno = 0;
    bool m_bof = false;
    bool m_eof = false;
};

} // namespace xbase
