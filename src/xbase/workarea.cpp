// The work area: cursor, record buffer and whole-table operations over DbfFile.
//
// Design notes
// 1. The buffer (m_record) is the only place changes are made; m_saved mirrors the
//    record as this area read or last wrote it. A commit writes pending memos first, then
//    the record, then tells the index maintainer; nothing is written for a buffer without
//    changes. The record written is the one on disk with this area's changes over it
//    (withOwnChanges): what the area read is not written back, as another program may have
//    changed it since, or have had a change in flight that was taken back.
// 2. Every move commits first, so no change is lost by navigating.
// 3. Memo changes stay pending as text until the commit, so refresh() can still drop
//    them and the memo on disk always belongs to the record on disk.
// 4. Skipping over hidden (deleted) records is done here once, over a RecordOrder, so
//    the order by number and index orders behave alike.
// 5. Copies between tables carry values, never memo block pointers: each record keeps
//    its own memo blocks.
// 6. On a shared table every write (record, memos, index keys) happens under the header
//    lock (SharedChange), and a changed record only under its record lock or the file lock;
//    so memo blocks and the record count are handed out once, and indexes see every
//    program's changes. Moves read the file anew (no read-ahead kept between moves), so
//    other programs' commits show after any move or refresh.
// 7. An append stays in the buffer until its commit, which writes memos, record and
//    record count and tells the indexes, as one change (under the header lock on a shared
//    table). A step that fails takes the whole append back: the table is cut back, the memo
//    file's end and header are restored, the indexes drop the record's key. So a caller
//    told of a failure finds no trace of the record, and a retry makes no duplicate.
//    A change of a record (fields, delete, recall) is taken back the same way: the record
//    as it was on disk is put back (its old memos were never written over: new memos go to
//    new blocks), the memo file's end too, and the indexes follow the table again; the
//    buffer keeps the change (dirty()).
#include "xbase/workarea.h"

#include "xbase/errors.h"
#include "xbase/fieldcodec.h"
#include "xbase/format.h"
#include "xbase/log.h"
#include "xbase/memocheck.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <utility>

namespace xbase {
namespace {

std::atomic<bool> g_deletedHidden{true};

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
               return up(x) == up(y);
           });
}

bool isMemo(const Field &f) { return f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W'; }
bool isText(const Field &f) { return f.type == 'C' || isMemo(f); }
bool isNumeric(const Field &f)
{
    return f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == 'B' || f.type == 'Y';
}

std::string_view fieldBytes(std::string_view record, const Field &f) { return record.substr(f.offset, f.length); }

// Reads field `index` of a record of `table` as a value; memos are read from the memo file.
Value readField(const DbfFile &table, std::string_view record, std::size_t index, std::uint32_t recno)
{
    const Field &f = table.fields()[index];
    const codec::Place place{table.path(), table.recordOffset(recno) + f.offset};
    if (isMemo(f)) {
        const std::uint32_t block = codec::memoBlock(f, fieldBytes(record, f), place);
        if (block == 0)
            return std::string();
        return table.codePage().toUtf8(table.memo()->read(block));
    }
    return codec::decode(f, fieldBytes(record, f), table.codePage(), place);
}

// The refusals of the checks every field access makes, out of the way of the checks.
[[noreturn, gnu::cold]] void noFieldAt(const std::filesystem::path &table, std::size_t pos)
{
    throw OperationalError(OperationalError::Kind::InvalidArgument,
                           table.string() + " has no field at position " + std::to_string(pos));
}

[[noreturn, gnu::cold]] void atTheEnd(const std::filesystem::path &table, const char *operation)
{
    throw OperationalError(OperationalError::Kind::InvalidArgument,
                           std::string("cannot ") + operation + " at the end of " + table.string());
}

[[noreturn, gnu::cold]] void openReadOnly(const std::filesystem::path &table, const char *operation)
{
    throw OperationalError(OperationalError::Kind::ReadOnly,
                           std::string("cannot ") + operation + ": " + table.string() + " is open read-only");
}

} // namespace

void setDeletedHidden(bool hidden) { g_deletedHidden = hidden; }

bool deletedHidden() { return g_deletedHidden; }

// The header lock and the index hand-over around one change of a shared table; with a
// record number, also that record's lock for as long as the change lasts when the area
// does not hold it already. Nothing on a table opened exclusively.
class WorkArea::SharedChange
{
public:
    // Makes the record to write from the record as it is on disk (nothing for an append);
    // the view must stay valid for as long as the change lasts.
    using MakeRecord = std::function<std::string_view(std::optional<std::string_view> before)>;

