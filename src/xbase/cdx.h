#pragma once

// Compound index files (.CDX): tags over a table's records, seek, ordered traversal and
// scopes. The index driver sits above the table driver: it sees records only as raw bytes
// handed to it (RecordSource, or the record passed with each change) and maps keys to record
// numbers. Format on disk: cdx_format.h.

#include "xbase/cdx_changes.h"
#include "xbase/cdx_entries.h"
#include "xbase/cdx_page.h"
#include "xbase/expr.h"
#include "xbase/field.h"
#include "xbase/file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace xbase {

// The table's records as the index sees them: raw DBF records (deletion flag first).
class RecordSource
{
public:
    virtual ~RecordSource() = default;
    virtual std::uint32_t recordCount() = 0;
    // Record `recno` (1-based); the view stays valid until the next call.
    virtual std::string_view record(std::uint32_t recno) = 0;
    // Whether another program may be adding record `recno` right now, its keys not yet in
    // the index (it holds the record's lock).
    virtual bool beingAdded(std::uint32_t /*recno*/) { return false; }
};

struct TagDefinition
{
    std::string name;          // 1 to 10 letters, digits and "_", starting with a letter
    std::string keyExpression; // must give a character value of 1 to 240 bytes
    std::string forCondition;  // empty: every record has a key
    bool unique = false;       // only the first record met with a key is kept
    bool descending = false;
};

// Prefix: the xBase default, a sought key matches every key it begins.
// Exact: the sought key, padded with blanks to the key length, must equal the key.
enum class SeekMatch { Prefix, Exact };

// Called after each page an index change writes in place, with the pages written so far and
// the pages the change writes; lets a test end a program in the middle of a change (a page
// split writes three or more). A whole write of a shared index counts its writes the same way
// (the mark, each run of pages, each page given back, the directory's first page). None by
// default.
void setPageWriteObserver(std::function<void(std::size_t written, std::size_t total)> observer);

class TagCursor;

// One tag (order) of an index file, held in memory in key order.
class CdxTag
{
public:
    CdxTag(const CdxTag &) = delete;
    CdxTag &operator=(const CdxTag &) = delete;
    ~CdxTag();

    const std::string &name() const noexcept { return m_definition.name; }
    const TagDefinition &definition() const noexcept { return m_definition; }
    const Expression &keyExpression() const noexcept { return m_key; }
    std::size_t keyLength() const noexcept { return m_keyLength; }

    // The record's key in this tag, or nothing when the FOR condition leaves it out.
    std::optional<std::string> keyOf(std::string_view record) const;

    // Keep the tag in step with the table. A unique tag ignores a key it holds already.
    void insertRecord(std::string_view record, std::uint32_t recno);
    void updateRecord(std::string_view before, std::string_view after, std::uint32_t recno);
    void rebuild(RecordSource &source);

    // Entries in tag order as pages store them (keys in file bytes).
    cdx::KeyList entries() const;

    // An entry as the tag's pages hold it, in the order of the entries: (sort key, recno).
    struct Entry
    {
        std::string sortKey;
        std::uint32_t recno = 0;
        friend bool operator==(const Entry &, const Entry &) = default;
    };
    // Holds for a leading run of the entries' ascending order.
    using Below = std::function<bool(std::string_view sortKey, std::uint32_t recno)>;

private:
    friend class CdxFile;
    friend class TagCursor;

    using Position = detail::TagEntries::Position;

    CdxTag(TagDefinition definition, Expression key, std::optional<Expression> condition);
    // Whether the entries are out of date and the pages are the truth (a shared file another
    // program changed since the entries were read).
    bool onPages() const noexcept { return m_changes->pagesOnly; }
    // On the pages, in ascending order: the first entry `below` does not hold for, the last
    // one it holds for, and the entry itself. Called under detail::IndexChanges::PageReading.
    std::optional<Entry> firstNotBelow(const Below &below) const;
    std::optional<Entry> lastBelow(const Below &below) const;
    std::optional<Entry> onPage(const Below &below, bool first) const;
    bool holdsOnPages(const Entry &entry) const;
    // From `from`, the next entry in ascending order (forward) or the one before; `present`
    // is false when `from` itself is no longer there.
    struct Step
    {
        bool present = false;
        std::optional<Entry> to;
    };
    Step stepOnPages(const Entry &from, bool forward) const;
    std::string normalizedSortKey(std::string_view key) const;
    // The entries `source` gives the tag (entry records, sorted), and the tag made of them.
    std::string entriesFrom(RecordSource &source) const;
    void replaceEntries(std::string_view records);
    bool insertSortKey(std::string sortKey, std::uint32_t recno);
    void changePages(const std::function<void()> &change);
    void eraseSortKey(const std::string &sortKey, std::uint32_t recno);
    void unpositionCursors(const Position *only);
    std::vector<Position *> cursorPositions() const; // of the cursors standing on an entry

