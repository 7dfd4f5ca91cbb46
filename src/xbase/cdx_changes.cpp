// The change protocol of a shared index file: locks, the "changing" mark, pages read and
// reserved, written in place or whole, and cut back after a failed write.

#include "xbase/cdx_changes.h"

#include "xbase/cdx.h"
#include "xbase/cdx_format.h"
#include "xbase/errors.h"
#include "xbase/format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace xbase {

namespace {

// After a failed write: pages added behind `size` go again, so a full disk leaves no partial
// page at the end. A failure here changes nothing of what the caller reports.
void cutBack(int fd, std::uint64_t size)
{
    struct stat st{};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && std::uint64_t(st.st_size) > size && ::ftruncate(fd, off_t(size)) != 0)
        return;
}

std::function<void(std::size_t, std::size_t)> g_pageWriteObserver;


[[noreturn]] void ioFailure(const std::filesystem::path &path, const char *what)
{
    // EAGAIN: a lock another program holds, no longer waited for (setThreadLockWait).
    const int error = errno;
    const OperationalError::Kind kind = error == EAGAIN                      ? OperationalError::Kind::Locked
                                        : error == EMFILE || error == ENFILE ? OperationalError::Kind::TooManyFiles
                                                                             : OperationalError::Kind::Io;
    throw OperationalError(kind, std::string("cannot ") + what + " index file " + path.string() + ": " + std::strerror(error),
                           error);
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
// are written with pwrite, which reports a full disk. The mapping reaches on past the file's
// end, so that pages the file gains later (splits, this program's or another's) are read from
// it too; only a page the file is known to hold (by its size as last asked) is read there, as
// one past the end would fault. The file shrinks only when it is written whole, under the
// write lock; every handle compares the directory's state under the lock before it reads a
// page, and maps the file again when it shrank or outgrew the mapping.
void detail::IndexChanges::mapFile()
{
    struct stat st{};
    if (::fstat(m_fd, &st) == 0)
        mapFile(std::uint64_t(st.st_size));
}

void detail::IndexChanges::mapFile(std::uint64_t fileSize)
{
    if (fileSize < cdx::kPageSize)
        return;
    const auto size = std::size_t(fileSize / cdx::kPageSize * cdx::kPageSize);
    // Room for a quarter more: a larger mapping made every open and close of a small index
    // slower (mapping and unmapping cost more than the pages they touch).
    const std::size_t reach = size + size / 4 / cdx::kPageSize * cdx::kPageSize;
    void *map = ::mmap(nullptr, reach, PROT_READ | (readOnly ? 0 : PROT_WRITE), MAP_SHARED, m_fd, 0);
    if (map == MAP_FAILED)
        return;
    m_map = static_cast<char *>(map);
    m_mapSize = size;
    m_mapReach = reach;
}

std::string_view detail::IndexChanges::mapped()
{
    struct stat st{};
    if (::fstat(fd(), &st) != 0 || std::uint64_t(st.st_size) % cdx::kPageSize != 0)
        return {};
    if (m_mapSize != std::uint64_t(st.st_size)) {
        unmapFile();
        mapFile();
    }
    return m_mapSize == std::uint64_t(st.st_size) ? std::string_view(m_map, m_mapSize) : std::string_view();
}

std::optional<std::string> detail::IndexChanges::bytes(std::uint64_t at, std::size_t n)
{
    readDirectoryState();
    if (m_partialPage || at + n > m_fileSize)
        return std::nullopt;
    std::string out(n, '\0');
    readHeader(at, out.data(), n);
    return out;
}

void detail::IndexChanges::unmapFile()
{
    if (m_map)
        ::munmap(m_map, m_mapReach);
    m_map = nullptr;
    m_mapSize = m_mapReach = 0;
}

void detail::IndexChanges::closeFd()
{
    unmapFile();
    if (m_fd >= 0)
        ::close(m_fd); // ends this handle's locks with it
    m_fd = -1;
    m_lockHeld = m_writeLockHeld = false;
    m_markLockHeld = m_failedWriteLockHeld = false;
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
    // Only here does a change make the file longer: what it added goes again if it fails.
    if (marked && m_sizeBeforeChange == 0)
        m_sizeBeforeChange = m_sizeReserved;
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
    m_failedWriteMarked = true;
    throw OperationalError(OperationalError::Kind::Io, std::string("cannot ") + what + " index file " + path.string()
                                                           + ": " + std::strerror(error), error);
}

void detail::IndexChanges::reset(std::uint32_t newCounter)
{
    counter = newCounter;
    m_failedWriteMarked = false;
    // The mapping is checked against the file's size when that is next read (before any page
    // is).
    m_mappingToCheck = true;
    m_sizeReserved = 0;
    // Pages decoded from bytes they still match need no decoding when the file changed
    // elsewhere: kept with those bytes, they are taken again when the bytes on disk agree.
    // Changed pages not written are dropped, and with them pages that were never on disk; so
    // is everything once more pages are kept than a large index's changes need.
    constexpr std::size_t kKeptPages = 8192;
    ++m_generation;
    if (m_pages.size() > kKeptPages) {
        m_pages.clear();
        m_readBytes.clear();
    }
    for (const auto &[offset, keyLength] : m_dirty) {
        m_pages.erase(offset);
        m_readBytes.erase(offset);
    }
    m_dirty.clear();
    m_encoded.clear();
    m_freed.clear();
    m_allocated.clear();
    m_unreached.clear();
    m_freeListAfterTaking.reset();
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
    m_writeLockHeld = type == F_WRLCK;
}

void detail::IndexChanges::unlock()
{
    if (!m_lockHeld || m_holds > 0)
        return;
    m_lockHeld = m_writeLockHeld = false;
    if (!detail::setRangeLock(m_fd, F_UNLCK, format::kLockIndex, 1, false))
        ioFailure(path, "unlock");
}

void detail::IndexChanges::hold()
{
    if (!shared)
        return;
    if (m_holds == 0)
        lock(true);
    ++m_holds;
}

void detail::IndexChanges::release()
{
    if (!shared || m_holds == 0)
        return;
    if (--m_holds == 0)
        unlock();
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
    const bool markOnDisk = std::memcmp(mark, cdx::header::kUnwrittenMark, sizeof mark) == 0;
    // Before a change, a mark that no live change holds is rebuilt from the table under the
    // write lock, also when this handle has its own failed write behind it. A rebuild this
    // handle made from the table (while reading, say) stands while nobody wrote the file
    // since: every change of the table's keys writes the index, which moves bytes 4..11 or
    // the mark, or is taken back from the table before the index lock ends.
    if (markOnDisk && m_writeLockHeld && !m_markLockHeld)
        return !repaired && !markHeldElsewhere();
    // A mark seen before as another program's change in flight: that program may have died
    // since without touching anything else, and this handle has not repaired the index yet.
    const bool foreignMark = !marked && markOnDisk;
    return foreignMark && !repaired && !markHeldElsewhere();
}

bool detail::IndexChanges::unchangedAtAGlance()
{
    // A change writes the mark before any page and raises the counter with the mark cleared:
    // the same state with no mark means no change began or ended since it was read.
    char state[8 + sizeof cdx::header::kUnwrittenMark];
    readHeader(cdx::header::kFreeList, state, 8);
    readHeader(cdx::header::kUnwritten, state + 8, sizeof cdx::header::kUnwrittenMark);
    return directoryHeader.size() >= cdx::kPageSize && !marked
        && directoryHeader.compare(cdx::header::kFreeList, 8, state, 8) == 0
        && std::memcmp(state + 8, "\0\0\0\0", sizeof cdx::header::kUnwrittenMark) == 0
        && directoryHeader.compare(cdx::header::kUnwritten, sizeof cdx::header::kUnwrittenMark, state + 8,
                                   sizeof cdx::header::kUnwrittenMark) == 0;
}

bool detail::IndexChanges::markOfOwnFailedWrite()
{
    if (!m_failedWriteMarked)
        return false;
    // A write of anybody else (a repair first of all) raises the counter or clears the mark.
    char state[8];
    readHeader(cdx::header::kFreeList, state, sizeof state);
    char mark[sizeof cdx::header::kUnwrittenMark];
    readHeader(cdx::header::kUnwritten, mark, sizeof mark);
    return directoryHeader.size() >= cdx::kPageSize
        && directoryHeader.compare(cdx::header::kFreeList, sizeof state, state, sizeof state) == 0
        && std::memcmp(mark, cdx::header::kUnwrittenMark, sizeof mark) == 0;
}

bool detail::IndexChanges::markHeldElsewhere()
{
    if (!shared)
        return false;
    const int file = fd();
    // Another handle holding the index write lock while this one holds the index lock cannot
    // be: so only the "changing" lock can tell a live program's mark. A read lock there is a
    // failed write's, which is not a change in flight.
    return detail::rangeLockedElsewhere(file, format::kLockIndexChanging, 1, LockType::Read);
}

bool detail::IndexChanges::failedWriteElsewhere()
{
    return shared && detail::rangeLockedElsewhere(fd(), format::kLockIndexChanging, 1) && !markHeldElsewhere();
}

void detail::IndexChanges::claimFailedWrite()
{
    releaseMarkLock();
    if (!shared || readOnly || m_fd < 0)
        return;
    m_failedWriteLockHeld = detail::setRangeLock(m_fd, F_RDLCK, format::kLockIndexChanging, 1, false);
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
    if (!m_markLockHeld && !m_failedWriteLockHeld)
        return;
    m_markLockHeld = m_failedWriteLockHeld = false;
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
    m_sizeBeforeChange = 0; // the file's size when this change first makes it longer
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
    m_failedWriteMarked = false;
    releaseMarkLock();
}

void detail::IndexChanges::underWriteLock(const std::function<void()> &work)
{
    const bool locking = shared && !m_lockHeld;
    if (locking)
        lock(true);
    try {
        work();
    } catch (...) {
        if (locking)
            unlock();
        throw;
    }
    if (locking)
        unlock();
}

void detail::IndexChanges::markChangedSinceClose()
{
    // Another engine that writes the whole index anew may leave the bytes zero: looked at
    // (in the mapping) at every change, set again when gone.
    if (readOnly || (sessionCounted && changedSinceCloseOnDisk()))
        return;
    underWriteLock([&] {
        // Taken under the write lock, before the count shows this session: nobody who sees
        // the count raised takes it for one left by a program that died, and a session that
        // closes meanwhile never sees the lock of a session the count does not hold yet
        // (it would leave the count at one for it, and this session count itself on top).
        if (shared && !m_sessionLockHeld) {
            if (!detail::setRangeLock(fd(), F_RDLCK, format::kLockIndexSession, 1, true))
                ioFailure(path, "lock");
            m_sessionLockHeld = true;
        }
        writeHeader(cdx::header::kChangedSinceClose, cdx::header::kChangedSinceCloseMark,
                    sizeof cdx::header::kChangedSinceCloseMark);
        const std::uint32_t sessions = sessionsCounted();
        // Counted before and the count gone with the mark (a whole write by another engine):
        // counted again, once.
        if (!sessionCounted || sessions == 0)
            writeSessionsCounted(sessions == UINT32_MAX ? sessions : sessions + 1);
        // Synced also when another program set it: that program may have died before its sync.
        syncData();
    });
    if (directoryHeader.size() >= cdx::kPageSize)
        keepChangedSinceClose(directoryHeader);
    sessionCounted = true;
}

bool detail::IndexChanges::changedSinceCloseOnDisk()
{
    char mark[sizeof cdx::header::kChangedSinceCloseMark];
    readHeader(cdx::header::kChangedSinceClose, mark, sizeof mark);
    return std::memcmp(mark, cdx::header::kChangedSinceCloseMark, sizeof mark) == 0 || sessionsCounted() != 0;
}

bool detail::IndexChanges::sessionsElsewhere()
{
    return shared && detail::rangeLockedElsewhere(fd(), format::kLockIndexSession, 1);
}

void detail::IndexChanges::endSession()
{
    if (!sessionCounted || readOnly)
        return;
    underWriteLock([&] {
        std::uint32_t sessions = sessionsCounted();
        sessions = sessions == 0 ? 0 : sessions - 1;
        // A count that another engine's whole write took away would otherwise reach zero while
        // a live session's changes are not synced yet.
        if (sessions == 0 && sessionsElsewhere())
            sessions = 1;
        writeSessionsCounted(sessions);
        if (sessions == 0) {
            const char zero[sizeof cdx::header::kChangedSinceCloseMark] = {};
            writeHeader(cdx::header::kChangedSinceClose, zero, sizeof zero);
        }
        // Let go under the write lock, as the count stops holding this session: a session
        // closing next would otherwise take this one for a live one and leave a count for it.
        if (m_sessionLockHeld) {
            m_sessionLockHeld = false;
            detail::setRangeLock(m_fd, F_UNLCK, format::kLockIndexSession, 1, false);
        }
    });
    if (directoryHeader.size() >= cdx::kPageSize)
        keepChangedSinceClose(directoryHeader);
    sessionCounted = false;
    syncData();
}

std::uint32_t detail::IndexChanges::sessionsCounted()
{
    char count[4];
    readHeader(cdx::header::kChangingSessions, count, sizeof count);
    return cdx::getLE(std::string_view(count, sizeof count), 0, 4);
}

void detail::IndexChanges::writeSessionsCounted(std::uint32_t sessions)
{
    std::string count(4, '\0');
    cdx::putLE(count, 0, sessions, 4);
    writeHeader(cdx::header::kChangingSessions, count.data(), count.size());
}

void detail::IndexChanges::keepChangedSinceClose(std::string &header)
{
    constexpr std::size_t kBytes = cdx::header::kChangingSessions + 4 - cdx::header::kChangedSinceClose;
    readHeader(cdx::header::kChangedSinceClose, header.data() + cdx::header::kChangedSinceClose, kBytes);
}

void detail::IndexChanges::takeOverSessions()
{
    if (readOnly)
        return;
    if (shared && !m_sessionLockHeld) {
        if (!detail::setRangeLock(fd(), F_RDLCK, format::kLockIndexSession, 1, true))
            ioFailure(path, "lock");
        m_sessionLockHeld = true;
    }
    // Not synced: before and after this write the disk holds a mark or count that calls for
    // the check.
    writeHeader(cdx::header::kChangedSinceClose, cdx::header::kChangedSinceCloseMark,
                sizeof cdx::header::kChangedSinceCloseMark);
    writeSessionsCounted(1);
    if (directoryHeader.size() >= cdx::kPageSize)
        keepChangedSinceClose(directoryHeader);
    sessionCounted = true;
}

void detail::IndexChanges::syncData()
{
    if (!readOnly && ::fdatasync(fd()) != 0)
        writeFailed("sync", errno);
}

void detail::IndexChanges::readDirectoryState()
{
    if (m_stateRead)
        return;
    struct stat st{};
    if (::fstat(fd(), &st) != 0)
        ioFailure(path, "read");
    const auto size = std::uint64_t(st.st_size);
    if (m_mappingToCheck) {
        // Another program changed the file: one that shrank or outgrew the mapping is mapped
        // again.
        m_mappingToCheck = false;
        if (m_map && (size < m_mapSize || size > m_mapReach)) {
            unmapFile();
            mapFile(size);
        }
    }
    m_fileSize = size / cdx::kPageSize * cdx::kPageSize;
    m_partialPage = size != m_fileSize;
    m_sizeReserved = size;
    char bytes[4];
    readHeader(cdx::header::kFreeList, bytes, sizeof bytes);
    m_freeList = cdx::getLE(std::string_view(bytes, sizeof bytes), 0, 4);
    m_stateRead = true;
}

std::string_view detail::IndexChanges::readPage(std::uint32_t offset, std::string &buffer)
{
    readDirectoryState();
    if (offset % cdx::kPageSize != 0 || offset < cdx::kHeaderSize || std::uint64_t(offset) + cdx::kPageSize > m_fileSize)
        throw CorruptFile(path.string(), offset, "page pointer " + std::to_string(offset) + " outside the file");
    if (offset + cdx::kPageSize <= m_mapReach && offset + cdx::kPageSize <= m_sizeReserved)
        return std::string_view(m_map + offset, cdx::kPageSize);
    buffer.resize(cdx::kPageSize);
    if (::pread(fd(), buffer.data(), buffer.size(), offset) != ssize_t(buffer.size()))
        ioFailure(path, "read");
    return buffer;
}

cdx::Page *detail::IndexChanges::current(std::uint32_t offset, std::optional<std::size_t> keyLength)
{
    const auto it = m_pages.find(offset);
    if (it == m_pages.end())
        return nullptr;
    if (it->second.generation == m_generation)
        return &it->second.page;
    const auto read = m_readBytes.find(offset);
    std::string buffer;
    if (read == m_readBytes.end() || (keyLength && read->second.second != *keyLength)
        || read->second.first != readPage(offset, buffer)) {
        m_pages.erase(it);
        if (read != m_readBytes.end())
            m_readBytes.erase(read);
        return nullptr;
    }
    it->second.generation = m_generation;
    // The reset forgot the leaf's bytes for changes in place; they are these.
    if (it->second.page.leaf() && cdx::freeSpaceIsRight(read->second.first, read->second.second))
        m_encoded.emplace(offset, read->second.first);
    return &it->second.page;
}

cdx::Page &detail::IndexChanges::page(std::uint32_t offset, std::size_t keyLength)
{
    if (cdx::Page *known = current(offset, keyLength))
        return *known;
    std::string buffer;
    const auto relinked = m_encoded.find(offset); // a page whose link alone changed
    const std::string_view bytes =
        relinked != m_encoded.end() ? std::string_view(relinked->second) : readPage(offset, buffer);
    const auto it =
        m_pages.emplace(offset, Decoded{cdx::decodePage(bytes, offset, keyLength, path.string()), m_generation}).first;
    if (relinked == m_encoded.end())
        m_readBytes[offset] = {std::string(bytes), keyLength};
    // A leaf's bytes are kept, so that keys added to it are put into them in place, unless
    // another program wrote a free space that its keys do not leave.
    if (it->second.page.leaf()) {
        const bool inPlace = cdx::freeSpaceIsRight(bytes, keyLength);
        if (relinked == m_encoded.end() && inPlace)
            m_encoded.emplace(offset, bytes);
        else if (relinked != m_encoded.end() && !inPlace)
            m_encoded.erase(relinked); // encoded from the page when written
    }
    return it->second.page;
}

// A split's new page becomes the left neighbour of the page right of it. That page is not
// decoded and encoded again for it: unless it changes otherwise, only its link is rewritten.
void detail::IndexChanges::setLeftLink(std::uint32_t offset, std::uint32_t left, std::size_t keyLength)
{
    if (cdx::Page *known = current(offset, keyLength)) {
        known->left = left;
        touch(offset, keyLength);
        return;
    }
    auto relinked = m_encoded.find(offset);
    if (relinked == m_encoded.end()) {
        std::string buffer;
        relinked = m_encoded.emplace(offset, std::string(readPage(offset, buffer))).first;
    }
    cdx::putLE(relinked->second, cdx::page::kLeft, left, 4);
    m_dirty[offset] = keyLength;
}

void detail::IndexChanges::touch(std::uint32_t offset, std::size_t keyLength)
{
    m_dirty[offset] = keyLength;
    m_encoded.erase(offset);
}

void detail::IndexChanges::takeFirst(std::vector<std::uint32_t> pages)
{
    std::sort(pages.begin(), pages.end(), std::greater<>());
    m_unreached = std::move(pages);
}

std::vector<std::uint32_t> detail::IndexChanges::untaken()
{
    return std::exchange(m_unreached, {});
}

std::uint32_t detail::IndexChanges::allocate()
{
    readDirectoryState();
    m_directoryDirty = true;
    if (!m_unreached.empty()) { // on no list: nothing to unlink before it is written
        const std::uint32_t offset = m_unreached.back();
        m_unreached.pop_back();
        m_allocated.insert(offset);
        return offset;
    }
    // Pages this write released lead the list, but are handed out only by a later write: until
    // this one reaches the pages that name them, a tree on disk still does, and another engine
    // or the repair after a kill would find another tree's page there. The page behind them
    // heads the list on disk.
    std::uint32_t lastReleased = cdx::kNoPage;
    std::uint32_t offset = m_freeList;
    for (auto released = m_freed.find(offset); released != m_freed.end(); released = m_freed.find(offset)) {
        lastReleased = offset;
        offset = cdx::nextFreePage(released->second);
    }
    const auto linkReleasedTo = [&](std::uint32_t next) {
        if (lastReleased == cdx::kNoPage)
            m_freeList = next;
        else
            m_freed[lastReleased] = cdx::freePage(next);
    };
    if (offset != cdx::kNoPage && offset % cdx::kPageSize == 0 && offset >= cdx::kHeaderSize && offset < m_fileSize) {
        std::string buffer;
        const std::string_view bytes = readPage(offset, buffer);
        // A free page is zero after its link; anything else (a page in use, or one handed out
        // already: a list that loops) ends the list.
        if (!current(offset) && !m_allocated.contains(offset)
            && bytes.find_first_not_of('\0', 4) == std::string_view::npos) {
            const std::uint32_t next = cdx::nextFreePage(bytes);
            linkReleasedTo(next);
            m_freeListAfterTaking = next; // off the list on disk before it is written
            m_allocated.insert(offset);
            return offset;
        }
    }
    // A list on disk pointing outside the file or at a page in use is dropped: its pages stay
    // unused.
    if (offset != cdx::kNoPage) {
        m_freeListAfterTaking = cdx::kNoPage;
        linkReleasedTo(cdx::kNoPage);
    }
    const std::uint32_t atEnd = allocateAtEnd(1);
    m_allocated.insert(atEnd); // new to the tree as a free page is: written before what names it
    return atEnd;
}

// Pages taken from the free list leave it on disk before anything is written into them: a
// program killed in between leaves them unused, while a free page written over before the
// list moved past it would end the list there (its link gone) and cost every page behind it.
void detail::IndexChanges::unlinkTakenPages()
{
    if (!m_freeListAfterTaking)
        return;
    std::string head(4, '\0');
    cdx::putLE(head, 0, *m_freeListAfterTaking, 4);
    writeHeader(cdx::header::kFreeList, head.data(), head.size());
    directoryHeader.replace(cdx::header::kFreeList, head.size(), head);
    m_freeListAfterTaking.reset();
}

// Another engine keeps the pages it read for as long as bytes 4..11 of the directory (the free
// list and the change counter) stay as they were, and reads every other page from the file.
// The counter therefore moves before the first page of a write reaches the disk: a program
// killed in the middle leaves them moved, so that engine drops what it kept rather than walk
// from a page it knew into one the write freed or changed.
void detail::IndexChanges::announceCounter(std::uint32_t raised)
{
    std::string bytes(4, '\0');
    cdx::putBE32(bytes, 0, raised);
    writeHeader(cdx::header::kChangeCounter, bytes.data(), bytes.size());
    directoryHeader.replace(cdx::header::kChangeCounter, bytes.size(), bytes);
}

std::uint32_t detail::IndexChanges::counterOnDisk()
{
    char bytes[4];
    readHeader(cdx::header::kChangeCounter, bytes, sizeof bytes);
    return cdx::getBE32(std::string_view(bytes, sizeof bytes), 0);
}

std::uint32_t detail::IndexChanges::allocateAtEnd(std::size_t count)
{
    readDirectoryState();
    if (m_fileSize + count * cdx::kPageSize > 0xFFFF0000u)
        throw OperationalError(OperationalError::Kind::ValueDoesNotFit, "index file would exceed 4 GB");
    const auto offset = static_cast<std::uint32_t>(m_fileSize);
    m_fileSize += count * cdx::kPageSize;
    return offset;
}

std::uint32_t detail::IndexChanges::freeList()
{
    readDirectoryState();
    return m_freeList;
}

std::vector<std::pair<std::uint64_t, std::string>> detail::IndexChanges::freeAgain(std::string_view file,
                                                                                   std::vector<std::uint32_t> pages)
{
    readDirectoryState();
    if (pages.empty())
        return {};
    std::sort(pages.begin(), pages.end());
    const std::unordered_set<std::uint32_t> freed(pages.begin(), pages.end());
    std::uint32_t rest = m_freeList;
    const std::vector<std::uint32_t> chain = cdx::freeChain(file, rest);
    if (std::any_of(chain.begin(), chain.end(), [&](std::uint32_t page) { return freed.contains(page); }))
        rest = cdx::kNoPage;
    std::vector<std::pair<std::uint64_t, std::string>> bytes;
    for (std::size_t i = 0; i < pages.size(); ++i)
        bytes.emplace_back(pages[i], cdx::freePage(i + 1 < pages.size() ? pages[i + 1] : rest));
    m_freeList = pages.front();
    return bytes;
}

void detail::IndexChanges::release(std::uint32_t offset)
{
    readDirectoryState();
    m_pages.erase(offset);
    m_readBytes.erase(offset);
    m_dirty.erase(offset);
    m_encoded.erase(offset);
    m_freed[offset] = cdx::freePage(m_freeList);
    m_freeList = offset;
    m_directoryDirty = true;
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
        announceCounter(counter + 1);
        unlinkTakenPages();
        // Pages new to the tree first, from the free list or from the end of the file alike:
        // until the pages that name them are written, the tree on disk stays one that can be
        // walked (by another engine, and by a repair after a kill, which frees its pages).
        std::vector<std::pair<std::uint32_t, std::size_t>> order;
        for (const bool taken : {true, false})
            for (const auto &[offset, keyLength] : m_dirty)
                if (m_allocated.contains(offset) == taken)
                    order.emplace_back(offset, keyLength);
        for (const auto &[offset, keyLength] : order) {
            auto encoded = m_encoded.find(offset);
            if (encoded == m_encoded.end()) {
                std::optional<std::string> bytes = cdx::encodePage(m_pages.at(offset).page, keyLength);
                if (!bytes) // a split leaves no page too full
                    throw OperationalError(OperationalError::Kind::InvalidArgument,
                                           "index " + path.string() + ": page " + std::to_string(offset) + " overflows");
                encoded = m_encoded.emplace(offset, std::move(*bytes)).first;
            }
            writeAt(offset, encoded->second.data(), encoded->second.size());
            if (m_pages.contains(offset)) {
                auto &asWritten = m_readBytes[offset];
                asWritten.first.assign(encoded->second); // into the bytes it replaces: no allocation
                asWritten.second = keyLength;
            } else
                m_readBytes.erase(offset);
            if (g_pageWriteObserver)
                g_pageWriteObserver(++written, m_dirty.size());
        }
        for (const auto &[offset, bytes] : m_freed)
            writeAt(offset, bytes.data(), bytes.size());
        for (Tree *tree : trees) {
            if (tree->root != tree->rootOnDisk) {
                std::string root(4, '\0');
                cdx::putLE(root, 0, tree->root, 4);
                writeAt(tree->header + std::uint32_t(cdx::header::kRoot), root.data(), root.size());
            }
        }
    } catch (...) {
        // The pages on disk are half changed and the mark stays: the next program to take the
        // index lock (this one too, at its next change) rebuilds the index from the table.
        damaged = true;
        claimFailedWrite();
        unmapFile();
        if (m_sizeBeforeChange >= cdx::kHeaderSize)
            cutBack(m_fd, m_sizeBeforeChange);
        m_sizeReserved = 0;
        throw;
    }
    for (Tree *tree : trees)
        tree->rootOnDisk = tree->root;
    ++counter;
    for (Tree *tree : trees)
        tree->rootCounter = counter;
    // Free list, change counter and the cleared mark in one write: the directory header's
    // bytes from the free list to the mark, as last read or written.
    if (m_directoryDirty)
        cdx::putLE(directoryHeader, cdx::header::kFreeList, m_freeList, 4);
    cdx::putBE32(directoryHeader, cdx::header::kChangeCounter, counter);
    std::fill_n(directoryHeader.begin() + cdx::header::kUnwritten, sizeof cdx::header::kUnwrittenMark, '\0');
    const std::size_t end = cdx::header::kUnwritten + sizeof cdx::header::kUnwrittenMark;
    writeHeader(cdx::header::kFreeList, directoryHeader.data() + cdx::header::kFreeList, end - cdx::header::kFreeList);
    marked = false;
    m_failedWriteMarked = false;
    releaseMarkLock();
    m_dirty.clear();
    m_freed.clear();
    m_allocated.clear();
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
        m_sizeReserved = std::min(m_sizeReserved, frontEnd);
    } catch (...) {
        damaged = true;
        m_sizeReserved = 0;
        claimFailedWrite();
        throw;
    }
    marked = false;
    releaseMarkLock();
}