    SharedChange(WorkArea &area, std::uint32_t recordToLock, const MakeRecord &makeRecord)
        : m_area(area)
    {
        if (!area.isShared()) {
            // The record on disk is the one the area holds.
            const std::optional<std::string_view> before =
                recordToLock != 0 ? std::optional<std::string_view>(area.m_saved) : std::nullopt;
            const std::string_view after = makeRecord(before);
            if (area.m_maintainer)
                area.m_maintainer->checkChange(before, after);
            return;
        }
        if (recordToLock != 0 && !area.isLocked(recordToLock)) {
            if (!area.m_table->lockRecord(recordToLock))
                throw OperationalError(OperationalError::Kind::Locked,
                                       "record " + std::to_string(recordToLock) + " of " + area.path().string() +
                                           " is locked by another program");
            m_transientLock = recordToLock;
        }
        try {
            area.lockHeader();
        } catch (...) {
            releaseRecord();
            throw;
        }
        m_active = true;
        try {
            // Another program may have changed the record since this area read it: the
            // indexes move the keys of the record as it is on disk now, under the locks, and
            // a change taken back puts that record back.
            std::optional<std::string_view> before;
            if (recordToLock != 0) {
                m_before.emplace(area.m_table->recordLength(), '\0');
                area.m_table->readRecord(recordToLock, m_before->data());
                before = *m_before;
            }
            const std::string_view after = makeRecord(before);
            if (area.m_maintainer)
                area.m_maintainer->sharedChangeBegins(before, after);
        } catch (...) {
            m_active = false;
            release();
            throw;
        }
    }
    SharedChange(const SharedChange &) = delete;
    SharedChange &operator=(const SharedChange &) = delete;

    ~SharedChange()
    {
        try {
            finish();
        } catch (...) { // the change failed already; its own error is on its way
        }
    }

    // Writes the indexes and releases the locks; failures are thrown. When the indexes
    // cannot be written, `takeBack` runs first, still under the header and index locks.
    void finish() { finish([] {}); }
    void finish(const std::function<void()> &takeBack)
    {
        if (!m_active)
            return;
        m_active = false;
        try {
            if (m_area.m_maintainer)
                m_area.m_maintainer->sharedChangeEnds(takeBack);
        } catch (...) {
            release();
            throw;
        }
        release();
    }

    // The record as it was on disk when the change began (a change of a record on a shared
    // table), else nothing.
    const std::optional<std::string> &before() const { return m_before; }

private:
    void release()
    {
        m_area.unlockHeader();
        releaseRecord();
    }
    void releaseRecord()
    {
        if (m_transientLock)
            m_area.m_table->unlockRecord(std::exchange(m_transientLock, 0));
    }

    WorkArea &m_area;
    std::uint32_t m_transientLock = 0;
    bool m_active = false;
    std::optional<std::string> m_before;
};

// How one field of a source table reaches a field of this table.
struct WorkArea::Transfer
{
    enum class Mode { Bytes, Convert, Memo };
    std::size_t source;
    std::size_t target;
    Mode mode;
};

WorkArea::WorkArea(const std::filesystem::path &path, OpenOptions options)
    : m_table(std::make_unique<DbfFile>(resolveCaseInsensitive(path), options.access, options.sharing,
                                        options.driver)),
      m_driver(options.driver), m_naturalOrder(*m_table), m_order(&m_naturalOrder)
{
    goTop();
}

WorkArea::~WorkArea()
{
    try {
        close();
    } catch (...) {
        // A destructor cannot report; close() is the way to see this failure.
    }
}

void WorkArea::create(const std::filesystem::path &path, const std::vector<Field> &structure, Driver driver)
{
    const std::filesystem::path table = resolveCaseInsensitive(path);
    // The production index of a table created over an older one describes the old records
    // and fields: beside the new table it would be opened with it and serve keys of records
    // that are gone. It goes before the new table takes the name, so a creation killed
    // in between leaves the old table whole without its index (which its next order
    // creation rebuilds), never the new one with the old keys.
    DbfFile::create(table, structure, driver, [&] {
        const std::filesystem::path production = companionPath(table, ".CDX");
        std::error_code ec;
        if (std::filesystem::is_regular_file(production, ec) && !removeFile(production, ec))
            throw OperationalError(OperationalError::Kind::Io, "cannot remove the old index " + production.string());
    });
}

std::size_t WorkArea::fieldPos(std::string_view name) const
{
    const auto &fs = fields();
    for (std::size_t i = 0; i < fs.size(); ++i)
        if (sameName(fs[i].name, name))
            return i + 1;
    return 0;
}

std::size_t WorkArea::indexOf(std::size_t pos) const
{
    if (pos < 1 || pos > fieldCount()) [[unlikely]]
        noFieldAt(path(), pos);
    return pos - 1;
}

std::size_t WorkArea::indexOfName(std::string_view name) const
{
    const std::size_t pos = fieldPos(name);
    if (pos == 0)
        throw OperationalError(OperationalError::Kind::InvalidArgument,
                               path().string() + " has no field " + std::string(name));
    return pos - 1;
}

Value WorkArea::get(std::size_t pos) const
{
    const std::size_t index = indexOf(pos);
    const auto pending = m_pendingMemos.find(index);
    if (pending != m_pendingMemos.end())
        return m_table->codePage().toUtf8(pending->second);
    if (!isMemo(fields()[index]))
        return readField(*m_table, m_record, index, m_recno);
    Value value = readMemo(index);
    if (!m_eof && !m_appending)
        m_memosRead[index] = std::get<std::string>(value);
    return value;
}

