// Compound index files: tags, cursors, reading and writing.
//
// Design notes
//  1. A tag holds all its entries in memory, ordered by (collation sort key, record number),
//     as sorted fixed-size records (cdx_entries.h); a descending tag is the same order walked
//     backwards. Sort keys are the collation weights of the key bytes, so entries compare
//     with plain byte comparison. A build sorts all keys once.
//  2. Keys have exactly the tag's key length: values are padded with blanks or cut.
//  3. Changes of keys are made on the entries and, while the file's pages are in this order, on
//     the pages of the tag's tree too (IndexChanges: pages read on demand, split, merged,
//     freed); flush() writes only the touched pages, then raises the change counter and
//     clears the "changing" mark in one write. New and rebuilt tags, and a file in another
//     key order, are written whole: directory, then each tag (header, leaves, interior
//     pages) in creation order, into a temporary file that then replaces the index.
//  4. Reading checks everything (see cdx_page.cpp) and, in addition, that a unique tag holds
//     each key once, that the key length agrees with the key expression and that a tag
//     without condition holds a key per record. A tag that fails is rebuilt when the caller
//     gives the records (with a log line); keys in another order are sorted in memory and
//     the file is written whole at the next write.
//  5. A scope is a contiguous run of the order, so scoped moves compare only the neighbour
//     they step to. Cursors register with their tag; removing the entry a cursor stands on
//     unpositions that cursor, and a cursor whose tag is gone refuses to move.

#include "xbase/cdx.h"

#include "xbase/cdx_format.h"
#include "xbase/collation.h"
#include "xbase/errors.h"
#include "xbase/format.h"
#include "xbase/log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase {

namespace {

std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

int prefixCompare(std::string_view sortKey, std::string_view probe)
{
    return sortKey.substr(0, probe.size()).compare(probe);
}

[[noreturn]] void misuse(const std::string &what)
{
    throw OperationalError(OperationalError::Kind::InvalidArgument, what);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CdxTag

namespace {

std::uint32_t le32(std::string_view b, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

std::string le32Bytes(std::uint32_t v)
{
    std::string b(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// After a failed write: pages added behind `size` go again, so a full disk leaves no partial
// page at the end. A failure here changes nothing of what the caller reports.
void cutBack(int fd, std::uint64_t size)
{
    struct stat st{};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && std::uint64_t(st.st_size) > size && ::ftruncate(fd, off_t(size)) != 0)
        return;
}

std::string be32Bytes(std::uint32_t v)
{
    std::string b(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
    return b;
}

std::function<void(std::size_t, std::size_t)> g_pageWriteObserver;

// Tree order of two entries: the collation, then the record number; reversed when descending.
int treeOrder(const detail::IndexChanges::Tree &tree, std::string_view aKey, std::uint32_t aRecno,
              std::string_view bKey, std::uint32_t bRecno)
{
    int c = collation::compare(aKey, bKey);
    if (c == 0)
        c = aRecno < bRecno ? -1 : (aRecno > bRecno ? 1 : 0);
    return tree.descending ? -c : c;
}

[[noreturn]] void ioFailure(const std::filesystem::path &path, const char *what)
{
    throw OperationalError(OperationalError::Kind::Io,
                           std::string("cannot ") + what + " index file " + path.string() + ": " + std::strerror(errno));
}

} // namespace

void setPageWriteObserver(std::function<void(std::size_t written, std::size_t total)> observer)
{
    g_pageWriteObserver = std::move(observer);
}

detail::IndexChanges::~IndexChanges() { closeFd(); }

int detail::IndexChanges::fd(bool create)
{
    if (m_fd < 0) {
        m_fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | (create ? O_CREAT : 0) | O_CLOEXEC, 0666);
        if (m_fd < 0)
            ioFailure(path, "open");
    }
    if (!m_map)
        mapFile();
    return m_fd;
}

// The file is mapped as far as it reaches now, where the system allows: the counter, the
// mark and the free list are then read and written, and pages read, without a system call.
// Stores into a shared mapping are in the page cache at once, as a write's bytes are. Pages
// are written with pwrite, which reports a full disk; pages added behind the mapped part are
// read with pread. The file shrinks only when it is written whole, under the write lock;
// every handle compares the directory's state under the lock before it reads a page, and
// maps the file again when it changed.
void detail::IndexChanges::mapFile()
{
    struct stat st{};
    if (::fstat(m_fd, &st) != 0 || std::uint64_t(st.st_size) < cdx::kPageSize)
        return;
    const auto size = std::size_t(std::uint64_t(st.st_size) / cdx::kPageSize * cdx::kPageSize);
    void *map = ::mmap(nullptr, size, PROT_READ | (readOnly ? 0 : PROT_WRITE), MAP_SHARED, m_fd, 0);
    if (map == MAP_FAILED)
        return;
    m_map = static_cast<char *>(map);
    m_mapSize = size;
}

void detail::IndexChanges::unmapFile()
{
    if (m_map)
        ::munmap(m_map, m_mapSize);
    m_map = nullptr;
    m_mapSize = 0;
}

void detail::IndexChanges::closeFd()
{
    unmapFile();
    if (m_fd >= 0)
        ::close(m_fd); // ends this handle's locks with it
    m_fd = -1;
    m_lockHeld = false;
    m_markLockHeld = false;
}

void detail::IndexChanges::readHeader(std::size_t at, char *out, std::size_t n)
{
    const int file = fd();
    if (at + n <= m_mapSize)
        std::memcpy(out, m_map + at, n);
    else if (::pread(file, out, n, off_t(at)) != ssize_t(n))
        ioFailure(path, "read");
}

void detail::IndexChanges::writeHeader(std::size_t at, const char *bytes, std::size_t n)
{
    fd();
    if (at + n <= m_mapSize)
        std::memcpy(m_map + at, bytes, n);
    else
        writeAt(at, bytes, n);
}

// Writes all `n` bytes; a short write is continued, so a failure reports its own cause (a full
// disk, say) rather than whatever errno held before.
void detail::IndexChanges::writeAt(std::uint64_t offset, const char *bytes, std::size_t n)
{
    const int file = fd();
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(file, bytes + done, n - done, off_t(offset + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            writeFailed("write", w == 0 ? ENOSPC : errno);
        done += std::size_t(w);
    }
}

// Makes sure the file can reach `size` bytes before any page is written over: a full disk
// then fails the change while every page on disk is still as it was.
void detail::IndexChanges::reserve(std::uint64_t size)
{
    if (size <= m_sizeReserved) // known without asking: most changes reuse pages
        return;
    const int file = fd();
    struct stat st{};
    if (::fstat(file, &st) != 0)
        ioFailure(path, "read");
    m_sizeReserved = std::uint64_t(st.st_size);
    if (m_sizeReserved >= size)
        return;
    int error = 0;
    do
        error = ::posix_fallocate(file, st.st_size, off_t(size - std::uint64_t(st.st_size)));
    while (error == EINTR);
    if (error != 0)
        writeFailed("write", error);
    m_sizeReserved = size;
}

void detail::IndexChanges::writeFailed(const char *what, int error)
{
    throw OperationalError(OperationalError::Kind::Io, std::string("cannot ") + what + " index file " + path.string()
                                                           + ": " + std::strerror(error));
}

void detail::IndexChanges::reset(std::uint32_t newCounter)
{
    counter = newCounter;
    unmapFile(); // mapped again as far as the file now reaches; the handle and its locks stay
    m_sizeReserved = 0;
    m_pages.clear();
    m_dirty.clear();
    m_encoded.clear();
    m_freed.clear();
    m_stateRead = false;
    m_directoryDirty = false;
}

void detail::IndexChanges::lock(bool write)
{
    if (!shared || m_lockHeld)
        return;
    const short type = write && !readOnly ? F_WRLCK : F_RDLCK;
    if (!detail::setRangeLock(fd(), type, format::kLockIndex, 1, true))
        ioFailure(path, "lock");
    m_lockHeld = true;
}

void detail::IndexChanges::unlock()
{
    if (!m_lockHeld)
        return;
    m_lockHeld = false;
    if (!detail::setRangeLock(m_fd, F_UNLCK, format::kLockIndex, 1, false))
        ioFailure(path, "unlock");
}

bool detail::IndexChanges::changedOnDisk()
{
    // Bytes 4..11 (free-page pointer and change counter) are what other engines compare; the
    // mark tells a change that a program began and never ended.
    char state[8];
    readHeader(cdx::header::kFreeList, state, sizeof state);
    char mark[sizeof cdx::header::kUnwrittenMark];
    readHeader(cdx::header::kUnwritten, mark, sizeof mark);
    const bool moved = directoryHeader.size() < cdx::kPageSize
        || directoryHeader.compare(cdx::header::kFreeList, sizeof state, state, sizeof state) != 0
        || directoryHeader.compare(cdx::header::kUnwritten, sizeof mark, mark, sizeof mark) != 0;
    if (moved)
        return true;
    // A mark seen before as another program's change in flight: that program may have died
    // since without touching anything else, and this handle has not repaired the index yet.
    const bool foreignMark = !marked && std::memcmp(mark, cdx::header::kUnwrittenMark, sizeof mark) == 0;
    return foreignMark && !repaired && !markHeldElsewhere();
}

bool detail::IndexChanges::markHeldElsewhere()
{
    if (!shared)
        return false;
    const int file = fd();
    // Another handle holding the index write lock while this one holds the index lock cannot
    // be: so only the "changing" lock can tell a live program's mark.
    return detail::rangeLockedElsewhere(file, format::kLockIndexChanging, 1);
}

void detail::IndexChanges::holdMark()
{
    if (!shared || !marked || m_markLockHeld || readOnly)
        return;
    if (!detail::setRangeLock(fd(), F_WRLCK, format::kLockIndexChanging, 1, true))
        ioFailure(path, "lock");
    m_markLockHeld = true;
}

void detail::IndexChanges::releaseMarkLock()
{
    if (!m_markLockHeld)
        return;
    m_markLockHeld = false;
    detail::setRangeLock(m_fd, F_UNLCK, format::kLockIndexChanging, 1, false);
}

void detail::IndexChanges::note()
{
    if (damaged)
        throw OperationalError(OperationalError::Kind::Io,
                               "index file " + path.string() + " could not be written; it is rebuilt before the next change");
    modified = true;
    if (readOnly || marked)
        return;
    struct stat st{};
    if (::fstat(fd(), &st) != 0)
        ioFailure(path, "read");
    m_sizeBeforeChange = std::uint64_t(st.st_size);
    writeHeader(cdx::header::kUnwritten, cdx::header::kUnwrittenMark, sizeof cdx::header::kUnwrittenMark);
    marked = true;
    directoryHeader.replace(cdx::header::kUnwritten, sizeof cdx::header::kUnwrittenMark, cdx::header::kUnwrittenMark,
                            sizeof cdx::header::kUnwrittenMark);
}

void detail::IndexChanges::clearMark()
{
    if (!marked || readOnly)
        return;
    const char zero[sizeof cdx::header::kUnwrittenMark] = {};
    writeHeader(cdx::header::kUnwritten, zero, sizeof zero);
    std::fill_n(directoryHeader.begin() + cdx::header::kUnwritten, sizeof zero, '\0');
    marked = false;
    releaseMarkLock();
}

void detail::IndexChanges::readDirectoryState()
{
    if (m_stateRead)
        return;
    struct stat st{};
    if (::fstat(fd(), &st) != 0)
        ioFailure(path, "read");
    m_fileSize = std::uint64_t(st.st_size) / cdx::kPageSize * cdx::kPageSize;
    char bytes[4];
    readHeader(cdx::header::kFreeList, bytes, sizeof bytes);
    m_freeList = le32(std::string_view(bytes, sizeof bytes), 0);
    m_stateRead = true;
}

std::string_view detail::IndexChanges::readPage(std::uint32_t offset, std::string &buffer)
{
    readDirectoryState();
    if (offset % cdx::kPageSize != 0 || offset < cdx::kHeaderSize || std::uint64_t(offset) + cdx::kPageSize > m_fileSize)
        throw CorruptFile(path.string(), offset, "page pointer " + std::to_string(offset) + " outside the file");
    if (offset + cdx::kPageSize <= m_mapSize)
        return std::string_view(m_map + offset, cdx::kPageSize);
    buffer.resize(cdx::kPageSize);
    if (::pread(fd(), buffer.data(), buffer.size(), offset) != ssize_t(buffer.size()))
        ioFailure(path, "read");
    return buffer;
}

cdx::Page &detail::IndexChanges::page(std::uint32_t offset, std::size_t keyLength)
{
    auto it = m_pages.find(offset);
    if (it == m_pages.end()) {
        std::string buffer;
        const auto relinked = m_encoded.find(offset); // a page whose link alone changed
        const std::string_view bytes =
            relinked != m_encoded.end() ? std::string_view(relinked->second) : readPage(offset, buffer);
        it = m_pages.emplace(offset, cdx::decodePage(bytes, offset, keyLength, path.string())).first;
        // A leaf's bytes are kept, so that keys added to it are put into them in place, unless
        // another program wrote a free space that its keys do not leave.
        if (it->second.leaf()) {
            const bool inPlace = cdx::freeSpaceIsRight(bytes, keyLength);
            if (relinked == m_encoded.end() && inPlace)
                m_encoded.emplace(offset, bytes);
            else if (relinked != m_encoded.end() && !inPlace)
                m_encoded.erase(relinked); // encoded from the page when written
        }
    }
    return it->second;
}

// A split's new page becomes the left neighbour of the page right of it. That page is not
// decoded and encoded again for it: unless it changes otherwise, only its link is rewritten.
void detail::IndexChanges::setLeftLink(std::uint32_t offset, std::uint32_t left, std::size_t keyLength)
{
    if (const auto it = m_pages.find(offset); it != m_pages.end()) {
        it->second.left = left;
        touch(offset, keyLength);
        return;
    }
    auto relinked = m_encoded.find(offset);
    if (relinked == m_encoded.end()) {
        std::string buffer;
        relinked = m_encoded.emplace(offset, std::string(readPage(offset, buffer))).first;
    }
    relinked->second.replace(cdx::page::kLeft, 4, le32Bytes(left));
    m_dirty[offset] = keyLength;
}

void detail::IndexChanges::touch(std::uint32_t offset, std::size_t keyLength)
{
    m_dirty[offset] = keyLength;
    m_encoded.erase(offset);
}

std::uint32_t detail::IndexChanges::allocate()
{
    readDirectoryState();
    m_directoryDirty = true;
    if (m_freeList != cdx::kNoPage && m_freeList % cdx::kPageSize == 0 && m_freeList >= cdx::kHeaderSize
        && m_freeList < m_fileSize) {
        const std::uint32_t offset = m_freeList;
        const auto freed = m_freed.find(offset);
        std::string buffer;
        const std::string bytes(freed != m_freed.end() ? std::string_view(freed->second) : readPage(offset, buffer));
        // A free page is zero after its link; anything else (a page in use) ends the list.
        if (!m_pages.count(offset) && bytes.find_first_not_of('\0', 4) == std::string::npos) {
            m_freeList = cdx::nextFreePage(bytes);
            if (freed != m_freed.end())
                m_freed.erase(freed);
            return offset;
        }
    }
    // A free list pointing outside the file or at a page in use is dropped: its pages stay
    // unused.
    m_freeList = cdx::kNoPage;
    if (m_fileSize + cdx::kPageSize > 0xFFFF0000u)
        throw OperationalError(OperationalError::Kind::ValueDoesNotFit, "index file would exceed 4 GB");
    const auto offset = static_cast<std::uint32_t>(m_fileSize);
    m_fileSize += cdx::kPageSize;
    return offset;
}

void detail::IndexChanges::release(std::uint32_t offset)
{
    readDirectoryState();
    m_pages.erase(offset);
    m_dirty.erase(offset);
    m_encoded.erase(offset);
    m_freed[offset] = cdx::freePage(m_freeList);
    m_freeList = offset;
    m_directoryDirty = true;
}

std::optional<std::uint32_t> detail::IndexChanges::descend(Tree &tree, std::string_view key, std::uint32_t recno,
                                                           bool extending, std::vector<Step> &steps)
{
    std::uint32_t at = tree.root;
    for (int depth = 0;; ++depth) {
        if (depth > 32)
            throw CorruptFile(path.string(), at, "tree deeper than 32 levels");
        cdx::Page &p = page(at, tree.keyLength);
        if (p.leaf())
            return at;
        // The first child whose last entry does not come before the sought one.
        auto it = std::partition_point(p.entries.begin(), p.entries.end(), [&](const cdx::PageEntry &e) {
            return treeOrder(tree, e.key, e.recno, key, recno) < 0;
        });
        if (it == p.entries.end()) {
            if (!extending)
                return std::nullopt;
            it = std::prev(it); // the new entry becomes the last child's last one
            it->key = key;
            it->recno = recno;
            touch(at, tree.keyLength);
        }
        steps.push_back({at, std::size_t(it - p.entries.begin())});
        at = it->child;
    }
}

void detail::IndexChanges::insertKey(Tree &tree, std::string key, std::uint32_t recno)
{
    std::vector<Step> steps;
    const std::uint32_t at = *descend(tree, key, recno, true, steps);
    cdx::Page &leaf = page(at, tree.keyLength);
    auto it = std::partition_point(leaf.entries.begin(), leaf.entries.end(), [&](const cdx::PageEntry &e) {
        return treeOrder(tree, e.key, e.recno, key, recno) < 0;
    });
    const auto changed = std::size_t(it - leaf.entries.begin());
    leaf.entries.insert(it, cdx::PageEntry{std::move(key), recno, 0});
    const auto encoded = m_encoded.find(at);
    const cdx::LeafInsert inPlace = encoded == m_encoded.end()
        ? cdx::LeafInsert::OtherLayout
        : cdx::insertIntoLeaf(encoded->second, leaf, changed, tree.keyLength);
    if (inPlace == cdx::LeafInsert::Inserted) {
        m_dirty[at] = tree.keyLength;
        return;
    }
    if (inPlace == cdx::LeafInsert::Full) {
        std::string full = std::move(encoded->second);
        touch(at, tree.keyLength);
        split(tree, steps, at, changed, std::move(full));
        return;
    }
    touch(at, tree.keyLength);
    splitIfFull(tree, steps, at, changed);
}

void detail::IndexChanges::splitIfFull(Tree &tree, std::vector<Step> &steps, std::uint32_t at,
                                       std::size_t changed)
{
    if (std::optional<std::string> bytes = cdx::encodePage(page(at, tree.keyLength), tree.keyLength)) {
        m_encoded[at] = std::move(*bytes); // written as it is unless changed again
        return;
    }
    split(tree, steps, at, changed);
}

void detail::IndexChanges::split(Tree &tree, std::vector<Step> &steps, std::uint32_t at, std::size_t changed,
                                 std::optional<std::string> bytesBefore)
{
    const bool wasRoot = page(at, tree.keyLength).attributes & cdx::page::kRoot;
    const std::uint32_t offset = allocate();
    cdx::Page &left = page(at, tree.keyLength);
    cdx::Page right;
    right.attributes = left.attributes & cdx::page::kLeaf;
    left.attributes = right.attributes;
    // The side that took the new entry keeps the smaller half. Keys added at one end of an
    // order (ascending numbers, names typed in order) then leave full pages behind; halving
    // the other way would leave a page with a single child at every split, which on pages
    // with room for only two long keys adds a level to the tree for every new leaf.
    const std::size_t count = left.entries.size();
    const std::size_t half = changed >= count / 2 ? (count + 1) / 2 : count / 2;
    const bool changedOnTheLeft = changed < half;
    right.entries.assign(std::make_move_iterator(left.entries.begin() + std::ptrdiff_t(half)),
                         std::make_move_iterator(left.entries.end()));
    left.entries.resize(half);
    right.left = at;
    right.right = left.right;
    if (left.right != cdx::kNoPage)
        setLeftLink(left.right, offset, tree.keyLength);
    left.right = offset;
    const cdx::PageEntry leftLast{left.entries.back().key, left.entries.back().recno, at};
    const cdx::PageEntry rightLast{right.entries.back().key, right.entries.back().recno, offset};
    m_pages[offset] = std::move(right);
    touch(offset, tree.keyLength);
    touch(at, tree.keyLength);
    // The halves of a leaf are cut from the bytes it had before the new entry, not encoded
    // anew; the new entry then goes into its half in place.
    if (bytesBefore) {
        std::string rightBytes = *bytesBefore;
        const std::size_t leftKeep = changedOnTheLeft ? half - 1 : half;
        const std::size_t leftFirstKept = changedOnTheLeft && changed == 0 ? 1 : 0; // in left
        if (leftKeep > 0
            && cdx::cutLeaf(*bytesBefore, left, 0, leftKeep, left.entries[leftFirstKept].key, tree.keyLength)
            && (!changedOnTheLeft
                || cdx::insertIntoLeaf(*bytesBefore, left, changed, tree.keyLength) == cdx::LeafInsert::Inserted))
            m_encoded[at] = std::move(*bytesBefore);
        const cdx::Page &rightPage = m_pages.at(offset);
        const std::size_t rightKeep = changedOnTheLeft ? count - half : count - half - 1;
        const std::size_t rightFirstKept = changedOnTheLeft || changed > half ? 0 : 1; // in rightPage
        if (rightKeep > 0
            && cdx::cutLeaf(rightBytes, rightPage, changedOnTheLeft ? half - 1 : half, rightKeep,
                            rightPage.entries[rightFirstKept].key, tree.keyLength)
            && (changedOnTheLeft
                || cdx::insertIntoLeaf(rightBytes, rightPage, changed - half, tree.keyLength)
                    == cdx::LeafInsert::Inserted))
            m_encoded[offset] = std::move(rightBytes);
    }

    if (wasRoot) {
        cdx::Page root;
        root.attributes = cdx::page::kRoot;
        root.entries = {leftLast, rightLast};
        const std::uint32_t rootOffset = allocate();
        m_pages[rootOffset] = std::move(root);
        touch(rootOffset, tree.keyLength);
        tree.root = rootOffset;
        return;
    }
    if (steps.empty()) // a page below the root whose parent the path never met
        throw CorruptFile(path.string(), at, "page " + std::to_string(at) + " is neither the root nor below it");
    const Step step = steps.back();
    steps.pop_back();
    cdx::Page &parent = page(step.page, tree.keyLength);
    if (step.index >= parent.entries.size())
        throw CorruptFile(path.string(), step.page, "page " + std::to_string(step.page) + " lost the entry of its child");
    parent.entries[step.index] = leftLast;
    parent.entries.insert(parent.entries.begin() + std::ptrdiff_t(step.index) + 1, rightLast);
    touch(step.page, tree.keyLength);
    splitIfFull(tree, steps, step.page, changedOnTheLeft ? step.index : step.index + 1);
}

void detail::IndexChanges::eraseKey(Tree &tree, const std::string &key, std::uint32_t recno)
{
    std::vector<Step> steps;
    const std::optional<std::uint32_t> found = descend(tree, key, recno, false, steps);
    if (!found)
        return;
    const std::uint32_t at = *found;
    cdx::Page &leaf = page(at, tree.keyLength);
    auto it = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                           [&](const cdx::PageEntry &e) { return e.recno == recno && e.key == key; });
    if (it == leaf.entries.end())
        return;
    const bool wasLast = std::next(it) == leaf.entries.end();
    leaf.entries.erase(it);
    touch(at, tree.keyLength);
    if (leaf.entries.empty()) {
        if (!steps.empty())
            removePage(tree, steps, at);
        return;
    }
    // A leaf that fits into its left neighbour under the same parent goes into it.
    if (!steps.empty() && steps.back().index > 0) {
        const std::uint32_t leftOffset = page(steps.back().page, tree.keyLength).entries[steps.back().index - 1].child;
        cdx::Page merged = page(leftOffset, tree.keyLength);
        const cdx::Page &self = page(at, tree.keyLength);
        merged.entries.insert(merged.entries.end(), self.entries.begin(), self.entries.end());
        if (cdx::fits(merged, tree.keyLength)) {
            merged.right = self.right;
            page(leftOffset, tree.keyLength) = std::move(merged);
            touch(leftOffset, tree.keyLength);
            std::vector<Step> leftPath = steps;
            leftPath.back().index -= 1;
            page(at, tree.keyLength).left = cdx::kNoPage; // removePage must not relink the merged page
            if (const std::uint32_t right = page(at, tree.keyLength).right; right != cdx::kNoPage) {
                page(right, tree.keyLength).left = leftOffset;
                touch(right, tree.keyLength);
                page(at, tree.keyLength).right = cdx::kNoPage;
            }
            followLastKey(tree, leftPath, leftOffset); // before the parent can change
            removePage(tree, steps, at);
            return;
        }
    }
    if (wasLast)
        followLastKey(tree, steps, at);
}

void detail::IndexChanges::removePage(Tree &tree, std::vector<Step> &steps, std::uint32_t at)
{
    const cdx::Page &gone = page(at, tree.keyLength);
    const std::uint32_t left = gone.left, right = gone.right;
    if (left != cdx::kNoPage) {
        page(left, tree.keyLength).right = right;
        touch(left, tree.keyLength);
    }
    if (right != cdx::kNoPage) {
        page(right, tree.keyLength).left = left;
        touch(right, tree.keyLength);
    }
    release(at);

    if (steps.empty())
        throw CorruptFile(path.string(), at, "page " + std::to_string(at) + " is neither the root nor below it");
    const Step step = steps.back();
    steps.pop_back();
    cdx::Page &parent = page(step.page, tree.keyLength);
    if (step.index >= parent.entries.size())
        throw CorruptFile(path.string(), step.page, "page " + std::to_string(step.page) + " lost the entry of its child");
    parent.entries.erase(parent.entries.begin() + std::ptrdiff_t(step.index));
    touch(step.page, tree.keyLength);
    if (parent.entries.empty()) {
        if (steps.empty()) { // the root lost its last child: an empty tree
            parent.attributes = cdx::page::kRoot | cdx::page::kLeaf;
            return;
        }
        removePage(tree, steps, step.page);
        return;
    }
    if (step.index == parent.entries.size())
        followLastKey(tree, steps, step.page);
    collapseRoot(tree);
}

void detail::IndexChanges::followLastKey(Tree &tree, std::vector<Step> steps, std::uint32_t child)
{
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        const cdx::Page &below = page(child, tree.keyLength);
        if (below.entries.empty())
            throw CorruptFile(path.string(), child, "page below the root holds no keys");
        const cdx::PageEntry &last = below.entries.back();
        cdx::PageEntry &entry = page(step.page, tree.keyLength).entries[step.index];
        entry.key = last.key;
        entry.recno = last.recno;
        touch(step.page, tree.keyLength);
        if (step.index + 1 != page(step.page, tree.keyLength).entries.size())
            return;
        child = step.page;
    }
}

void detail::IndexChanges::collapseRoot(Tree &tree)
{
    for (;;) {
        cdx::Page &root = page(tree.root, tree.keyLength);
        if (root.leaf() || root.entries.size() != 1)
            return;
        const std::uint32_t child = root.entries.front().child;
        release(tree.root);
        page(child, tree.keyLength).attributes |= cdx::page::kRoot;
        touch(child, tree.keyLength);
        tree.root = child;
    }
}

void detail::IndexChanges::writePages(const std::vector<Tree *> &trees)
{
    if (readOnly)
        return;
    std::uint64_t reach = 0;
    for (const auto &[offset, keyLength] : m_dirty)
        reach = std::max<std::uint64_t>(reach, offset + cdx::kPageSize);
    for (const auto &[offset, bytes] : m_freed)
        reach = std::max<std::uint64_t>(reach, offset + cdx::kPageSize);
    reserve(reach);
    try {
        std::size_t written = 0;
        for (const auto &[offset, keyLength] : m_dirty) {
            auto encoded = m_encoded.find(offset);
            if (encoded == m_encoded.end()) {
                std::optional<std::string> bytes = cdx::encodePage(m_pages.at(offset), keyLength);
                if (!bytes) // a split leaves no page too full
                    throw OperationalError(OperationalError::Kind::InvalidArgument,
                                           "index " + path.string() + ": page " + std::to_string(offset) + " overflows");
                encoded = m_encoded.emplace(offset, std::move(*bytes)).first;
            }
            writeAt(offset, encoded->second.data(), encoded->second.size());
            if (g_pageWriteObserver)
                g_pageWriteObserver(++written, m_dirty.size());
        }
        for (const auto &[offset, bytes] : m_freed)
            writeAt(offset, bytes.data(), bytes.size());
        for (Tree *tree : trees) {
            if (tree->root != tree->rootOnDisk) {
                const std::string root = le32Bytes(tree->root);
                writeAt(tree->header + std::uint32_t(cdx::header::kRoot), root.data(), root.size());
            }
        }
    } catch (...) {
        // The pages on disk are half changed and the mark stays: the next program to take the
        // index lock (this one too, at its next change) rebuilds the index from the table.
        damaged = true;
        releaseMarkLock();
        unmapFile();
        if (m_sizeBeforeChange >= cdx::kHeaderSize)
            cutBack(m_fd, m_sizeBeforeChange);
        m_sizeReserved = 0;
        throw;
    }
    for (Tree *tree : trees)
        tree->rootOnDisk = tree->root;
    // Free list, change counter and the cleared mark in one write: the directory header's
    // bytes from the free list to the mark, as last read or written.
    ++counter;
    if (m_directoryDirty)
        directoryHeader.replace(cdx::header::kFreeList, 4, le32Bytes(m_freeList));
    directoryHeader.replace(cdx::header::kChangeCounter, 4, be32Bytes(counter));
    std::fill_n(directoryHeader.begin() + cdx::header::kUnwritten, sizeof cdx::header::kUnwrittenMark, '\0');
    const std::size_t end = cdx::header::kUnwritten + sizeof cdx::header::kUnwrittenMark;
    writeHeader(cdx::header::kFreeList, directoryHeader.data() + cdx::header::kFreeList, end - cdx::header::kFreeList);
    marked = false;
    releaseMarkLock();
    m_dirty.clear();
    m_freed.clear();
    m_directoryDirty = false;
    modified = false;
}

void detail::IndexChanges::writeWhole(const std::vector<std::string> &front, const std::vector<std::string> *back,
                                      std::uint64_t backBase, bool durable)
{
    const int file = fd(true);
    const auto sync = [&] {
        if (durable && ::fsync(file) != 0)
            writeFailed("write", errno);
    };
    // The tags and the directory's pages of an image, contiguous from `at`; answers the end.
    const auto writeTrees = [&](const std::vector<std::string> &pieces, std::uint64_t at) {
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            writeAt(at, pieces[i].data(), pieces[i].size());
            at += pieces[i].size();
        }
        return at;
    };
    const auto treesSize = [](const std::vector<std::string> &pieces) {
        std::uint64_t size = 0;
        for (std::size_t i = 1; i < pieces.size(); ++i)
            size += pieces[i].size();
        return size;
    };
    const std::uint64_t frontBase = front.front().size(); // right behind the directory header
    const std::uint64_t frontEnd = frontBase + treesSize(front);
    unmapFile(); // the file shrinks below the mapping at the end
    try {
        if (back) {
            // The old index keeps its mark until the header turns to the new one behind it.
            reserve(backBase + treesSize(*back));
            writeAt(cdx::header::kUnwritten, cdx::header::kUnwrittenMark, sizeof cdx::header::kUnwrittenMark);
            writeTrees(*back, backBase);
            sync();
            writeAt(0, back->front().data(), cdx::kPageSize);
            sync();
        } else {
            reserve(frontEnd);
        }
        writeTrees(front, frontBase);
        writeAt(cdx::kPageSize, front.front().data() + cdx::kPageSize, front.front().size() - cdx::kPageSize);
        sync();
        writeAt(0, front.front().data(), cdx::kPageSize);
        if (::ftruncate(file, off_t(frontEnd)) != 0)
            writeFailed("write", errno);
    } catch (...) {
        damaged = true;
        m_sizeReserved = 0;
        releaseMarkLock();
        throw;
    }
    marked = false;
    releaseMarkLock();
}

CdxTag::CdxTag(TagDefinition definition, Expression key, std::optional<Expression> condition)
    : m_definition(std::move(definition)), m_key(std::move(key)), m_condition(std::move(condition)),
      m_keyLength(m_key.width()), m_entries(m_keyLength)
{
}

CdxTag::~CdxTag()
{
    for (TagCursor *cursor : m_cursors) {
        cursor->m_tag = nullptr;
        cursor->m_positioned = false;
    }
}

std::optional<std::string> CdxTag::keyOf(std::string_view record) const
{
    if (m_condition && !m_condition->evaluateCondition(record))
        return std::nullopt;
    return m_key.evaluateKey(record);
}

std::string CdxTag::normalizedSortKey(std::string_view key) const
{
    std::string padded(key.substr(0, m_keyLength));
    padded.resize(m_keyLength, ' ');
    return collation::sortKey(padded);
}

bool CdxTag::insertSortKey(std::string sortKey, std::uint32_t recno)
{
    if (m_definition.unique) {
        const Position at = m_entries.lowerBound(sortKey);
        if (at != m_entries.end() && m_entries.key(at) == sortKey)
            return false;
    }
    m_changes->note();
    changePages([&] { m_changes->insertKey(m_tree, collation::fromSortKey(sortKey), recno); });
    m_entries.insert(sortKey, recno, cursorPositions());
    return true;
}

void CdxTag::changePages(const std::function<void()> &change)
{
    if (m_changes->rewrite)
        return;
    try {
        change();
    } catch (const CorruptFile &e) {
        // Pages that contradict the tree are not changed further: the file is written whole
        // from the entries, which were checked when they were read.
        logLine("Index " + m_changes->path.string() + ", Tag " + name() + ": beschädigt (" + e.what()
                + "); wird neu geschrieben");
        m_changes->rewrite = true;
    }
}

void CdxTag::eraseSortKey(const std::string &sortKey, std::uint32_t recno)
{
    const Position at = m_entries.find(sortKey, recno);
    if (at == m_entries.end())
        return;
    m_changes->note();
    changePages([&] { m_changes->eraseKey(m_tree, collation::fromSortKey(sortKey), recno); });
    unpositionCursors(&at);
    m_entries.erase(at, cursorPositions());
}

void CdxTag::unpositionCursors(const Position *only)
{
    for (TagCursor *cursor : m_cursors)
        if (!only || (cursor->m_positioned && cursor->m_at == *only))
            cursor->m_positioned = false;
}

std::vector<CdxTag::Position *> CdxTag::cursorPositions() const
{
    std::vector<Position *> positions;
    for (TagCursor *cursor : m_cursors)
        if (cursor->m_positioned)
            positions.push_back(&cursor->m_at);
    return positions;
}

void CdxTag::insertRecord(std::string_view record, std::uint32_t recno)
{
    if (std::optional<std::string> key = keyOf(record))
        insertSortKey(collation::sortKey(*key), recno);
}

void CdxTag::updateRecord(std::string_view before, std::string_view after, std::uint32_t recno)
{
    const std::optional<std::string> old = keyOf(before);
    const std::optional<std::string> now = keyOf(after);
    if (old == now)
        return;
    if (old)
        eraseSortKey(collation::sortKey(*old), recno);
    if (now)
        insertSortKey(collation::sortKey(*now), recno);
}

void CdxTag::rebuild(RecordSource &source)
{
    // Every key goes straight into one buffer of entry records, which is sorted once and
    // then cut into the tag's blocks.
    const std::size_t size = m_entries.recordSize();
    const std::uint32_t count = source.recordCount();
    std::string records(std::size_t(count) * size, '\0');
    std::size_t used = 0;
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        const std::string_view record = source.record(recno);
        if (m_condition && !m_condition->evaluateCondition(record))
            continue;
        char *entry = records.data() + used;
        m_key.evaluateSortKey(record, entry);
        m_entries.makeRecord(std::string_view(entry, m_keyLength), recno, entry);
        used += size;
    }
    records.resize(used);
    m_entries.sortRecords(records);
    if (m_definition.unique) { // the first record of each key stays
        std::size_t kept = 0;
        for (std::size_t at = 0; at < records.size(); at += size) {
            if (kept > 0 && records.compare(kept - size, m_keyLength, records, at, m_keyLength) == 0)
                continue;
            std::memmove(records.data() + kept, records.data() + at, size);
            kept += size;
        }
        records.resize(kept);
    }
    m_changes->note();
    m_changes->rewrite = true;
    unpositionCursors(nullptr);
    m_entries.assign(records);
}

cdx::KeyList CdxTag::entries() const
{
    cdx::KeyList result(m_keyLength);
    result.reserve(m_entries.size());
    std::string_view previous; // tags often hold runs of equal keys: each run is converted once
    const auto add = [&](Position at) {
        const std::string_view sortKey = m_entries.key(at);
        char *key = result.add(m_entries.recno(at));
        if (sortKey == previous)
            std::memcpy(key, key - m_keyLength, m_keyLength);
        else
            collation::fromSortKey(sortKey, key);
        previous = sortKey;
    };
    if (m_definition.descending) {
        for (Position at = m_entries.end(); at != m_entries.begin();)
            add(at = m_entries.prev(at));
    } else {
        for (Position at = m_entries.begin(); at != m_entries.end(); at = m_entries.next(at))
            add(at);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TagCursor

TagCursor::TagCursor(const CdxTag &tag) { attach(&tag); }

TagCursor::TagCursor(const TagCursor &other)
    : m_at(other.m_at), m_positioned(other.m_positioned), m_found(other.m_found), m_bof(other.m_bof),
      m_top(other.m_top), m_bottom(other.m_bottom), m_topSort(other.m_topSort), m_bottomSort(other.m_bottomSort)
{
    attach(other.m_tag);
}

TagCursor &TagCursor::operator=(const TagCursor &other)
{
    if (this != &other) {
        detach();
        attach(other.m_tag);
        m_at = other.m_at;
        m_positioned = other.m_positioned;
        m_found = other.m_found;
        m_bof = other.m_bof;
        m_top = other.m_top;
        m_bottom = other.m_bottom;
        m_topSort = other.m_topSort;
        m_bottomSort = other.m_bottomSort;
    }
    return *this;
}

TagCursor::~TagCursor() { detach(); }

void TagCursor::attach(const CdxTag *tag)
{
    m_tag = tag;
    if (m_tag)
        m_tag->m_cursors.push_back(this);
}

void TagCursor::detach()
{
    if (m_tag)
        std::erase(m_tag->m_cursors, this);
    m_tag = nullptr;
}

const CdxTag &TagCursor::tag() const
{
    if (!m_tag)
        misuse("the cursor's tag was closed");
    return *m_tag;
}

std::optional<std::string> TagCursor::setTopScope(std::optional<std::string> key)
{
    std::optional<std::string> previous = std::move(m_top);
    m_top = std::move(key);
    m_topSort = m_top ? std::optional<std::string>(collation::sortKey(*m_top)) : std::nullopt;
    return previous;
}

std::optional<std::string> TagCursor::setBottomScope(std::optional<std::string> key)
{
    std::optional<std::string> previous = std::move(m_bottom);
    m_bottom = std::move(key);
    m_bottomSort = m_bottom ? std::optional<std::string>(collation::sortKey(*m_bottom)) : std::nullopt;
    return previous;
}

bool TagCursor::inScope(Position at) const
{
    const CdxTag &t = tag();
    const std::string_view sortKey = t.m_entries.key(at);
    const int sign = t.m_definition.descending ? -1 : 1;
    if (m_topSort && sign * prefixCompare(sortKey, *m_topSort) < 0)
        return false;
    if (m_bottomSort && sign * prefixCompare(sortKey, *m_bottomSort) > 0)
        return false;
    return true;
}

bool TagCursor::positionAt(std::optional<Position> at)
{
    m_found = false;
    m_bof = false;
    m_positioned = at && inScope(*at);
    if (m_positioned)
        m_at = *at;
    return m_positioned;
}

std::optional<TagCursor::Position> TagCursor::ascendingLast(std::string_view probe) const
{
    const detail::TagEntries &entries = tag().m_entries;
    const Position at = entries.upperBound(probe);
    if (at == entries.begin())
        return std::nullopt;
    return entries.prev(at);
}

bool TagCursor::goTop()
{
    const detail::TagEntries &entries = tag().m_entries;
    if (entries.empty())
        return positionAt(std::nullopt);
    if (!tag().m_definition.descending) {
        const Position at = m_topSort ? entries.lowerBound(*m_topSort) : entries.begin();
        return positionAt(at == entries.end() ? std::nullopt : std::optional<Position>(at));
    }
    return positionAt(m_topSort ? ascendingLast(*m_topSort) : std::optional<Position>(entries.prev(entries.end())));
}

bool TagCursor::goBottom()
{
    const detail::TagEntries &entries = tag().m_entries;
    if (entries.empty())
        return positionAt(std::nullopt);
    if (tag().m_definition.descending) {
        const Position at = m_bottomSort ? entries.lowerBound(*m_bottomSort) : entries.begin();
        return positionAt(at == entries.end() ? std::nullopt : std::optional<Position>(at));
    }
    return positionAt(m_bottomSort ? ascendingLast(*m_bottomSort)
                                   : std::optional<Position>(entries.prev(entries.end())));
}

bool TagCursor::next()
{
    const detail::TagEntries &entries = tag().m_entries;
    m_found = false;
    m_bof = false;
    if (!m_positioned)
        return false;
    std::optional<Position> step;
    if (!tag().m_definition.descending) {
        if (const Position n = entries.next(m_at); n != entries.end())
            step = n;
    } else if (m_at != entries.begin()) {
        step = entries.prev(m_at);
    }
    m_positioned = step && inScope(*step);
    if (m_positioned)
        m_at = *step;
    return m_positioned;
}

bool TagCursor::prev()
{
    const detail::TagEntries &entries = tag().m_entries;
    if (!m_positioned)
        return goBottom();
    m_found = false;
    std::optional<Position> step;
    if (tag().m_definition.descending) {
        if (const Position n = entries.next(m_at); n != entries.end())
            step = n;
    } else if (m_at != entries.begin()) {
        step = entries.prev(m_at);
    }
    if (!step || !inScope(*step)) {
        m_bof = true;
        return false;
    }
    m_bof = false;
    m_at = *step;
    return true;
}

bool TagCursor::seek(std::string_view key, SeekMatch match, bool softSeek)
{
    const CdxTag &t = tag();
    const detail::TagEntries &entries = t.m_entries;
    std::string probe = collation::sortKey(key.substr(0, t.m_keyLength));
    if (match == SeekMatch::Exact)
        probe.resize(t.m_keyLength, static_cast<char>(collation::weight(' ')));

    std::optional<Position> candidate;
    if (!t.m_definition.descending) {
        Position at = entries.lowerBound(probe);
        if (m_topSort) // not before the scope's first key
            at = std::max(at, entries.lowerBound(*m_topSort));
        if (at != entries.end())
            candidate = at;
    } else {
        candidate = ascendingLast(probe);
        if (m_topSort && candidate && prefixCompare(entries.key(*candidate), *m_topSort) > 0)
            candidate = ascendingLast(*m_topSort);
    }

    const bool matches = candidate && prefixCompare(entries.key(*candidate), probe) == 0;
    if (matches || softSeek)
        positionAt(candidate);
    else
        positionAt(std::nullopt);
    m_found = matches && m_positioned;
    return m_found;
}

bool TagCursor::goTo(std::string_view key, std::uint32_t recno)
{
    const CdxTag &t = tag();
    const Position at = t.m_entries.find(t.normalizedSortKey(key), recno);
    return positionAt(at == t.m_entries.end() ? std::nullopt : std::optional<Position>(at));
}

std::uint32_t TagCursor::recno() const
{
    const CdxTag &t = tag();
    if (!m_positioned)
        misuse("the cursor stands on no key");
    return t.m_entries.recno(m_at);
}

std::string TagCursor::key() const
{
    const CdxTag &t = tag();
    if (!m_positioned)
        misuse("the cursor stands on no key");
    return collation::fromSortKey(t.m_entries.key(m_at));
}

// ---------------------------------------------------------------------------------------------
// CdxFile

namespace {

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw OperationalError(OperationalError::Kind::NotFound, "cannot open index file " + path.string());
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw OperationalError(OperationalError::Kind::Io, "cannot read index file " + path.string());
    return data;
}

// Whether every record of 1..count without a key in `keys` is one another program is adding
// right now (it holds the record's lock, and inserts its keys before it lets go).
bool missingKeysInFlight(const cdx::KeyList &keys, std::uint32_t count, RecordSource &records)
{
    std::vector<bool> keyed(std::size_t(count) + 1, false);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys.recno(i) <= count)
            keyed[keys.recno(i)] = true;
    for (std::uint32_t recno = 1; recno <= count; ++recno)
        if (!keyed[recno] && !records.beingAdded(recno))
            return false;
    return true;
}

void checkTagName(const std::string &name)
{
    const bool ok = !name.empty() && name.size() <= cdx::kTagNameLength
        && std::isalpha(static_cast<unsigned char>(name[0]))
        && std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (!ok)
        misuse("tag name \"" + name + "\": 1 to 10 letters, digits or \"_\", starting with a letter");
}

} // namespace

CdxFile::CdxFile(std::filesystem::path path, std::vector<Field> fields)
    : m_path(std::move(path)), m_fields(std::move(fields)), m_changes(std::make_unique<detail::IndexChanges>())
{
    m_changes->path = m_path;
}

CdxFile::CdxFile(CdxFile &&) noexcept = default;

CdxFile &CdxFile::operator=(CdxFile &&other) noexcept
{
    if (this != &other) {
        if (m_changes && modified() && !m_changes->shared && !m_changes->damaged) {
            try {
                flush();
            } catch (...) { // as in the destructor
            }
        }
        m_path = std::move(other.m_path);
        m_fields = std::move(other.m_fields);
        m_tags = std::move(other.m_tags);
        m_changes = std::move(other.m_changes);
    }
    return *this;
}

CdxFile::~CdxFile()
{
    // A shared index is written only under its lock, on top of what others wrote: its owner
    // flushes it that way before it lets go.
    if (m_changes && modified() && !m_changes->shared && !m_changes->damaged) {
        try {
            flush();
        } catch (...) { // a destructor must not throw; callers that care call flush() first
        }
    }
}

CdxFile CdxFile::create(std::filesystem::path path, std::vector<Field> fields, Sharing sharing)
{
    CdxFile file(std::move(path), std::move(fields));
    detail::IndexChanges &changes = *file.m_changes;
    changes.shared = sharing == Sharing::Shared;
    changes.modified = true;
    changes.rewrite = true;
    const bool replacing = std::filesystem::exists(file.m_path); // a new file nobody else has yet
    if (replacing)
        changes.lock(true);
    try {
        file.flush();
    } catch (...) {
        changes.unlock();
        throw;
    }
    changes.unlock();
    return file;
}

CdxFile CdxFile::open(std::filesystem::path path, std::vector<Field> fields, RecordSource *repairFrom, Access access,
                      Sharing sharing)
{
    CdxFile file(std::move(path), std::move(fields));
    detail::IndexChanges &changes = *file.m_changes;
    changes.readOnly = access == Access::ReadOnly;
    changes.shared = sharing == Sharing::Shared;
    if (!changes.shared) {
        file.load(repairFrom);
        return file;
    }
    if (!std::filesystem::exists(file.m_path))
        throw OperationalError(OperationalError::Kind::NotFound, "cannot open index file " + file.m_path.string());
    changes.lock(repairFrom != nullptr);
    try {
        file.load(repairFrom);
        if (changes.modified)
            file.flush();
    } catch (...) {
        changes.unlock();
        throw;
    }
    changes.unlock();
    return file;
}

void CdxFile::rebuildAfterFailedWrite(RecordSource &records)
{
    if (!m_changes->damaged)
        return;
    logLine("Index " + m_path.string() + ": nach einem fehlgeschlagenen Schreiben aus der Tabelle neu aufgebaut");
    reindex(records);
    m_changes->repaired = true;
}

std::unique_ptr<CdxTag> CdxFile::makeTag(TagDefinition definition) const
{
    definition.name = upperAscii(definition.name);
    checkTagName(definition.name);
    Expression key = Expression::compile(definition.keyExpression, m_fields);
    if (key.type() != ValueType::Character)
        misuse("tag " + definition.name + ": the key expression must give a character value");
    if (key.width() == 0 || key.width() > cdx::kMaxKeyLength)
        misuse("tag " + definition.name + ": a key of " + std::to_string(key.width()) + " bytes; keys have 1 to "
               + std::to_string(cdx::kMaxKeyLength));
    std::optional<Expression> condition;
    if (!definition.forCondition.empty()) {
        condition = Expression::compile(definition.forCondition, m_fields);
        if (condition->type() != ValueType::Logical)
            misuse("tag " + definition.name + ": the FOR condition must give a logical value");
    }
    std::unique_ptr<CdxTag> tag(new CdxTag(std::move(definition), std::move(key), std::move(condition)));
    tag->m_changes = m_changes.get();
    tag->m_tree.keyLength = tag->m_keyLength;
    tag->m_tree.descending = tag->m_definition.descending;
    return tag;
}

std::vector<std::string> CdxFile::tagNames() const
{
    std::vector<std::string> names;
    for (const auto &t : m_tags)
        names.push_back(t->name());
    return names;
}

CdxTag *CdxFile::tag(std::string_view name)
{
    const std::string wanted = upperAscii(name);
    for (const auto &t : m_tags)
        if (t->name() == wanted)
            return t.get();
    return nullptr;
}

CdxTag &CdxFile::createTag(TagDefinition definition, RecordSource &source)
{
    std::unique_ptr<CdxTag> fresh = makeTag(std::move(definition));
    fresh->rebuild(source);
    for (auto &t : m_tags) {
        if (t->name() == fresh->name()) {
            t = std::move(fresh);
            return *t;
        }
    }
    m_tags.push_back(std::move(fresh));
    return *m_tags.back();
}

void CdxFile::insertRecord(std::string_view record, std::uint32_t recno)
{
    for (auto &t : m_tags)
        t->insertRecord(record, recno);
}

void CdxFile::updateRecord(std::string_view before, std::string_view after, std::uint32_t recno)
{
    for (auto &t : m_tags)
        t->updateRecord(before, after, recno);
}

void CdxFile::reindex(RecordSource &source)
{
    m_changes->damaged = false; // what a failed write left goes: the file is written whole
    for (auto &t : m_tags)
        t->rebuild(source);
}

std::vector<detail::IndexChanges::Tree *> CdxFile::trees()
{
    std::vector<detail::IndexChanges::Tree *> result;
    for (const auto &t : m_tags)
        result.push_back(&t->m_tree);
    return result;
}

void CdxFile::flush()
{
    if (m_changes->readOnly)
        return;
    if (m_changes->damaged) // what this handle holds was made on pages it could not write
        throw OperationalError(OperationalError::Kind::Io, "index file " + m_path.string()
                                                               + " could not be written; it is rebuilt before the next change");
    if (m_changes->modified && m_changes->rewrite)
        writeWhole(); // a new file carries no mark
    else if (m_changes->modified)
        m_changes->writePages(trees());
    else
        m_changes->clearMark();
}

CdxFile::Image CdxFile::image(std::uint64_t base, std::uint32_t counter) const
{
    // Directory header, then each tag (header and pages) from `base` on, then the directory's
    // pages, whose entries need the tag offsets. The pieces are written one after the other,
    // never copied into one image.
    Image result;
    result.pieces.resize(1);
    std::uint64_t size = base;
    cdx::KeyList names(cdx::kTagNameLength);
    std::vector<std::pair<std::string, std::uint32_t>> directory;
    for (const auto &t : m_tags) {
        const auto offset = static_cast<std::uint32_t>(size);
        cdx::TreeImage tree = cdx::encodeTree(t->entries(), offset + cdx::kHeaderSize);
        cdx::TreeHeader h;
        h.root = tree.root;
        h.changeCounter = counter;
        h.keyLength = static_cast<std::uint16_t>(t->keyLength());
        h.options = cdx::header::kCompact | cdx::header::kCompound;
        if (t->definition().unique)
            h.options |= cdx::header::kUnique;
        if (!t->definition().forCondition.empty())
            h.options |= cdx::header::kHasFor;
        h.descending = t->definition().descending;
        h.keyExpression = t->definition().keyExpression;
        h.forCondition = t->definition().forCondition;
        result.pieces.push_back(cdx::encodeHeader(h));
        size += result.pieces.back().size() + tree.pages.size();
        if (size > 0xFFFF0000u)
            throw OperationalError(OperationalError::Kind::ValueDoesNotFit, "index file would exceed 4 GB");
        result.pieces.push_back(std::move(tree.pages));
        directory.emplace_back(t->name(), offset);
        result.placed.push_back({offset, tree.root, tree.root, t->keyLength(), t->definition().descending});
    }
    std::sort(directory.begin(), directory.end());
    for (auto &[name, offset] : directory) {
        name.resize(cdx::kTagNameLength, ' ');
        names.add(name, offset);
    }
    cdx::TreeImage directoryTree = cdx::encodeTree(names, static_cast<std::uint32_t>(size));
    result.pieces.push_back(std::move(directoryTree.pages));
    result.end = size + result.pieces.back().size();

    cdx::TreeHeader dirHeader;
    dirHeader.root = directoryTree.root;
    dirHeader.changeCounter = counter;
    dirHeader.keyLength = cdx::kTagNameLength;
    dirHeader.options = cdx::header::kCompact | cdx::header::kCompound | cdx::header::kDirectory;
    result.pieces.front() = cdx::encodeHeader(dirHeader);
    return result;
}

void CdxFile::writeWhole()
{
    const std::uint32_t counter = m_changes->counter + 1;
    Image front = image(cdx::kHeaderSize, counter);
    // Over an existing index the new one is first written behind everything the old one and
    // the new one's final place use, and the header turned to it, so that a program killed at
    // any write leaves one whole index or the old one with its mark.
    std::error_code ec;
    const std::uint64_t oldSize = std::filesystem::file_size(m_path, ec);
    std::optional<Image> back;
    std::uint64_t backBase = 0;
    if (!ec && oldSize >= cdx::kHeaderSize + cdx::kPageSize) {
        backBase = std::max((oldSize + cdx::kPageSize - 1) / cdx::kPageSize * cdx::kPageSize, front.end);
        back = image(backBase, counter);
    }
    // An index without tags holds nothing to lose: cut by a power loss, it is a damaged
    // directory, which opens as no index, and the next tag created replaces it.
    m_changes->writeWhole(front.pieces, back ? &back->pieces : nullptr, backBase, !m_tags.empty());
    for (std::size_t i = 0; i < m_tags.size(); ++i)
        m_tags[i]->m_tree = front.placed[i];
    m_changes->reset(counter);
    m_changes->directoryHeader = front.pieces.front().substr(0, cdx::kPageSize);
    m_changes->modified = m_changes->rewrite = m_changes->repaired = m_changes->damaged = false;
}

bool CdxFile::refresh(RecordSource *records)
{
    if (!m_changes->changedOnDisk()) {
        if (!m_changes->damaged || !records)
            return false;
        rebuildAfterFailedWrite(*records);
        return true;
    }
    const bool hadChanges = m_changes->modified || m_changes->damaged;
    if (hadChanges && !records)
        misuse("index " + m_path.string() + " was written by another program while this one held unwritten changes");

    // Read again under the lock this handle holds, by a handle of its own that takes none.
    CdxFile fresh(m_path, m_fields);
    fresh.m_changes->readOnly = m_changes->readOnly;
    fresh.m_changes->shared = m_changes->shared;
    fresh.load(records);
    std::vector<std::unique_ptr<CdxTag>> tags;
    for (std::unique_ptr<CdxTag> &t : fresh.m_tags) {
        auto mine = std::find_if(m_tags.begin(), m_tags.end(), [&](const auto &m) {
            return m && m->name() == t->name() && m->definition().keyExpression == t->definition().keyExpression
                && m->definition().forCondition == t->definition().forCondition
                && m->definition().unique == t->definition().unique
                && m->definition().descending == t->definition().descending;
        });
        if (mine != m_tags.end()) { // keep the object its cursors point to
            (*mine)->unpositionCursors(nullptr);
            std::swap((*mine)->m_entries, t->m_entries);
            (*mine)->m_tree = t->m_tree;
            tags.push_back(std::move(*mine));
        } else {
            t->m_changes = m_changes.get();
            tags.push_back(std::move(t));
        }
    }
    m_tags = std::move(tags); // tags gone from the file leave, detaching their cursors
    detail::IndexChanges &from = *fresh.m_changes;
    m_changes->reset(from.counter);
    m_changes->directoryHeader = from.directoryHeader;
    m_changes->modified = from.modified;
    m_changes->rewrite = from.rewrite;
    m_changes->repaired = from.repaired;
    m_changes->marked = from.marked;
    from.modified = from.marked = false; // its tags moved here; it must not write on destruction
    m_changes->damaged = false;
    if (hadChanges)
        reindex(*records);
    return true;
}

void CdxFile::load(RecordSource *repairFrom)
{
    const std::string name = m_path.string();
    m_changes->reset(0);
    std::string data = readFile(m_path);
    if (data.size() < cdx::kHeaderSize + cdx::kPageSize)
        throw CorruptFile(name, 0, "file size " + std::to_string(data.size()) + " is less than a directory");
    // A partial page at the end (a full disk while the file grew) is no page of any tag: a tag
    // that points into it is damaged, the directory is not.
    const bool partialPage = data.size() % cdx::kPageSize != 0;
    data.resize(data.size() / cdx::kPageSize * cdx::kPageSize);

    const cdx::TreeHeader dir = cdx::decodeHeader(data, 0, name);
    if (!(dir.options & cdx::header::kCompound) || dir.keyLength != cdx::kTagNameLength)
        throw CorruptFile(name, cdx::header::kOptions, "no tag directory");
    m_changes->counter = dir.changeCounter;
    m_changes->directoryHeader = data.substr(0, cdx::kPageSize);
    // A program ended in the middle of a change: the tags may lack it.
    // A mark whose program still holds the "changing" lock is that program's change in flight
    // (held for a later flush); any other mark was left by a program that died.
    const bool marked = std::string_view(data).substr(cdx::header::kUnwritten, sizeof cdx::header::kUnwrittenMark)
            == std::string_view(cdx::header::kUnwrittenMark, sizeof cdx::header::kUnwrittenMark)
        && !m_changes->markHeldElsewhere();
    const bool stale = repairFrom && marked;
    m_changes->marked = marked; // a dead program's mark is this one's to clear once it has repaired
    if (partialPage && repairFrom)
        m_changes->rewrite = true; // written whole, without the partial page

    // Tags in the order of their headers, which is the order they were created in.
    const cdx::KeyList names = cdx::decodeTree(data, dir.root, cdx::header::kRoot, dir.keyLength, name);
    std::vector<std::pair<std::uint32_t, std::string>> directory;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string tagName(names.key(i));
        tagName.erase(tagName.find_last_not_of(std::string(" \0", 2)) + 1);
        directory.emplace_back(names.recno(i), std::move(tagName));
    }
    std::sort(directory.begin(), directory.end());
    for (std::size_t i = 0; i + 1 < directory.size(); ++i)
        if (directory[i].first == directory[i + 1].first)
            throw CorruptFile(name, directory[i].first, "two tags share one header");

