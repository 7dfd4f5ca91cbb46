#pragma once

#include "xbase/appendturns.h"
#include "xbase/codepage.h"
#include "xbase/errors.h"
#include "xbase/field.h"
#include "xbase/file.h"
#include "xbase/memofile.h"
#include "xbase/recordundo.h"
#include "xbase/value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xbase {

// The table drivers by their xBase names: "DBFCDX" keeps memos in FPT files, "DBFNTX" in
// DBT files. The index half of a driver is not this file's business.
enum class Driver { Dbfcdx, Dbfntx };
// Throws OperationalError(InvalidArgument) for any other name (compared ignoring case).
Driver driverFromName(std::string_view name);

// Owner: the handle a work area opens; it holds the open lock of its sharing mode for as
// long as it is open, so shared and exclusive opens exclude each other (format.h).
// Reader: a further, read-only handle of a table the program has open through an owner;
// it takes no locks of its own.
enum class Handle { Owner, Reader };

// What a DBF header says, in memory.
struct TableHeader
{
    std::uint8_t version = 0;
    Date lastChange;
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    std::uint8_t tableFlags = 0;
    std::uint8_t languageDriver = 0;
};

// The storage of one DBF table and its memo file: the header, raw records by number, the
// memo file. Cursor, typed values and pending changes belong to WorkArea.
class DbfFile
{
public:
    // Opens and validates a table (throws CorruptFile, OperationalError: Locked when another
    // handle's open excludes this one). `path` is used as given; the memo file is looked up
    // beside it ignoring case.
    DbfFile(const std::filesystem::path &path, Access access, Sharing sharing, Driver driver,
            Handle handle = Handle::Owner);

    // Creates a table with these fields (offsets are computed), replacing an existing file
    // (Locked while another handle has it open), and its memo file when a field is a memo:
    // version 0xF5 with an FPT file, else 0x03. The new files are made whole beside the old
    // ones and put in their place by rename, so a program killed at any moment leaves the
    // old table or the new one at the name; `beforeReplacing` runs once they are made and
    // before the first takes its name, with the old table still held. A creation that fails
    // before then leaves everything as it was. The old table and memo file are emptied once
    // replaced, before the old table is let go (File::emptyIfReplaced).
    static void create(const std::filesystem::path &path, std::vector<Field> fields, Driver driver,
                       const std::function<void()> &beforeReplacing = {});

    const std::filesystem::path &path() const { return m_file.path(); }
    Access access() const { return m_file.access(); }
    Sharing sharing() const { return m_file.sharing(); }
    const TableHeader &header() const { return m_header; }
    const std::vector<Field> &fields() const { return m_fields; }
    std::uint32_t recordCount() const { return m_header.recordCount; }
    std::size_t recordLength() const { return m_header.recordLength; }
    const CodePage &codePage() const { return *m_codePage; }
    MemoFile *memo() const { return m_memo.get(); }

    // Byte offset of record `recno` (1-based) in the file, for error reports.
    std::uint64_t recordOffset(std::uint32_t recno) const;
    // Copies record `recno` (1..recordCount) into `out` (recordLength bytes). On a shared
    // table a record the file no longer holds (another program's append, taken back after this
    // handle read the count) is an OperationalError (NotFound), not damage.
    void readRecord(std::uint32_t recno, char *out) const;
    // Record `recno` where this handle keeps it (read ahead or cached), without a copy;
    // valid until the next read, write or dropReadAhead() through this handle.
    std::string_view recordBytes(std::uint32_t recno) const;
    // Writes record `recno` whole. A kill or a power loss in a write that a single pwrite cannot
    // make whole (a record across a page of the file) leaves the record's old image kept
    // beside the table (RecordUndo); the next owner handle that may write alone (its open,
    // or the header lock on a shared table) puts the record back with it where the record is
    // still a mix of that write's old and new pages, leaves one that holds either image whole,
    // and logs what it did or why not.
    void writeRecord(std::uint32_t recno, std::string_view record);
    // Appends a record, writes the end-of-file marker and the new count; answers its number.
    // On a shared table the caller holds the header lock and has called reloadRecordCount()
    // under it, so the count is the file's.
    std::uint32_t appendRecord(std::string_view record);
    // Cuts the table to its first `count` records (zap).
    void truncate(std::uint32_t count);
    // Removes the deleted records (pack, on a table opened exclusively): the others are
    // written in their order into a new file beside the table, which then takes the table's
    // name in one rename and is this handle's file from then on; the old file is emptied
    // before this handle lets go of it (File::emptyIfReplaced). A program killed at any
    // write leaves the old file or the new one at the name, every record once. Answers the
    // records kept.
    std::uint32_t removeDeleted();
    // On a shared table: takes the record count as the file now says (other programs may
    // have appended) and forgets the records read ahead. As on open, a count of records the
    // file does not hold goes by the file's length.
    void reloadRecordCount();
    // Forgets records read ahead, so the next read sees the file as it is.
    void dropReadAhead() const;
    // Waits until what was written to the table and its memo file is on disk.
    void syncData();
    // Lets go of the files. One held exclusively that another file replaced at its name
    // meanwhile is emptied first, and so is its memo file (File::emptyIfReplaced).
    void close();