// A memo of the record as this area read it. On a shared table the area may have read
// another program's change in flight that was taken back since, and with it the memo's
// blocks: the record as the file holds it now tells. An append taken back leaves the area
// at the end, as a move there would, with the end's empty memo; a change taken back has the
// record read again (unless the area holds changes of its own). The same pointer failing
// again is damage.
Value WorkArea::readMemo(std::size_t index) const
{
    try {
        return readField(*m_table, m_record, index, m_recno);
    } catch (const CorruptFile &) {
        if (!isShared() || m_dirty || m_eof || m_appending)
            throw;
        const std::string pointer(fieldBytes(m_record, fields()[index]));
        // A read of the record taken back moves as every other read of it does.
        auto &area = const_cast<WorkArea &>(*this);
        m_table->reloadRecordCount();
        area.reload();
        if (!m_eof && fieldBytes(m_record, fields()[index]) == pointer)
            throw;
    }
    return readField(*m_table, m_record, index, m_recno);
}

Value WorkArea::get(std::string_view name) const { return get(indexOfName(name) + 1); }

void WorkArea::put(std::size_t pos, const Value &value)
{
    const std::size_t index = indexOf(pos);
    requireWritable("change a field");
    requireRecord("change a field");
    const Field &f = fields()[index];
    if (isMemo(f)) {
        const auto *text = std::get_if<std::string>(&value);
        if (!text || f.type != 'M')
            throw OperationalError(OperationalError::Kind::InvalidArgument,
                                   "field " + f.name + " (type " + f.type + ") takes text");
        if (m_table->memo()->kind() == MemoKind::Dbt)
            throw OperationalError(OperationalError::Kind::Unsupported,
                                   "field " + f.name + ": dBASE III memo files are read only; convert the table");
        m_pendingMemos[index] = m_table->codePage().fromUtf8(*text);
    } else {
        const bool keyField = f.type == 'C' && m_maintainer && m_maintainer->isKeyField(f);
        // encode() writes only once the value is known to fit, so a refused value leaves
        // the buffer as it was.
        codec::encode(f, value, m_record.data() + f.offset, m_table->codePage(),
                      keyField ? codec::Cut::Refused : codec::Cut::Allowed);
    }
    codec::setFlag(f.nullBit, m_record.data(), false); // a written field holds a value, not NULL
    m_dirty = true;
}

void WorkArea::put(std::string_view name, const Value &value) { put(indexOfName(name) + 1, value); }

void WorkArea::requireRecord(const char *operation) const
{
    if (m_eof) [[unlikely]]
        atTheEnd(path(), operation);
}

void WorkArea::requireWritable(const char *operation) const
{
    if (isReadOnly()) [[unlikely]]
        openReadOnly(path(), operation);
}

void WorkArea::requireExclusive(const char *operation) const
{
    requireWritable(operation);
    if (isShared())
        throw OperationalError(OperationalError::Kind::InvalidArgument,
                               std::string("cannot ") + operation + ": " + path().string() +
                                   " must be opened exclusively");
}

void WorkArea::commit()
{
    if (!m_dirty)
        return;
    try {
        commitPending();
    } catch (...) {
        m_commitFailed = true;
        throw;
    }
    m_commitFailed = false;
}

void WorkArea::commitPending()
{
    if (m_appending) {
        const std::uint32_t recno = appendWhole(m_record, m_pendingMemos, true);
        for (const auto &[index, bytes] : m_pendingMemos)
            m_memosRead[index] = m_table->codePage().toUtf8(bytes);
        m_pendingMemos.clear();
        m_recno = recno;
        m_saved = m_record;
        m_appending = m_dirty = false;
        if (isShared() && !m_fileLocked)
            m_lockedRecords.insert(recno);
        return;
    }
    tellChange();
    commitChange();
}