    TagDefinition m_definition;
    Expression m_key;
    std::optional<Expression> m_condition;
    std::size_t m_keyLength = 0;
    detail::TagEntries m_entries; // keys as collation weights
    mutable std::vector<TagCursor *> m_cursors;
    detail::IndexChanges *m_changes = nullptr; // the owning file's
    // Where it lies in the file; walking the pages reads its root again when the file changed.
    mutable detail::IndexChanges::Tree m_tree;
};

// A position in a tag's order, with an optional scope. Moves follow the tag's direction;
// the scope keeps the cursor on keys that, compared over the scope value's length, lie
// between the top and the bottom scope in the order (an empty text lets every key through).
// When the cursor's entry leaves the tag (its record's key changed), the cursor is
// unpositioned and eof() holds.
class TagCursor
{
public:
    explicit TagCursor(const CdxTag &tag);
    TagCursor(const TagCursor &other);
    TagCursor &operator=(const TagCursor &other);
    ~TagCursor();

    // Each returns the previous value; nothing means no limit.
    std::optional<std::string> setTopScope(std::optional<std::string> key);
    std::optional<std::string> setBottomScope(std::optional<std::string> key);

    bool goTop();
    bool goBottom();
    bool next();  // false and eof() past the last key in scope
    bool prev();  // false and bof() before the first; the cursor stays on the first key
    // Keys longer than the key length are cut to it. Without a match the cursor is at eof,
    // or, with softSeek, on the next key in the order (eof when there is none in scope).
    bool seek(std::string_view key, SeekMatch match = SeekMatch::Prefix, bool softSeek = false);
    // Positions on the entry of `recno` with `key` (as keyOf gives it); false when the tag
    // has no such entry in scope.
    bool goTo(std::string_view key, std::uint32_t recno);

    bool found() const noexcept { return m_found; }
    bool attached() const noexcept { return m_tag != nullptr; } // false once the tag is gone
    bool eof() const noexcept { return !m_positioned; }
    bool bof() const noexcept { return m_bof; }
    std::uint32_t recno() const;
    std::string key() const;

private:
    friend class CdxTag;
    using Position = CdxTag::Position;

    const CdxTag &tag() const;
    bool inScope(Position at) const;
    bool inScope(std::string_view sortKey) const;
    bool positionAt(std::optional<Position> at);
    // The same moves on the pages of a tag that is onPages().
    bool positionAt(std::optional<CdxTag::Entry> at);
    bool goTopOnPages();
    bool goBottomOnPages();
    bool nextOnPages();
    bool prevOnPages();
    bool seekOnPages(const std::string &probe, bool softSeek);
    // Where the cursor stands as an entry of the pages (taken from the entries when it was
    // placed before the tag went onto its pages).
    const CdxTag::Entry &notePlace();
    std::optional<Position> ascendingLast(std::string_view probe) const; // last entry with prefix <= probe
    void attach(const CdxTag *tag);
    void detach();

    const CdxTag *m_tag = nullptr;
    Position m_at{};
    bool m_positioned = false;
    bool m_found = false;
    bool m_bof = false;
    std::optional<CdxTag::Entry> m_onPage; // where it stands, once placed on the pages
    std::optional<std::string> m_top, m_bottom;             // as given (file bytes)
    std::optional<std::string> m_topSort, m_bottomSort;     // as sort keys
};