    // Sets or clears the header's structural-index flag, which tells other xBase programs
    // that the table has its production index (and so which locks to use); writes only when
    // it changes, never on a table opened read-only.
    void setStructuralIndex(bool present);

    // A record of blanks as a fresh append holds it: binary fields zero, the others blanks.
    const std::string &blankRecord() const;

    // Locks of programs sharing the table (format.h). On a table opened exclusively every
    // lock is granted at once. Record and file locks answer false when another handle holds
    // a conflicting one; the header lock waits. Taking a lock forgets the records read
    // ahead, so what is read under it is what the file holds; while a mark of a dead writer
    // stands, a record or file lock first takes the header lock to judge its record, so
    // nothing read under it for a change is a cut record.
    bool lockRecord(std::uint32_t recno);
    // Whether another handle holds a lock on the record now (takes nothing).
    bool recordLockedElsewhere(std::uint32_t recno) const;
    // Whether another handle holds any record lock or the file lock now (takes nothing).
    bool recordLockedElsewhere() const;
    void unlockRecord(std::uint32_t recno);
    bool lockFile();
    void unlockFile();
    void lockHeader();
    void unlockHeader();

private:
    // The records a file of `size` bytes holds whole.
    std::uint32_t recordsHeld(std::uint64_t size) const;
    void readHeader(Driver driver);
    void claimOpen();
    bool cacheable() const { return m_file.sharing() == Sharing::Exclusive || m_fileLocked; }
    const char *readCached(std::uint32_t recno) const;
    const char *readAhead(std::uint32_t recno) const;
    [[noreturn]] void recordMissing(std::uint32_t recno, std::uint64_t offset) const;
    void dropCache() const;
    void store(std::uint32_t recno, std::string_view record);
    void openUndo();
    void judgeDeadWritersMark();
    void putBackCutRecord();
    std::string whyNotLeftBy(const RecordUndo::Image &image, std::string &onDisk) const;
    std::uint32_t countOnDisk() const;
    void touchHeader();
    void writeRecordCount();

    File m_file;
    TableHeader m_header;
    std::vector<Field> m_fields;
    const CodePage *m_codePage = nullptr;
    std::unique_ptr<MemoFile> m_memo;
    std::optional<RecordUndo> m_undo; // of an owner handle open for writing
    OperationalError m_undoFailure{OperationalError::Kind::Io, ""}; // why it could not be opened
    bool m_headerTouched = false;
    std::uint64_t m_sizeSeen = 0; // the file's size as last looked at or written
    mutable std::string m_blankRecord;
    bool m_fileLocked = false;
    AppendTurns m_turns;

    // Records cached in pages while no other program can change them (exclusive open or
    // file lock), so reads in any order cost one read per page.
    struct Page
    {
        std::string bytes;
        std::uint32_t records = 0;
    };
    mutable std::unordered_map<std::uint32_t, Page> m_pages;
    mutable std::size_t m_cachedBytes = 0;

    // Records read ahead while the table is read in sequence.
    mutable std::string m_window;
    mutable std::uint32_t m_windowFirst = 0;
    mutable std::uint32_t m_windowCount = 0;
    mutable std::uint32_t m_lastRead = 0;
};

// True for field types whose bytes are binary (I B Y T, 4-byte memo pointers, null flags).
bool isBinaryField(const Field &field);

} // namespace xbase