void detail::IndexChanges::writeKeepingLayout(const std::vector<std::pair<std::uint64_t, std::string>> &pieces,
                                              const std::vector<std::pair<std::uint64_t, std::string>> &freed,
                                              const std::string &directoryPage, bool durable)
{
    const int file = fd();
    const auto sync = [&] {
        if (durable && ::fsync(file) != 0)
            writeFailed("write", errno);
    };
    const std::size_t writes = 1 + pieces.size() + freed.size() + 1;
    std::size_t written = 0;
    const auto observe = [&] {
        if (g_pageWriteObserver)
            g_pageWriteObserver(++written, writes);
    };
    struct stat st{};
    if (::fstat(file, &st) != 0)
        ioFailure(path, "read");
    std::uint64_t reach = 0;
    for (const auto &[offset, bytes] : pieces)
        reach = std::max<std::uint64_t>(reach, offset + bytes.size());
    try {
        // The headers are written over where other programs read them: the mark and the new
        // counter reach the disk before them.
        announceCounter(cdx::getBE32(directoryPage, cdx::header::kChangeCounter));
        writeAt(cdx::header::kUnwritten, cdx::header::kUnwrittenMark, sizeof cdx::header::kUnwrittenMark);
        unlinkTakenPages();
        sync();
        observe();
        reserve(reach);
        for (const auto &[offset, bytes] : pieces) {
            writeAt(offset, bytes.data(), bytes.size());
            observe();
        }
        // The old trees' pages become free pages only once every header names its new root on
        // disk, and the directory's first page hands them out only once they are free pages on
        // disk (other engines follow the links without looking at the rest of a free page): a
        // power loss between the writes can leave them unused, never in two trees.
        sync();
        for (const auto &[offset, bytes] : freed) {
            writeAt(offset, bytes.data(), bytes.size());
            observe();
        }
        if (!freed.empty())
            sync();
        writeAt(0, directoryPage.data(), cdx::kPageSize);
        observe();
    } catch (...) {
        damaged = true;
        m_sizeReserved = 0;
        claimFailedWrite();
        cutBack(file, std::uint64_t(st.st_size));
        throw;
    }
    marked = false;
    releaseMarkLock();
}

detail::IndexChanges::PageReading::PageReading(IndexChanges &changes) : m_changes(changes)
{
    if (!changes.shared)
        return;
    if (!changes.m_lockHeld) {
        changes.lock(false);
        m_locked = true;
    }
    try {
        if (changes.changedOnDisk()) {
            if (changes.modified)
                throw OperationalError(OperationalError::Kind::InvalidArgument,
                                       "index " + changes.path.string()
                                           + " was written by another program while this one held unwritten changes");
            char state[8];
            changes.readHeader(cdx::header::kFreeList, state, sizeof state);
            changes.reset(cdx::getBE32(std::string_view(state, sizeof state), 4));
            changes.directoryHeader.replace(cdx::header::kFreeList, sizeof state, state, sizeof state);
            changes.pagesOnly = true;
        }
    } catch (...) {
        if (m_locked)
            changes.unlock();
        throw;
    }
}

detail::IndexChanges::PageReading::~PageReading()
{
    if (m_locked)
        m_changes.unlock();
}

} // namespace xbase