// An open compound index file. Tags are kept in memory (on a shared file another program
// changed, walked on their pages instead: refresh()). Changes of keys are written page by
// page in place (the touched leaves, the pages a split or a removal changes, the free list,
// the change counter); new tags, rebuilt tags and a file found in another key order are
// written whole, in place. The first change marks the file on disk as changing; flush()
// writes what is left and clears the mark. A file opened with that mark (left by a program
// that ended in the middle of a change) has its tags rebuilt from the records when they are
// given.
class CdxFile
{
public:
    // A new index file without tags, written at once (an existing file is replaced in place,
    // under its index write lock when shared).
    static CdxFile create(std::filesystem::path path, std::vector<Field> fields, Sharing sharing = Sharing::Exclusive);
    // Reads every tag and checks every page. A damaged tag is rebuilt from `repairFrom` when
    // one is given, else it is a CorruptFile; a damaged directory is always a CorruptFile.
    // A file opened read-only is never written: flush() does nothing.
    // A shared index (other programs may use it) is read under its index lock (format.h),
    // the write lock when it may be repaired, and a repair is written at once.
    static CdxFile open(std::filesystem::path path, std::vector<Field> fields, RecordSource *repairFrom = nullptr,
                        Access access = Access::ReadWrite, Sharing sharing = Sharing::Exclusive);

    CdxFile(CdxFile &&) noexcept;
    CdxFile &operator=(CdxFile &&) noexcept;
    // Flushes unwritten changes of an index that is not shared (failures are swallowed, so call
    // flush()); a shared one is flushed by its owner under its lock.
    ~CdxFile();

    const std::filesystem::path &path() const noexcept { return m_path; }
    std::size_t tagCount() const noexcept { return m_tags.size(); }
    CdxTag &tagAt(std::size_t index) { return *m_tags.at(index); }
    std::vector<std::string> tagNames() const; // in creation order
    CdxTag *tag(std::string_view name);        // any case; nullptr when absent

    // Creates (or replaces) a tag and builds it from `source`.
    CdxTag &createTag(TagDefinition definition, RecordSource &source);

    void insertRecord(std::string_view record, std::uint32_t recno);
    void updateRecord(std::string_view before, std::string_view after, std::uint32_t recno);
    void reindex(RecordSource &source);

    // Tags of the directory this program cannot read (a damaged header, an expression it
    // cannot compile): left out of tagNames(), kept in the file as they are.
    std::vector<std::string> unreadableTagNames() const;
    // Before a change of the table (`before` nothing for a new record, and for pack and
    // zap): a CorruptFile when a tag this program cannot read might need its keys changed.
    // Such a tag is told from its expressions' text: the fields it names, the deletion
    // flag when it names DELETED, everything when its text cannot be read or can name
    // fields indirectly.
    void checkChange(std::optional<std::string_view> before, std::string_view after) const;

    bool modified() const noexcept { return m_changes->modified || m_changes->marked; }
    // The index lock of a shared index (format.h), waited for: pages are read under a read
    // lock and changed under the write lock. Nothing on an index that is not shared.
    void lock(LockType type) { m_changes->lock(type == LockType::Write); }
    void unlock() { m_changes->unlock(); }
    // The write lock kept from hold() to its release(), whatever lock() and unlock() do between.
    void hold() { m_changes->hold(); }
    void release() { m_changes->release(); }
    // Changes held past the index lock (written by a later flush) keep the mark claimed, so
    // that nobody takes it for the mark of a program that died.
    void holdMark() { m_changes->holdMark(); }
    // After a write of this handle failed, its pages on disk may be half written: the tags
    // are rebuilt from the table, to be written whole. Nothing otherwise.
    void rebuildAfterFailedWrite(RecordSource &records);
    // Marks the file on disk as changing now, ahead of a change to the table that the tags
    // will follow (see the class comment).
    void beginChange() { m_changes->note(); }
    // Writes the changes and clears the mark: the file on disk is complete.
    void flush();

    // The mark of a change of the table since it was last known consistent and the count of
    // sessions that changed it (cdx_format.h): this session counted, on disk and synced,
    // before its first change; taken out again by its clean close (endSession, once the
    // table, its memos and the index are synced), the mark cleared by the last one out.
    void markChangedSinceClose() { m_changes->markChangedSinceClose(); }
    bool changedSinceClose() { return m_changes->changedSinceCloseOnDisk(); }
    bool sessionCounted() const { return m_changes->sessionCounted; }
    bool sessionsElsewhere() { return m_changes->sessionsElsewhere(); }
    void endSession() { m_changes->endSession(); }
    void takeOverSessions() { m_changes->takeOverSessions(); }
    void syncData() { m_changes->syncData(); }
    // Compares every tag with the entries `records` give it (keys, order, count, FOR
    // condition) and rebuilds each one that differs; answers their names. Called under the
    // index write lock; the rebuilt tags are written whole by the next flush().
    std::vector<std::string> verify(RecordSource &records);