// Writes the pending change of the record the area stands on: memos, record, keys. Only
// what this area changed is written, over the record as the file holds it under the lock
// (withOwnChanges). When a step fails, the change is taken back whole before the locks end:
// the record and its old memos are put back and the indexes follow the table again; the
// area keeps the change.
void WorkArea::commitChange()
{
    std::string record; // the buffer keeps its own bytes until the change holds
    SharedChange change(*this, m_recno, [&](std::optional<std::string_view> onDisk) {
        record = withOwnChanges(*onDisk);
        return std::string_view(record);
    });
    const std::string before = change.before().value_or(m_saved);
    std::optional<MemoFile::Extent> memoUndo;
    bool written = false, told = false;
    const auto takeBack = [&] {
        if (written)
            m_table->writeRecord(m_recno, before);
        if (memoUndo)
            m_table->memo()->restore(*memoUndo);
        if (told)
            m_maintainer->changeTakenBack(m_recno);
    };
    try {
        if (!m_pendingMemos.empty())
            memoUndo = m_table->memo()->extent();
        for (const auto &[index, bytes] : m_pendingMemos) {
            const Field &f = fields()[index];
            codec::setMemoBlock(f, record.data() + f.offset, m_table->memo()->write(bytes));
        }
        written = true; // a write that fails may have written part of the record
        m_table->writeRecord(m_recno, record);
        if (m_maintainer) {
            told = true;
            m_maintainer->recordChanged(m_recno, before, record);
        }
    } catch (...) {
        try {
            takeBack();
        } catch (...) { // the change's own failure is the one to report
        }
        throw; // leaving `change` writes the indexes as they were before
    }
    change.finish(takeBack);
    // A memo another program gave the record since this area read it was not read here.
    for (std::size_t index = 0; index < fields().size(); ++index)
        if (isMemo(fields()[index]) && fieldBytes(before, fields()[index]) != fieldBytes(m_saved, fields()[index]))
            m_memosRead.erase(index);
    for (const auto &[index, bytes] : m_pendingMemos)
        m_memosRead[index] = m_table->codePage().toUtf8(bytes);
    m_pendingMemos.clear();
    m_record = std::move(record);
    m_saved = m_record;
    m_dirty = false;
}

std::string WorkArea::withOwnChanges(std::string_view onDisk) const
{
    std::string record(onDisk);
    if (m_record[0] != m_saved[0])
        record[0] = m_record[0];
    for (const Field &f : fields()) {
        const std::string_view mine = fieldBytes(m_record, f);
        const std::string_view read = fieldBytes(m_saved, f);
        if (isMemo(f) || mine == read)
            continue;
        if (f.type != format::kNullFlagsType) {
            record.replace(f.offset, f.length, mine);
            continue;
        }
        // One byte holds the bits of several fields: only the bits this area changed.
        for (std::size_t i = 0; i < f.length; ++i) {
            const char changed = char(mine[i] ^ read[i]);
            char &bits = record[f.offset + i];
            bits = char((bits & ~changed) | (mine[i] & changed));
        }
    }
    return record;
}

void WorkArea::refresh()
{
    m_pendingMemos.clear();
    m_dirty = m_commitFailed = false;
    m_table->dropReadAhead();
    if (std::exchange(m_appending, false)) {
        m_table->reloadRecordCount();
        standOnPhantom();
    } else if (!m_eof) {
        reload();
    }
}

void WorkArea::reload()
{
    if (!loadUnlessTakenBack(m_recno))
        standOnPhantom();
}

WorkArea::DiskState WorkArea::diskState() const
{
    if (m_appending || m_eof || m_recno == 0)
        return DiskState::Unchanged;
    m_table->dropReadAhead();
    std::string onDisk(m_table->recordLength(), ' ');
    try {
        m_table->readRecord(m_recno, onDisk.data());
    } catch (const OperationalError &e) {
        // Another program's append that this area read in flight was taken back.
        if (e.kind() != OperationalError::Kind::NotFound || !isShared())
            throw;
        m_table->reloadRecordCount();
        return DiskState::Deleted;
    }
    if (onDisk[0] == '*' && m_saved[0] != '*')
        return DiskState::Deleted;
    if (onDisk != m_saved)
        return DiskState::Changed;
    for (const auto &[index, text] : m_memosRead)
        if (std::get<std::string>(readField(*m_table, onDisk, index, m_recno)) != text)
            return DiskState::Changed;
    return DiskState::Unchanged;
}

WorkArea::DiskState WorkArea::mergeWithDisk(bool *tookIn)
{
    if (tookIn)
        *tookIn = false;
    if (const DiskState state = diskState(); state != DiskState::Changed)
        return state;
    std::string onDisk(m_table->recordLength(), ' ');
    m_table->readRecord(m_recno, onDisk.data());
    std::vector<std::size_t> takenMemos;
    const std::vector<Field> &fs = fields();
    for (std::size_t index = 0; index < fs.size(); ++index) {
        const Field &f = fs[index];
        const std::string_view disk = fieldBytes(onDisk, f);
        const std::string_view saved = fieldBytes(m_saved, f);
        const auto memoRead = m_memosRead.find(index);
        // A memo rewritten in its place keeps its pointer: the text read tells that change.
        const bool theirs = disk != saved ||
            (memoRead != m_memosRead.end() && std::get<std::string>(readField(*m_table, onDisk, index, m_recno)) != memoRead->second);
        if (!theirs)
            continue;
        const bool mine = isMemo(f) ? m_pendingMemos.count(index) > 0 : fieldBytes(m_record, f) != saved;
        if (mine && (isMemo(f) || fieldBytes(m_record, f) != disk))
            return DiskState::Changed;
        if (isMemo(f))
            takenMemos.push_back(index);
    }
    if (tookIn)
        *tookIn = true;
    m_record = withOwnChanges(onDisk);
    m_saved = std::move(onDisk);
    for (const std::size_t index : takenMemos)
        m_memosRead.erase(index);
    return DiskState::Unchanged;
}