    const auto repair = [&](CdxTag &tag, const std::string &why) {
        logLine("Index " + name + ", Tag " + tag.name() + ": " + why + "; aus der Tabelle neu aufgebaut");
        tag.rebuild(*repairFrom);
        m_changes->repaired = true;
    };
    std::optional<std::uint32_t> recordCount;
    for (const auto &[tagOffset, tagName] : directory) {
        if (tagOffset < cdx::kHeaderSize)
            throw CorruptFile(name, tagOffset, "tag " + tagName + " points into the directory header");
        const cdx::TreeHeader h = cdx::decodeHeader(data, tagOffset, name);

        TagDefinition def;
        def.name = tagName;
        def.keyExpression = h.keyExpression;
        def.forCondition = h.forCondition;
        def.unique = h.options & cdx::header::kUnique;
        def.descending = h.descending;
        if (tag(tagName))
            throw CorruptFile(name, tagOffset, "tag " + tagName + " appears twice");
        std::unique_ptr<CdxTag> fresh;
        try {
            fresh = makeTag(std::move(def));
        } catch (const OperationalError &e) {
            throw OperationalError(e.kind(), "index " + name + ", tag " + tagName + ": " + e.what());
        }
        fresh->m_tree.header = tagOffset;
        fresh->m_tree.root = fresh->m_tree.rootOnDisk = h.root;

        if (stale) {
            repair(*fresh, "von einem beendeten Programm mitten in einer Änderung verlassen");
            m_tags.push_back(std::move(fresh));
            continue;
        }
        try {
            if (h.keyLength != fresh->keyLength())
                throw CorruptFile(name, tagOffset + cdx::header::kKeyLength,
                                  "tag " + tagName + " has keys of " + std::to_string(h.keyLength)
                                      + " bytes, its expression gives " + std::to_string(fresh->keyLength()));
            const cdx::KeyList keys = cdx::decodeTree(data, h.root, tagOffset + cdx::header::kRoot, h.keyLength, name);
            if (repairFrom && !recordCount)
                recordCount = repairFrom->recordCount();
            // Every record has a key in a tag without condition that keeps duplicates; only
            // records another program is adding at this moment may still lack theirs.
            const bool keyPerRecord = !fresh->definition().unique && fresh->definition().forCondition.empty();
            if (recordCount && keyPerRecord
                && (keys.size() > *recordCount
                    || (keys.size() < *recordCount && !missingKeysInFlight(keys, *recordCount, *repairFrom))))
                throw CorruptFile(name, tagOffset, "tag " + tagName + " holds " + std::to_string(keys.size())
                                                     + " keys for " + std::to_string(*recordCount) + " records");
            detail::TagEntries &entries = fresh->m_entries;
            const std::size_t size = entries.recordSize(), count = keys.size();
            std::string records(count * size, '\0'), weights(fresh->keyLength(), '\0');
            for (std::size_t i = 0; i < count; ++i) {
                if (recordCount && keys.recno(i) > *recordCount)
                    throw CorruptFile(name, tagOffset, "tag " + tagName + " names record " + std::to_string(keys.recno(i))
                                                         + " of " + std::to_string(*recordCount));
                collation::sortKey(keys.key(i), weights.data());
                const std::size_t at = fresh->definition().descending ? count - 1 - i : i;
                entries.makeRecord(weights, keys.recno(i), records.data() + at * size);
            }
            const auto record = [&](std::size_t i) { return std::string_view(records).substr(i * size, size); };
            const auto inOrder = [&] {
                for (std::size_t i = 1; i < count; ++i)
                    if (record(i - 1) > record(i))
                        return false;
                return true;
            };
            if (!inOrder()) {
                // Written in another key order (another program's, or an older one of this
                // program's): used in this order, and written whole at the next change.
                entries.sortRecords(records);
                logLine("Index " + name + ", Tag " + tagName
                        + ": Schlüssel in anderer Sortierfolge; in dieser Sortierfolge verwendet, die Datei wird bei "
                          "der nächsten Änderung neu geschrieben");
                m_changes->rewrite = true;
            }
            for (std::size_t i = 1; i < count; ++i) {
                if (record(i - 1) == record(i))
                    throw CorruptFile(name, tagOffset, "tag " + tagName + " holds an entry twice");
                if (fresh->definition().unique
                    && record(i - 1).substr(0, fresh->keyLength()) == record(i).substr(0, fresh->keyLength()))
                    throw CorruptFile(name, tagOffset, "unique tag " + tagName + " holds a key twice");
            }
            entries.assign(records);
        } catch (const CorruptFile &e) {
            if (!repairFrom)
                throw;
            repair(*fresh, std::string("beschädigt (") + e.what() + ")");
        }
        m_tags.push_back(std::move(fresh));
    }
    m_changes->modified = m_changes->modified || m_changes->rewrite;
}

} // namespace xbase
