#pragma once

// One index file as its tags change it: the file on disk page by page, its locks and
// "changing" mark, the changes not yet written, and the edits of a tag's tree of pages.
// The change protocol lives in cdx_changes.cpp, the tree edits in cdx_tree.cpp.

#include "xbase/cdx_page.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace xbase::detail {

// What the tags of one index file share with it: the file on disk, page by page, and the
// changes not yet written. Changes of keys are made in memory (the tags' entries) and, while
// the pages on disk are in this program's order, on the touched pages as well, which are
// then written in place; a file that must be written whole (new or rebuilt tags, keys in
// another order) is written whole in place.
struct IndexChanges
{
    struct Tree
    {
        std::uint32_t header = 0; // 0: the tag is not on disk yet
        std::uint32_t root = 0;
        std::uint32_t rootOnDisk = 0; // as the tag header says
        std::size_t keyLength = 0;
        bool descending = false;
        std::uint32_t rootCounter = 0; // the change counter `root` was read at
    };

    // An entry of a tree as its page holds it (the key in file bytes).
    struct Found
    {
        std::string key;
        std::uint32_t recno = 0;
    };
    // Holds for a leading run of a tree's order.
    using Before = std::function<bool(std::string_view key, std::uint32_t recno)>;

    std::filesystem::path path;
    bool readOnly = false;  // never written: changes (repairs) live in memory only
    bool shared = false;    // other programs may use the file: read and changed under its lock
    bool modified = false;  // changes not written yet
    bool rewrite = false;   // the next write writes the whole file
    bool repaired = false;  // a tag was rebuilt from the table: the next write tidies up
    bool marked = false;    // this program set the "changing" mark on disk
    // This handle's session is counted among those that changed the table since it was last
    // known consistent (cdx_format.h), and holds the session lock: from its first change.
    bool sessionCounted = false;
    bool damaged = false;   // a write failed: the tags are rebuilt from the table before the next change
    // Another program changed the file since its tags' entries were read: the tags are
    // walked and changed on their pages until something needs the entries again.
    bool pagesOnly = false;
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
    // Keeps the write lock over several changes and the reads between them: the first hold
    // takes it (waited for), the last release lets it go, and lock() and unlock() in between
    // leave it held. Nothing on a file that is not shared.
    void hold();
    void release();
    // Whether the file differs from what this handle last read or wrote: the free-page
    // pointer, the change counter or the "changing" mark. Called under the index lock.
    bool changedOnDisk();
    // Without the lock, for tags held whole in memory: the free-page pointer and the change
    // counter as last read or written, and no mark.
    bool unchangedAtAGlance();
    // Whether the "changing" mark on disk belongs to a program that is still changing the
    // file (it holds the index write lock or the "changing" lock).
    bool markHeldElsewhere();
    // Whether the mark on disk may be a live program's whose write failed (it holds the
    // "changing" byte with a read lock until it has repaired the index or ends): the mark
    // is repaired as any other, but was not left by a program that died.
    bool failedWriteElsewhere();
    // Whether the mark on disk is the one a failed write of this handle left, nobody having
    // written the file since. Called under the index lock.
    bool markOfOwnFailedWrite();
    // Keeps this program's mark claimed after the index lock ends, for changes held until a
    // later flush.
    void holdMark();
    // Writes the touched pages (those new to a tree first, after the free list has moved past
    // the ones it gave), the moved roots and the free list in place, raises the change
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
    // Pages for a whole write that keeps the layout: one from the free list (as a split takes
    // it), else one at the end of the file; `count` pages one after the other at the end.
    std::uint32_t allocate();
    std::uint32_t allocateAtEnd(std::size_t count);
    // Pages nothing on disk reaches (a write that never finished left them): the next
    // allocate() calls take them first, in ascending order, before the free list. untaken()
    // answers those it did not take.
    void takeFirst(std::vector<std::uint32_t> pages);
    std::vector<std::uint32_t> untaken();
    // Puts `pages`, which no tree reaches once a whole write is done, at the head of the free
    // list, in ascending order, and answers their bytes (offset, bytes). `file` holds the
    // file's pages before the write. The rest of the list follows them unless a link of it
    // leads to one of them (a damaged list): that rest is then dropped, as a loop in the list
    // would hand a page out twice.
    std::vector<std::pair<std::uint64_t, std::string>> freeAgain(std::string_view file, std::vector<std::uint32_t> pages);
    std::uint32_t freeList();
    // The change counter as the directory on disk holds it now.
    std::uint32_t counterOnDisk();
    // Writes pieces (offset, bytes) over a file whose layout stays: the new counter and the
    // mark (on disk first when `durable`), every piece in its order (on disk before anything
    // else when `durable`), the pages
    // `freed`, then the directory's first page `directoryPage` (with the new counter, the
    // free list and no mark). A kill at any write leaves the mark.
    void writeKeepingLayout(const std::vector<std::pair<std::uint64_t, std::string>> &pieces,
                            const std::vector<std::pair<std::uint64_t, std::string>> &freed,
                            const std::string &directoryPage, bool durable);
    void clearMark();
    // Before a change: this session counted and the mark of a change set, on disk and synced
    // (under the index write lock on a shared file), once while the mark stays there.
    void markChangedSinceClose();
    // The mark or a count of sessions on disk.
    bool changedSinceCloseOnDisk();
    // Whether another handle (of any program) holds the session lock: a session that changed
    // the table and has not closed cleanly yet.
    bool sessionsElsewhere();
    // At a clean close, after the table, its memos and this file are synced: this session out
    // of the count, the mark cleared by the last one out, the session lock let go.
    void endSession();
    // Puts the mark and the count as they are on disk now into a directory header about to be
    // written whole.
    void keepChangedSinceClose(std::string &header);
    // After every tag was checked against the table, under the index write lock, with no
    // session elsewhere (every session counted ended without its clean close): this session
    // counted in their place, as the only one, so that its clean close syncs and ends it.
    void takeOverSessions();
    void syncData();
    // Forgets every page read (after the file was read or written anew).
    void reset(std::uint32_t newCounter);
    // The whole file as mapped now; empty when it cannot be mapped or ends in a partial page.
    std::string_view mapped();
    // `n` bytes of the file from `at`; nothing when the file ends before or in a partial page.
    std::optional<std::string> bytes(std::uint64_t at, std::size_t n);