void WorkArea::load(std::uint32_t recno)
{
    m_record.resize(m_table->recordLength());
    m_table->readRecord(recno, m_record.data());
    m_saved = m_record;
    m_memosRead.clear();
    m_recno = recno;
}

// Loads a record of the count as this area last read it; false when another program's
// append in flight then has been taken back since, so the table ends before it. (Its next
// append may have brought the count back up meanwhile: the record is read again.)
bool WorkArea::loadUnlessTakenBack(std::uint32_t recno)
{
    for (int attempt = 1;; ++attempt) {
        try {
            load(recno);
            return true;
        } catch (const OperationalError &e) {
            if (e.kind() != OperationalError::Kind::NotFound || !isShared() || attempt == 10)
                throw;
            m_table->reloadRecordCount();
            if (recno > recordCount())
                return false;
        }
    }
}

void WorkArea::standOnPhantom()
{
    m_memosRead.clear();
    m_record = m_table->blankRecord();
    m_saved = m_record;
    m_recno = recordCount() + 1;
    m_eof = true;
}

bool WorkArea::settle(std::uint32_t recno, bool forward)
{
    while (recno != 0) {
        if (!loadUnlessTakenBack(recno)) {
            // Nothing follows an append taken back; backwards, the last record of the count
            // as it is now.
            const std::uint32_t last = forward ? 0 : m_order->last();
            if (last >= recno)
                return false;
            recno = last;
            continue;
        }
        if (!hidden())
            return true;
        recno = forward ? m_order->next(recno) : m_order->previous(recno);
    }
    return false;
}

void WorkArea::goTop()
{
    commit();
    m_table->reloadRecordCount();
    m_bof = m_eof = false;
    if (!settle(m_order->first(), true)) {
        standOnPhantom();
        m_bof = true;
    }
}

void WorkArea::goBottom()
{
    commit();
    m_table->reloadRecordCount();
    m_bof = m_eof = false;
    if (!settle(m_order->last(), false)) {
        standOnPhantom();
        m_bof = true;
    }
}

void WorkArea::skip(long count)
{
    commit();
    if (isShared() && !m_fileLocked)
        m_table->dropReadAhead();
    if (count == 0) {
        refresh();
        return;
    }
    for (long step = 0; step < count; ++step) {
        if (m_eof)
            return;
        m_bof = false;
        std::uint32_t next = m_order->next(m_recno);
        if (next == 0) { // another program may have appended since
            m_table->reloadRecordCount();
            next = m_order->next(m_recno);
        }
        if (!settle(next, true)) {
            standOnPhantom();
            return;
        }
    }
    for (long step = 0; step > count; --step) {
        const bool fromEnd = m_eof;
        m_eof = false;
        if (!settle(fromEnd ? m_order->last() : m_order->previous(m_recno), false)) {
            goTop();
            m_bof = true;
            return;
        }
    }
}

void WorkArea::goTo(std::uint32_t recno)
{
    commit();
    m_table->reloadRecordCount();
    m_bof = m_eof = false;
    if (recno >= 1 && recno <= recordCount())
        load(recno);
    else
        standOnPhantom();
}

void WorkArea::setOrder(RecordOrder *order)
{
    commit();
    m_order = order ? order : &m_naturalOrder;
}

void WorkArea::deleteRecord()
{
    requireWritable("delete a record");
    requireRecord("delete a record");
    m_record[0] = '*';
    m_dirty = true;
    commit();
}

void WorkArea::recall()
{
    requireWritable("recall a record");
    requireRecord("recall a record");
    m_record[0] = ' ';
    m_dirty = true;
    commit();
}

void WorkArea::appendBlank(bool keepLocks)
{
    requireWritable("append a record");
    commit();
    if (isShared()) {
        // Refused now rather than at the commit while another program holds the file lock.
        // That lock covers every record's lock, so a next record nobody holds says at once
        // that the append may go ahead; a held one may be another program's append in
        // flight, whose end the header lock waits for. A record lock this area holds (the
        // last append's, say) says the same without asking: no file lock can overlap it.
        m_table->reloadRecordCount();
        if (!m_fileLocked && m_lockedRecords.empty() && m_table->recordLockedElsewhere(recordCount() + 1))
            refuseAppendWhileFileLocked();
        if (!keepLocks && !m_fileLocked)
            for (const std::uint32_t locked : std::exchange(m_lockedRecords, {}))
                m_table->unlockRecord(locked);
    }
    // m_saved stays as it is: a record not yet in the table has no bytes on disk to mirror.
    m_memosRead.clear();
    m_record = m_table->blankRecord();
    m_recno = recordCount() + 1;
    m_appending = m_dirty = true;
    m_bof = m_eof = false;
}

