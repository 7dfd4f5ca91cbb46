#pragma once

// Compound index files (.CDX): tags over a table's records, seek, ordered traversal and
// scopes. The index driver sits above the table driver: it sees records only as raw bytes
// handed to it (RecordSource, or the record passed with each change) and maps keys to record
// numbers. Format on disk: cdx_format.h.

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
// split writes three or more). None by default.
void setPageWriteObserver(std::function<void(std::size_t written, std::size_t total)> observer);

class TagCursor;

namespace detail {
// What the tags of one index file share with it: the file on disk, page by page, and the
// changes not yet written. Changes of keys are made in memory (the tags' entries) and, while
// the pages on disk are in this program's order, on the touched pages as well, which are
// then written in place; a file that must be written whole (new or rebuilt tags, keys in
// another order) is written to a temporary file that replaces it.
struct IndexChanges
{
    struct Tree
    {
        std::uint32_t header = 0; // 0: the tag is not on disk yet
        std::uint32_t root = 0;
        std::uint32_t rootOnDisk = 0; // as the tag header says
        std::size_t keyLength = 0;
        bool descending = false;
    };

    std::filesystem::path path;
    bool readOnly = false;  // never written: changes (repairs) live in memory only
    bool shared = false;    // other programs may use the file: read and changed under its lock
    bool modified = false;  // changes not written yet
    bool rewrite = false;   // the next write writes the whole file
    bool repaired = false;  // a tag was rebuilt from the table: the next write tidies up
    bool marked = false;    // this program set the "changing" mark on disk
    bool damaged = false;   // a write failed: the tags are rebuilt from the table before the next change
    std::uint32_t counter = 0;   // the directory's change counter as last read or written
    std::string directoryHeader; // its first page as last read or written

    ~IndexChanges();
    IndexChanges() = default;
    IndexChanges(const IndexChanges &) = delete;
    IndexChanges &operator=(const IndexChanges &) = delete;

    // Before a change: marks the file on disk as changing (once) and notes the change.
    void note();
    // Keys changed in a tree whose pages are in this program's order.
    void insertKey(Tree &tree, std::string key, std::uint32_t recno);
    void eraseKey(Tree &tree, const std::string &key, std::uint32_t recno);
    // The index lock of a shared file (format.h), waited for: a read lock, or with `write`
    // the write lock. Nothing on a file that is not shared.
    void lock(bool write);
    void unlock();
    // Whether the file differs from what this handle last read or wrote: the free-page
    // pointer, the change counter or the "changing" mark. Called under the index lock.
    bool changedOnDisk();
    // Whether the "changing" mark on disk belongs to a program that is still changing the
    // file (it holds the index write lock or the "changing" lock).
    bool markHeldElsewhere();
    // Keeps this program's mark claimed after the index lock ends, for changes held until a
    // later flush.
    void holdMark();
    // Writes the touched pages, the moved roots and the free list in place, raises the change
    // counter and clears the mark. A failure cuts the file back to its size before the change,
    // leaves the mark and sets `damaged`.
    void writePages(const std::vector<Tree *> &trees);
    // Writes a whole new file in place (the file keeps its identity, so other programs' handles
    // and locks stay valid). Each image is the directory header, then pages from its base on.
    // Over an existing index, `back` (the same index placed at `backBase`, behind the old one
    // and the front image's place) goes first: the mark on the old header, the back image, the
    // header turned to it; then the front image and the header turned to it, and the file cut
    // behind it. A kill at any write leaves the old index with its mark, or a whole new one.
    void writeWhole(const std::vector<std::string> &front, const std::vector<std::string> *back,
                    std::uint64_t backBase, bool durable);
    void clearMark();
    // Forgets every page read (after the file was read or written anew).
    void reset(std::uint32_t newCounter);

private:
    struct Step
    {
        std::uint32_t page;
        std::size_t index;
    };

    int fd(bool create = false);
    void closeFd();
    void mapFile();
    void writeAt(std::uint64_t offset, const char *bytes, std::size_t n);
    void reserve(std::uint64_t size);
    void releaseMarkLock();
    [[noreturn]] void writeFailed(const char *what, int error);
    void unmapFile();
    void readHeader(std::size_t at, char *out, std::size_t n);
    void writeHeader(std::size_t at, const char *bytes, std::size_t n);
    // The page's bytes, from the mapping or read into `buffer`.
    std::string_view readPage(std::uint32_t offset, std::string &buffer);
    cdx::Page &page(std::uint32_t offset, std::size_t keyLength);
    void touch(std::uint32_t offset, std::size_t keyLength); // changed: to be written
    void setLeftLink(std::uint32_t offset, std::uint32_t left, std::size_t keyLength);
    std::uint32_t allocate();
    void release(std::uint32_t offset);
    // The leaf where (key, recno) belongs, with the steps from the root. Past the last entry
    // of an interior page: with `extending`, the last child (its entry takes the new key);
    // without, no leaf.
    std::optional<std::uint32_t> descend(Tree &tree, std::string_view key, std::uint32_t recno, bool extending,
                                         std::vector<Step> &steps);
    // `changed` is the index of the entry that was added to the page at `at` (or of the
    // child that grew): a split leaves that side the smaller one, so pages that keep
    // growing at one end of an order fill up behind it.
    void splitIfFull(Tree &tree, std::vector<Step> &steps, std::uint32_t at, std::size_t changed);
    // Splits a page known to be too full. `bytesBefore`: a leaf's bytes before the new entry,
    // when they are as encodePage writes them.
    void split(Tree &tree, std::vector<Step> &steps, std::uint32_t at, std::size_t changed,
               std::optional<std::string> bytesBefore = std::nullopt);
    void removePage(Tree &tree, std::vector<Step> &steps, std::uint32_t at);
    void followLastKey(Tree &tree, std::vector<Step> steps, std::uint32_t child);
    void collapseRoot(Tree &tree);
    void readDirectoryState();