    // Walking a tree on its pages, in tree order: the first entry `before` does not hold
    // for, and the last one it holds for. Pages are read under the index lock (see
    // PageReading); a page that contradicts the tree is a CorruptFile.
    std::optional<Found> firstNotBefore(Tree &tree, const Before &before);
    std::optional<Found> lastBefore(Tree &tree, const Before &before);
    // The same in steps: the place in a leaf where `before` stops holding (possibly past the
    // leaf's last entry), the entry at a place or after it, and the entry before a place.
    struct Place
    {
        std::uint32_t page;
        std::size_t index; // may be the page's entry count: past its last entry
    };
    struct Spot
    {
        Place place;
        Found entry;
    };
    Place locate(Tree &tree, const Before &before);
    std::optional<Spot> entryAt(Tree &tree, Place place);
    std::optional<Spot> entryBefore(Tree &tree, Place place);

    // Pages read outside a change: the index read lock unless a lock is held already, and,
    // when another program changed the file since it was last looked at, every page read
    // before forgotten and the tags' entries taken as out of date.
    class PageReading
    {
    public:
        explicit PageReading(IndexChanges &changes);
        ~PageReading();
        PageReading(const PageReading &) = delete;
        PageReading &operator=(const PageReading &) = delete;

    private:
        IndexChanges &m_changes;
        bool m_locked = false;
    };

private:
    struct Step
    {
        std::uint32_t page;
        std::size_t index;
    };