void WorkArea::refuseAppendWhileFileLocked()
{
    lockHeader();
    try {
        m_table->reloadRecordCount();
        const std::uint32_t next = recordCount() + 1;
        if (!m_table->lockRecord(next))
            throw OperationalError(OperationalError::Kind::Locked,
                                   "cannot append to " + path().string() + ": it is locked by another program");
        m_table->unlockRecord(next);
    } catch (...) {
        unlockHeader();
        throw;
    }
    unlockHeader();
}

// Adds `record` with its memos (field index -> bytes) as the table's next record and tells
// the indexes; answers its number. On a shared table the new record stays locked when
// `keepLock` (else it is locked only while it is written). When any step fails, the append
// is taken back before the error goes on.
std::uint32_t WorkArea::appendWhole(std::string &record, const std::map<std::size_t, std::string> &memos,
                                    bool keepLock)
{
    tellChange();
    SharedChange change(*this, 0, [&](std::optional<std::string_view>) { return std::string_view(record); });
    m_table->reloadRecordCount();
    const std::uint32_t recno = recordCount() + 1;
    const bool locking = isShared() && !m_fileLocked;
    if (locking && !m_table->lockRecord(recno))
        throw OperationalError(OperationalError::Kind::Locked,
                               "cannot append to " + path().string() + ": it is locked by another program");
    std::optional<MemoFile::Extent> memoExtent;
    bool told = false;
    const auto takeBack = [&] {
        try {
            takeBackAppend(recno, memoExtent, told);
        } catch (...) {
            if (locking) // the record's lock goes whatever else failed, or nobody could append again
                m_table->unlockRecord(recno);
            throw;
        }
        if (locking)
            m_table->unlockRecord(recno);
    };
    try {
        if (!memos.empty())
            memoExtent = m_table->memo()->extent();
        for (const auto &[index, bytes] : memos) {
            const Field &f = fields()[index];
            codec::setMemoBlock(f, record.data() + f.offset, m_table->memo()->write(bytes));
        }
        m_table->appendRecord(record);
        if (m_maintainer) {
            told = true;
            m_maintainer->recordAppended(recno, record);
        }
    } catch (...) {
        try {
            takeBack();
        } catch (...) { // the append's own failure is the one to report
        }
        throw; // leaving `change` writes the indexes as they were before
    }
    change.finish(takeBack);
    if (locking && !keepLock)
        m_table->unlockRecord(recno);
    return recno;
}

void WorkArea::tellChange()
{
    if (m_maintainer)
        m_maintainer->tableChanges();
}

void WorkArea::takeBackAppend(std::uint32_t recno, const std::optional<MemoFile::Extent> &memoExtent, bool told)
{
    m_table->truncate(recno - 1);
    if (memoExtent)
        m_table->memo()->restore(*memoExtent);
    if (told)
        m_maintainer->changeTakenBack(recno);
}

std::vector<WorkArea::Transfer> WorkArea::transfersFrom(const DbfFile &source) const
{
    std::vector<Transfer> transfers;
    const bool sameCodePage = &source.codePage() == &m_table->codePage();
    for (std::size_t t = 0; t < fields().size(); ++t) {
        const Field &to = fields()[t];
        if (to.type == format::kNullFlagsType) // set field by field as the values are carried over
            continue;
        const auto &sourceFields = source.fields();
        const auto match = std::find_if(sourceFields.begin(), sourceFields.end(),
                                        [&](const Field &f) { return sameName(f.name, to.name); });
        if (match == sourceFields.end())
            continue;
        const Field &from = *match;
        const std::size_t s = std::size_t(match - sourceFields.begin());
        Transfer::Mode mode;
        if (to.type == 'M' && isText(from))
            mode = Transfer::Mode::Memo;
        else if (from.type == to.type && from.length == to.length && from.decimals == to.decimals && !isMemo(to) &&
                 (sameCodePage || to.type != 'C'))
            mode = Transfer::Mode::Bytes;
        else if ((to.type == 'C' && isText(from)) || ((to.type == 'N' || to.type == 'F') && isNumeric(from)) ||
                 (to.type == from.type && (to.type == 'D' || to.type == 'L')))
            mode = Transfer::Mode::Convert;
        else
            throw OperationalError(OperationalError::Kind::InvalidArgument,
                                   "field " + to.name + " (type " + to.type + ") of " + path().string() +
                                       " cannot take field " + from.name + " (type " + from.type + ") of " +
                                       source.path().string());
        transfers.push_back({s, t, mode});
    }
    return transfers;
}

void WorkArea::appendTransferred(const DbfFile &source, std::string_view record,
                                 const std::vector<Transfer> &transfers, std::uint32_t sourceRecno)
{
    std::string out = m_table->blankRecord();
    std::map<std::size_t, std::string> memos;
    out[0] = record[0] == '*' ? '*' : ' ';
    for (const Transfer &t : transfers) {
        const Field &to = fields()[t.target];
        const Field &from = source.fields()[t.source];
        switch (t.mode) {
        case Transfer::Mode::Bytes:
            out.replace(to.offset, to.length, fieldBytes(record, from));
            break;
        case Transfer::Mode::Convert:
            codec::encode(to, readField(source, record, t.source, sourceRecno), out.data() + to.offset,
                          m_table->codePage());
            break;
        case Transfer::Mode::Memo: {
            const Value text = readField(source, record, t.source, sourceRecno);
            memos[t.target] = m_table->codePage().fromUtf8(std::get<std::string>(text));
            break;
        }
        }
        codec::setFlag(to.nullBit, out.data(), codec::flagSet(from.nullBit, record));
        codec::setFlag(to.varLengthBit, out.data(), codec::flagSet(from.varLengthBit, record));
    }
    appendWhole(out, memos, false);
}