    // Another program sharing the table may have written the index since this handle read
    // or wrote it (the directory's free-page pointer, change counter or mark tell; called
    // under the index lock). When so, true is answered and, while the file has the same tags
    // and no mark of a program that died, the tags go onto their pages: cursors move and
    // changes are made on the pages as they are now, each page read when it is walked, and
    // cursors stay where they stood. Otherwise the tags are read again whole (cursors stay
    // attached, unpositioned); a mark left by a program that died, and a failed write of this
    // handle, have the tags rebuilt from `records`. Unwritten changes of this handle cannot be
    // merged with the other program's: with `records` the tags are then rebuilt from the
    // table, without it that is an OperationalError (InvalidArgument).
    bool refresh(RecordSource *records = nullptr);
    // Without a lock: whether the tags are held whole in memory and nobody has begun a change
    // of the file since they were read (its free list, change counter and mark are as then).
    bool unchangedAtAGlance();

private:
    struct Image
    {
        std::vector<std::string> pieces; // the directory header, then pages from the base on
        std::vector<detail::IndexChanges::Tree> placed;
        std::vector<std::pair<std::string, std::uint32_t>> directory; // tag name, header offset
        std::uint64_t end = 0;
    };

    struct UnreadableTag
    {
        std::string name;
        std::uint32_t header = 0;
        bool readsEverything = true;
        bool readsDeletion = false;
        std::vector<Field> fieldsRead;
    };

    CdxFile(std::filesystem::path path, std::vector<Field> fields);
    void leaveOut(const std::string &tagName, std::uint32_t header, const std::optional<cdx::TreeHeader> &definition,
                  const std::string &why);
    Image image(std::uint64_t base, std::uint32_t counter) const;
    std::unique_ptr<CdxTag> makeTag(TagDefinition definition) const;
    void load(RecordSource *repairFrom);
    bool followPages();
    std::optional<std::string> layout(const std::string &directory, std::vector<std::uint32_t> &roots);
    bool sameTags();
    void readAgain(RecordSource *records);
    void repairOwnFailedWrite(RecordSource &records);
    void writeWhole();
    bool keepsLayout() const;
    void writeKeepingLayout();
    // Who uses the pages of `file`, the file before a whole write that keeps the layout.
    struct PagesInUse
    {
        std::unordered_map<std::uint32_t, int> reached; // how often the directory, the headers and the trees reach each
        std::vector<std::vector<std::uint32_t>> oldTrees; // of the tags written anew, those that could be walked
        std::vector<std::vector<std::uint32_t>> damagedTrees; // and what the others still name
        std::unordered_set<std::uint32_t> freeList;
        bool allWalked = false; // the directory, every tag header and every tree named on disk, damaged or not
    };
    PagesInUse pagesInUse(std::string_view file) const;
    // The pages of the old trees that no longer belong to anything once the write is done.
    static std::vector<std::uint32_t> replacedPages(const PagesInUse &inUse,
                                                    const std::vector<std::uint32_t> &newPages);
    // The pages of `file` that nothing reaches: no tree, no header, no link of the free list.
    static std::vector<std::uint32_t> unreachedPages(std::string_view file, const PagesInUse &inUse);
    // Whether `file` carries the mark of a change that never finished (nobody alive holds it).
    bool markLeftBehind(std::string_view file) const;
    // After a whole write: the tags' trees as placed, the counter and the directory's first page.
    void written(const std::vector<detail::IndexChanges::Tree> &placed, std::uint32_t counter,
                 std::string directoryPage);
    std::vector<detail::IndexChanges::Tree *> trees();

    std::filesystem::path m_path;
    std::vector<Field> m_fields;
    std::string m_layout; // layout() of the file when its tags were last found to be these
    std::vector<std::unique_ptr<CdxTag>> m_tags;
    // The tag directory as last read or written: tag name, header offset.
    std::vector<std::pair<std::string, std::uint32_t>> m_directory;
    std::vector<UnreadableTag> m_unreadable;
    std::unique_ptr<detail::IndexChanges> m_changes; // stable address shared with the tags
};

} // namespace xbase