    int m_fd = -1;
    bool m_lockHeld = false;    // the index lock, read or write
    bool m_markLockHeld = false;
    std::uint64_t m_sizeBeforeChange = 0; // the file's size when this handle set its mark
    std::uint64_t m_sizeReserved = 0;     // the file reaches at least this far (0: unknown)
    char *m_map = nullptr;      // the file as far as it reached when mapped
    std::size_t m_mapSize = 0;
    std::uint64_t m_fileSize = 0;
    std::uint32_t m_freeList = cdx::kNoPage;
    bool m_stateRead = false; // free list and file size known
    std::unordered_map<std::uint32_t, cdx::Page> m_pages;
    std::map<std::uint32_t, std::size_t> m_dirty; // page -> key length of its tree
    // The bytes of pages as they are now, where known: leaves as read or last encoded, pages
    // whose link alone changed; a change that does not encode the page drops them.
    std::unordered_map<std::uint32_t, std::string> m_encoded;
    std::map<std::uint32_t, std::string> m_freed;  // freed pages to write
    bool m_directoryDirty = false;
};
} // namespace detail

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

private:
    friend class CdxFile;
    friend class TagCursor;

    using Position = detail::TagEntries::Position;

    CdxTag(TagDefinition definition, Expression key, std::optional<Expression> condition);
    std::string normalizedSortKey(std::string_view key) const;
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
    detail::IndexChanges::Tree m_tree;         // where it lies in the file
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
    bool positionAt(std::optional<Position> at);
    std::optional<Position> ascendingLast(std::string_view probe) const; // last entry with prefix <= probe
    void attach(const CdxTag *tag);
    void detach();

    const CdxTag *m_tag = nullptr;
    Position m_at{};
    bool m_positioned = false;
    bool m_found = false;
    bool m_bof = false;
    std::optional<std::string> m_top, m_bottom;             // as given (file bytes)
    std::optional<std::string> m_topSort, m_bottomSort;     // as sort keys
};

// An open compound index file. Tags are kept in memory. Changes of keys are written page by
// page in place (the touched leaves, the pages a split or a removal changes, the free list,
// the change counter); new tags, rebuilt tags and a file found in another key order are
// written whole, to a temporary file that then replaces the index. The first change marks
// the file on disk as changing; flush() writes what is left and clears the mark. A file
// opened with that mark (left by a program that ended in the middle of a change) has its
// tags rebuilt from the records when they are given.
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

    bool modified() const noexcept { return m_changes->modified || m_changes->marked; }
    // The index lock of a shared index (format.h), waited for: pages are read under a read
    // lock and changed under the write lock. Nothing on an index that is not shared.
    void lock(LockType type) { m_changes->lock(type == LockType::Write); }
    void unlock() { m_changes->unlock(); }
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

    // Another program sharing the table may have written the index since this handle read
    // or wrote it (the directory's free-page pointer, change counter or mark tell; called
    // under the index lock). When so, the tags are read again (cursors stay attached,
    // unpositioned) and true is answered; a mark left by a program that died, and a failed
    // write of this handle, have the tags rebuilt from `records`. Unwritten changes of this
    // handle cannot be merged with the other program's: with `records` the tags are then
    // rebuilt from the table, without it that is an OperationalError (InvalidArgument).
    bool refresh(RecordSource *records = nullptr);

private:
    struct Image
    {
        std::vector<std::string> pieces; // the directory header, then pages from the base on
        std::vector<detail::IndexChanges::Tree> placed;
        std::uint64_t end = 0;
    };

    CdxFile(std::filesystem::path path, std::vector<Field> fields);
    Image image(std::uint64_t base, std::uint32_t counter) const;
    std::unique_ptr<CdxTag> makeTag(TagDefinition definition) const;
    void load(RecordSource *repairFrom);
    void writeWhole();
    std::vector<detail::IndexChanges::Tree *> trees();

    std::filesystem::path m_path;
    std::vector<Field> m_fields;
    std::vector<std::unique_ptr<CdxTag>> m_tags;
    std::unique_ptr<detail::IndexChanges> m_changes; // stable address shared with the tags
};

} // namespace xbase