void WorkArea::appendFrom(WorkArea &source, bool includeDeleted)
{
    if (&source == this)
        throw OperationalError(OperationalError::Kind::InvalidArgument, "a table cannot be appended to itself");
    requireWritable("append records");
    commit();
    source.commit();
    const std::vector<Transfer> transfers = transfersFrom(*source.m_table);
    std::string record(source.m_table->recordLength(), ' ');
    for (std::uint32_t r = 1; r <= source.recordCount(); ++r) {
        source.m_table->readRecord(r, record.data());
        if (record[0] == '*' && !includeDeleted)
            continue;
        appendTransferred(*source.m_table, record, transfers, r);
    }
    goTo(recordCount());
}

void WorkArea::copyTo(const std::filesystem::path &target, CopyScope scope)
{
    commit();
    const std::filesystem::path resolved = resolveCaseInsensitive(target);
    std::error_code ec;
    if (std::filesystem::equivalent(resolved, path(), ec))
        throw OperationalError(OperationalError::Kind::InvalidArgument, "a table cannot be copied onto itself");
    create(resolved, fields(), m_driver);
    WorkArea copy(resolved, OpenOptions{Sharing::Exclusive, Access::ReadWrite, m_driver});
    const std::vector<Transfer> transfers = copy.transfersFrom(*m_table);
    if (scope == CopyScope::CurrentRecord) {
        if (!m_eof)
            copy.appendTransferred(*m_table, m_record, transfers, m_recno);
    } else {
        std::string record(m_table->recordLength(), ' ');
        for (std::uint32_t r = 1; r <= recordCount(); ++r) {
            m_table->readRecord(r, record.data());
            if (record[0] == '*' && deletedHidden())
                continue;
            copy.appendTransferred(*m_table, record, transfers, r);
        }
    }
    copy.close();
}

void WorkArea::pack()
{
    requireExclusive("pack");
    commit();
    if (m_maintainer)
        m_maintainer->checkChange(std::nullopt, {});
    tellChange();
    m_table->removeDeleted();
    packMemos();
    if (m_maintainer)
        m_maintainer->recordsRenumbered();
    goTop();
}

// The memo file keeps the blocks of every memo replaced since the last pack (a replace
// never writes over blocks a committed record points to); the pack gives them back.
void WorkArea::packMemos()
{
    MemoFile *memo = m_table->memo();
    if (!memo)
        return;
    struct Owner
    {
        std::uint32_t recno;
        std::size_t field;
    };
    std::map<std::uint32_t, Owner> owners; // first block -> the record and field pointing there
    std::vector<std::uint32_t> blocks;
    std::string record(m_table->recordLength(), ' ');
    for (std::uint32_t recno = 1; recno <= recordCount(); ++recno) {
        m_table->readRecord(recno, record.data());
        for (std::size_t index = 0; index < fields().size(); ++index) {
            const Field &f = fields()[index];
            if (!isMemo(f))
                continue;
            const codec::Place place{path(), m_table->recordOffset(recno) + f.offset};
            std::uint32_t block = 0;
            try {
                block = codec::memoBlock(f, fieldBytes(record, f), place);
            } catch (const CorruptFile &) {
                return; // damage, left as it is for the checks that find it
            }
            if (block == 0)
                continue;
            const auto [owner, first] = owners.emplace(block, Owner{recno, index});
            if (!first) {
                logSharedMemoBlocks("Datensätze " + std::to_string(owner->second.recno) + " und "
                                    + std::to_string(recno));
                return;
            }
            blocks.push_back(block);
        }
    }
    const bool packed = memo->pack(std::move(blocks), [&](std::uint32_t from, std::uint32_t to) {
        const auto owner = owners.extract(from);
        const Field &f = fields()[owner.mapped().field];
        m_table->readRecord(owner.mapped().recno, record.data());
        codec::setMemoBlock(f, record.data() + f.offset, to);
        m_table->writeRecord(owner.mapped().recno, record);
        owners.emplace(to, owner.mapped());
    });
    if (!packed)
        logSharedMemoBlocks("Datensätze");
}

// Records that share memo blocks are damage (every memo belongs to one record): moving one
// would take the other's text along, so its memo file is left unpacked, and said so.
void WorkArea::logSharedMemoBlocks(const std::string &records) const
{
    logLine("Memodatei " + m_table->memo()->path().string() + ": " + records
            + " teilen sich Blöcke; die Memodatei wird nicht gepackt");
}