    int fd(bool create = false);
    void closeFd();
    void mapFile();
    void mapFile(std::uint64_t fileSize);
    void writeAt(std::uint64_t offset, const char *bytes, std::size_t n);
    void reserve(std::uint64_t size);
    void releaseMarkLock();
    // After a write that failed and left the mark: the "changing" byte read-locked, so that
    // other programs that repair the index can tell the mark from a dead program's.
    void claimFailedWrite();
    // Runs `work` under the index write lock, taken for it unless this handle holds it.
    void underWriteLock(const std::function<void()> &work);
    std::uint32_t sessionsCounted();
    void writeSessionsCounted(std::uint32_t sessions);
    void unlinkTakenPages();
    // Writes `raised` as the change counter ahead of a write's pages (see cdx_changes.cpp).
    void announceCounter(std::uint32_t raised);
    [[noreturn]] void writeFailed(const char *what, int error);
    void unmapFile();
    void readHeader(std::size_t at, char *out, std::size_t n);
    void writeHeader(std::size_t at, const char *bytes, std::size_t n);
    // The page's bytes, from the mapping or read into `buffer`.
    std::string_view readPage(std::uint32_t offset, std::string &buffer);
    cdx::Page &page(std::uint32_t offset, std::size_t keyLength);
    // The decoded page at `offset` as the file holds it now, or nullptr when none is; a page
    // decoded before another program's change that the file no longer holds (or holds for a
    // tree of another key length than `keyLength`, when given) is forgotten.
    cdx::Page *current(std::uint32_t offset, std::optional<std::size_t> keyLength = std::nullopt);
    void touch(std::uint32_t offset, std::size_t keyLength); // changed: to be written
    void setLeftLink(std::uint32_t offset, std::uint32_t left, std::size_t keyLength);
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
    // The step to the parent of the page at `at`, taken off the path; a path without it, or
    // a parent without the child's entry, contradicts the tree.
    Step parentStep(Tree &tree, std::vector<Step> &steps, std::uint32_t at);
    void removePage(Tree &tree, std::vector<Step> &steps, std::uint32_t at);
    void followLastKey(Tree &tree, std::vector<Step> steps, std::uint32_t child);
    void collapseRoot(Tree &tree);
    void readDirectoryState();
    // The tree's root, read again from its header when the file changed since.
    std::uint32_t root(Tree &tree);

    int m_fd = -1;
    bool m_lockHeld = false;    // the index lock, read or write
    int m_holds = 0;            // hold() not yet released: the write lock stays
    bool m_writeLockHeld = false;
    bool m_markLockHeld = false;
    bool m_failedWriteLockHeld = false; // the "changing" byte read-locked (claimFailedWrite)
    bool m_sessionLockHeld = false;
    bool m_failedWriteMarked = false; // a write of this handle failed since its mark was last cleared
    std::uint64_t m_sizeBeforeChange = 0; // the size before this handle's change first grew the file (0: it has not)
    std::uint64_t m_sizeReserved = 0;     // the file reaches at least this far (0: unknown)
    char *m_map = nullptr;      // the file, from its start
    std::size_t m_mapSize = 0;  // how far the file reached when mapped
    std::size_t m_mapReach = 0; // how far the mapping reaches, past the file's end
    bool m_mappingToCheck = false; // the file changed elsewhere since it was mapped
    std::uint64_t m_fileSize = 0;
    std::uint32_t m_freeList = cdx::kNoPage;
    bool m_stateRead = false; // free list and file size known
    bool m_partialPage = false; // the file ends in part of a page
    // Pages decoded, kept across other programs' changes: a page read before the last one
    // (its bytes stamped with an older generation) is taken again only while the file still
    // holds the bytes it was decoded from, so that following another program's change costs
    // nothing for the pages it left alone.
    struct Decoded
    {
        cdx::Page page;
        std::uint64_t generation; // m_generation when it was decoded or last found unchanged
    };
    std::unordered_map<std::uint32_t, Decoded> m_pages;
    std::uint64_t m_generation = 0; // raised by each reset
    // What a page in m_pages was decoded from (or written as), with its tree's key length.
    std::unordered_map<std::uint32_t, std::pair<std::string, std::size_t>> m_readBytes;
    std::map<std::uint32_t, std::size_t> m_dirty; // page -> key length of its tree
    // The bytes of pages as they are now, where known: leaves as read or last encoded, pages
    // whose link alone changed; a change that does not encode the page drops them.
    std::unordered_map<std::uint32_t, std::string> m_encoded;
    std::map<std::uint32_t, std::string> m_freed;  // freed pages to write
    std::unordered_set<std::uint32_t> m_allocated; // pages allocate() handed out since the last write
    std::vector<std::uint32_t> m_unreached;        // takeFirst(), descending: taken from the back
    // The head of the free list on disk once the pages allocate() took from it are off it.
    std::optional<std::uint32_t> m_freeListAfterTaking;
    bool m_directoryDirty = false;
};

} // namespace xbase::detail