void WorkArea::zap()
{
    requireExclusive("zap");
    if (m_maintainer)
        m_maintainer->checkChange(std::nullopt, {});
    if (m_table->memo() && m_table->memo()->kind() == MemoKind::Dbt)
        throw OperationalError(OperationalError::Kind::Unsupported,
                               "cannot zap " + path().string() + ": its dBASE III memo file is read only");
    m_pendingMemos.clear();
    m_dirty = false;
    tellChange();
    m_table->truncate(0);
    if (m_table->memo())
        m_table->memo()->clear();
    if (m_maintainer)
        m_maintainer->recordsRenumbered();
    goTop();
}

std::optional<OperationalError> WorkArea::dropFailedChange()
{
    if (!m_dirty || !m_commitFailed)
        return std::nullopt;
    const std::string what = m_appending ? "the new record" : "the change of record " + std::to_string(m_recno);
    logLine("Tabelle " + path().string() + ": "
            + (m_appending ? "der neue Datensatz, dessen Schreiben fehlgeschlagen war, wurde verworfen"
                           : "die Änderung von Datensatz " + std::to_string(m_recno)
                                 + ", deren Schreiben fehlgeschlagen war, wurde verworfen"));
    refresh();
    return OperationalError(OperationalError::Kind::Io,
                            what + " of " + path().string() + " could not be written and was dropped");
}

std::vector<std::uint32_t> WorkArea::clearMemoPointersPastTheEnd()
{
    std::vector<std::uint32_t> cleared = xbase::clearMemoPointersPastTheEnd(*m_table);
    if (!m_dirty && !m_eof && std::count(cleared.begin(), cleared.end(), m_recno) != 0)
        load(m_recno);
    return cleared;
}

void WorkArea::close()
{
    if (!m_table)
        return;
    const std::optional<OperationalError> dropped = dropFailedChange();
    commit();
    // Indexes close first, whatever the order their owner ends them in: their clean close
    // needs the table open. The table closes even when theirs fails (the session then stays
    // counted, so the next open checks); a dropped change is the first thing to tell.
    std::exception_ptr indexFailure;
    if (IndexMaintainer *maintainer = std::exchange(m_maintainer, nullptr)) {
        try {
            maintainer->areaCloses();
        } catch (...) {
            indexFailure = std::current_exception();
        }
    }
    m_lockedRecords.clear();
    m_fileLocked = false;
    m_table->close();
    if (dropped)
        throw *dropped;
    if (indexFailure)
        std::rethrow_exception(indexFailure);
}

bool WorkArea::lockRecord(std::uint32_t recno)
{
    if (m_fileLocked || m_lockedRecords.count(recno) || (m_appending && recno == m_recno))
        return true; // a new record is locked as its append is committed
    if (isReadOnly() || !m_table->lockRecord(recno))
        return false;
    if (isShared())
        m_lockedRecords.insert(recno);
    if (recno == m_recno && !m_dirty && !m_eof)
        reload(); // what is locked is what the file holds now
    return true;
}

void WorkArea::unlockRecord(std::uint32_t recno)
{
    if (m_lockedRecords.erase(recno))
        m_table->unlockRecord(recno);
}

bool WorkArea::lockFile()
{
    if (m_fileLocked)
        return true;
    if (isReadOnly() || !m_table->lockFile())
        return false;
    m_fileLocked = isShared();
    ++m_fileLocksTaken;
    if (!m_dirty && !m_eof)
        reload();
    return true;
}

void WorkArea::unlockAll()
{
    commit();
    for (const std::uint32_t recno : std::exchange(m_lockedRecords, {}))
        m_table->unlockRecord(recno);
    if (m_fileLocked) {
        m_fileLocked = false;
        m_table->unlockFile();
    }
}

bool WorkArea::isLocked(std::uint32_t recno) const
{
    return !isShared() || m_fileLocked || m_lockedRecords.count(recno) != 0 || (m_appending && recno == m_recno);
}

void WorkArea::underHeaderLock(const std::function<void()> &work)
{
    if (!isShared()) {
        work();
        return;
    }
    lockHeader();
    try {
        work();
    } catch (...) {
        unlockHeader();
        throw;
    }
    unlockHeader();
}

// Takes the table's header lock unless this area holds it already (inside underHeaderLock): a
// second hold of the byte would be let go by its inner release, before the outer work ends.
void WorkArea::lockHeader()
{
    if (m_headerLockDepth == 0)
        m_table->lockHeader();
    else if (!m_fileLocked)
        m_table->dropReadAhead(); // as a new hold would: other engines change records without it
    ++m_headerLockDepth;
}

void WorkArea::unlockHeader()
{
    if (--m_headerLockDepth == 0)
        m_table->unlockHeader();
}

std::vector<std::uint32_t> WorkArea::lockedRecords() const
{
    return {m_lockedRecords.begin(), m_lockedRecords.end()};
}

} // namespace xbase
