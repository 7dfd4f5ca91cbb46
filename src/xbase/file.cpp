#include "xbase/file.h"

#include "xbase/errors.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace xbase {
namespace {

std::function<void(const std::filesystem::path &)> g_writeObserver;

OperationalError::Kind kindOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return OperationalError::Kind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return OperationalError::Kind::ReadOnly;
    case EAGAIN:   // a lock another handle holds, no longer waited for
        return OperationalError::Kind::Locked;
    case EMFILE:
    case ENFILE:
        return OperationalError::Kind::TooManyFiles;
    default:
        return OperationalError::Kind::Io;
    }
}

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool isLink(const std::filesystem::path &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Whether the path still names the file `fd` has open: false once it was replaced (a rename
// over it) or removed.
bool stillAtPath(int fd, const std::filesystem::path &path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

} // namespace

std::size_t File::pageSize()
{
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

OperationalError linkRefusal(const std::filesystem::path &file)
{
    return OperationalError(OperationalError::Kind::Unsupported,
                            "Die Datei " + file.string()
                                + " ist eine symbolische Verknüpfung; eine Hilfsdatei der Tabelle wird nie über eine "
                                  "Verknüpfung geöffnet, angelegt oder ersetzt");
}

File::File(File &&other) noexcept { *this = std::move(other); }

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        giveRoomBack();
        unmapFirstPage();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_firstPage = std::exchange(other.m_firstPage, nullptr);
        m_mappedBytes = std::exchange(other.m_mappedBytes, 0);
        m_mappedLength = std::exchange(other.m_mappedLength, 0);
        m_appendsMapped = std::exchange(other.m_appendsMapped, false);
        m_room = std::exchange(other.m_room, nullptr);
        m_roomStart = std::exchange(other.m_roomStart, 0);
        m_roomEnd = std::exchange(other.m_roomEnd, 0);
        m_written = std::exchange(other.m_written, 0);
        m_path = std::move(other.m_path);
        m_access = other.m_access;
        m_sharing = other.m_sharing;
    }
    return *this;
}

File::~File()
{
    giveRoomBack();
    unmapFirstPage();
    if (m_fd >= 0)
        ::close(m_fd);
}

void File::mapFirstPage(std::size_t bytes) { mapStart(std::min(bytes, pageSize())); }

void File::mapStart(std::size_t bytes)
{
    if (m_firstPage || m_access == Access::ReadOnly)
        return;
    bytes = static_cast<std::size_t>(std::min<std::uint64_t>(size(), bytes));
    if (bytes == 0)
        return;
    const std::size_t length = (bytes + pageSize() - 1) / pageSize() * pageSize();
    void *map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (map == MAP_FAILED)
        return; // reads and writes simply keep going through pread and pwrite
    m_firstPage = static_cast<char *>(map);
    m_mappedBytes = bytes;
    m_mappedLength = length;
}

void File::unmapFirstPage()
{
    if (m_firstPage)
        ::munmap(m_firstPage, m_mappedLength);
    m_firstPage = nullptr;
    m_mappedBytes = 0;
    m_mappedLength = 0;
}

void File::mapAppends()
{
    if (m_appendsMapped || m_access == Access::ReadOnly || m_sharing == Sharing::Shared)
        return;
    m_written = size();
    m_appendsMapped = true;
}

bool File::inRoom(std::uint64_t offset, std::size_t size) const
{
    return m_room && offset >= m_roomStart && offset + size <= m_roomEnd;
}

// Maps the file from the page of `offset` to a megabyte past the write's end, after
// writing zeros up to there: so the room's blocks are reserved by plain writes, and a full
// disk is an error here, never a signal at a later store into the mapping. False when the
// write stays inside the file or the room cannot be had; writes are plain writes from then
// on.
bool File::reserveRoom(std::uint64_t offset, std::size_t size)
{
    constexpr std::uint64_t kRoom = 1024 * 1024;
    if (!m_appendsMapped || offset + size <= m_written)
        return false;
    unmapRoom();
    const std::uint64_t page = pageSize();
    const std::uint64_t start = offset / page * page;
    const std::uint64_t end = (offset + size + kRoom + page - 1) / page * page;
    void *map = MAP_FAILED;
    if (writeZeros(std::max(m_written, m_roomEnd), end)) {
        m_roomEnd = end;
        map = ::mmap(nullptr, end - start, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, static_cast<off_t>(start));
    }
    if (map == MAP_FAILED) {
        m_appendsMapped = false;
        if (!giveRoomBack())
            fail("truncate");
        return false;
    }
    m_room = static_cast<char *>(map);
    m_roomStart = start;
    return true;
}

bool File::writeZeros(std::uint64_t from, std::uint64_t to)
{
    static const std::vector<char> zeros(256 * 1024, '\0');
    while (from < to) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), to - from));
        const ssize_t done = ::pwrite(m_fd, zeros.data(), n, static_cast<off_t>(from));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            m_roomEnd = std::max(m_roomEnd, from + 1); // whatever was written is cut off again
            return false;
        }
        from += static_cast<std::uint64_t>(done);
    }
    return true;
}

void File::unmapRoom()
{
    if (m_room)
        ::munmap(m_room, m_roomEnd - m_roomStart);
    m_room = nullptr;
}

// Cuts the file back to what was written; false when that fails (errno tells why).
bool File::giveRoomBack()
{
    unmapRoom();
    if (m_roomEnd == 0)
        return true;
    m_roomEnd = 0;
    return ::ftruncate(m_fd, static_cast<off_t>(m_written)) == 0;
}

File File::open(const std::filesystem::path &path, Access access, Sharing sharing, FileRole role)
{
    File file;
    file.m_path = path;
    file.m_access = access;
    file.m_sharing = sharing;
    file.m_fd = ::open(path.c_str(), (access == Access::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC
                                         | (role == FileRole::Bookkeeping ? O_NOFOLLOW : 0));
    if (file.m_fd < 0 && errno == ELOOP && role == FileRole::Bookkeeping)
        throw linkRefusal(path);
    if (file.m_fd < 0)
        file.fail("open");
    struct stat info {};
    if (::fstat(file.m_fd, &info) == 0 && !S_ISREG(info.st_mode))
        throw OperationalError(OperationalError::Kind::InvalidArgument, path.string() + " is not a file");
    return file;
}

File File::openOrCreate(const std::filesystem::path &path)
{
    File file;
    file.m_path = path;
    file.m_access = Access::ReadWrite;
    file.m_sharing = Sharing::Shared;
    file.m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (file.m_fd < 0 && errno == ELOOP)
        throw linkRefusal(path);
    if (file.m_fd < 0)
        file.fail("open");
    return file;
}

namespace {

constexpr std::string_view kBesideMark = ".new-";

// The file `path` names: itself, or what a symbolic link there points to (followed through
// further links), also where that file does not exist yet.
std::filesystem::path fileNamedBy(std::filesystem::path path)
{
    std::error_code ec;
    for (int links = 0; links < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)); ++links) {
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec)
            break;
        path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
    }
    return path;
}

// What the names of files built beside `target` begin with: its name, cut (between
// characters) so that the whole name stays within the 255 bytes a file name may have.
std::string besidePrefix(const std::filesystem::path &target)
{
    constexpr std::size_t kMostOfTheName = 200;
    std::string name = target.filename().string();
    if (name.size() > kMostOfTheName) {
        std::size_t cut = kMostOfTheName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) // inside a UTF-8 character
            --cut;
        name.resize(cut);
    }
    return name + std::string(kBesideMark);
}

void notifyWrite(const std::filesystem::path &path)
{
    if (g_writeObserver) [[unlikely]]
        g_writeObserver(path);
}

} // namespace

File File::createBeside(const std::filesystem::path &file, FileRole role)
{
    static std::atomic<std::uint32_t> counter{0};
    if (role == FileRole::Bookkeeping && isLink(file))
        throw linkRefusal(file);
    const std::filesystem::path target = role == FileRole::Table ? fileNamedBy(file) : file;
    for (;;) {
        File made;
        made.m_path = target.parent_path()
            / (besidePrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        made.m_access = Access::ReadWrite;
        made.m_sharing = Sharing::Exclusive;
        made.m_fd = ::open(made.m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made.m_fd < 0) {
            if (errno == EEXIST) // a leftover of an earlier process with this number
                continue;
            made.fail("create");
        }
        // Another program removing leftovers may take the file between its making and its
        // lock: then it is gone, and another name is tried.
        if (made.tryOpenLock(LockType::Write))
            return made;
    }
}

void File::replace(const std::filesystem::path &path, FileRole role)
{
    // A link made after this look is itself replaced by the rename, which never follows one.
    if (role == FileRole::Bookkeeping && isLink(path))
        throw linkRefusal(path);
    const std::filesystem::path target = role == FileRole::Table ? fileNamedBy(path) : path;
    struct stat replaced {};
    if (::stat(target.c_str(), &replaced) == 0)
        ::fchmod(m_fd, replaced.st_mode & 07777); // as good as it gets: the bits are no data
    if (::rename(m_path.c_str(), target.c_str()) != 0)
        fail("rename");
    m_path = path;
    notifyWrite(m_path);
}

bool removeFile(const std::filesystem::path &path, std::error_code &ec, FileRole role)
{
    const bool removed = std::filesystem::remove(role == FileRole::Table ? fileNamedBy(path) : path, ec);
    if (removed)
        notifyWrite(path);
    return removed;
}

void removeLeftoversBeside(const std::filesystem::path &file, FileRole role)
{
    const std::filesystem::path target = role == FileRole::Table ? fileNamedBy(file) : file;
    const std::string prefix = besidePrefix(target);
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Taken without waiting: a program still building it holds the lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillAtPath(fd, entry.path()))
            ::unlink(entry.path().c_str());
        ::close(fd);
    }
}

std::size_t File::readAt(std::uint64_t offset, void *buffer, std::size_t size) const
{
    if (offset + size <= m_mappedBytes) {
        std::memcpy(buffer, m_firstPage + offset, size);
        return size;
    }
    if (m_appendsMapped) // the reserved room is not part of the file
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_written - std::min(offset, m_written)));
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, static_cast<char *>(buffer) + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("read");
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void setFileWriteObserver(std::function<void(const std::filesystem::path &file)> observer)
{
    g_writeObserver = std::move(observer);
}

void File::writeAt(std::uint64_t offset, const void *data, std::size_t size)
{
    if (m_access == Access::ReadOnly)
        throw OperationalError(OperationalError::Kind::ReadOnly, m_path.string() + " is open read-only");
    writeBytes(offset, data, size);
    notifyWrite(m_path);
}

void File::writeBytes(std::uint64_t offset, const void *data, std::size_t size)
{
    if (offset + size <= m_mappedBytes) {
        std::memcpy(m_firstPage + offset, data, size);
        return;
    }
    // Only writes past the end go into the mapped room: a kill can end a store into a mapping
    // after any byte, a pwrite only between pages.
    if (offset + size > m_written && (inRoom(offset, size) || reserveRoom(offset, size))) {
        std::memcpy(m_room + (offset - m_roomStart), data, size);
        m_written = std::max(m_written, offset + size);
        return;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, static_cast<const char *>(data) + done, size - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (m_appendsMapped)
        m_written = std::max(m_written, offset + size);
}

bool File::withinOnePage(std::uint64_t offset, std::size_t size)
{
    return size == 0 || offset / pageSize() == (offset + size - 1) / pageSize();
}

std::uint64_t File::size() const
{
    if (m_appendsMapped)
        return m_written;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        fail("stat");
    return static_cast<std::uint64_t>(info.st_size);
}

void File::truncate(std::uint64_t size)
{
    if (m_access == Access::ReadOnly)
        throw OperationalError(OperationalError::Kind::ReadOnly, m_path.string() + " is open read-only");
    cut(size);
    notifyWrite(m_path);
}

void File::cut(std::uint64_t size)
{
    if (size < m_mappedBytes)
        unmapFirstPage(); // its last bytes would lie past the end
    if (m_room && size >= m_roomStart && size <= m_written) {
        // Cut inside the room: the bytes cut off become room again, as if never written.
        std::memset(m_room + (size - m_roomStart), 0, m_written - size);
        m_written = size;
        return;
    }
    unmapRoom();
    m_roomEnd = 0;
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
        fail("truncate");
    m_written = size;
}

void File::emptyIfReplaced() noexcept
{
    struct stat opened {};
    struct stat named {};
    if (m_access == Access::ReadOnly || ::fstat(m_fd, &opened) != 0 || opened.st_nlink != 0
        || ::stat(m_path.c_str(), &named) != 0 || (named.st_dev == opened.st_dev && named.st_ino == opened.st_ino))
        return;
    unmapFirstPage();
    unmapRoom();
    m_roomEnd = 0;
    if (::ftruncate(m_fd, 0) == 0)
        m_written = 0;
}

File File::openToReplace(const std::filesystem::path &path)
{
    try {
        return File::open(path, Access::ReadWrite, Sharing::Exclusive);
    } catch (const OperationalError &e) {
        if (e.kind() != OperationalError::Kind::ReadOnly)
            throw;
    }
    return File::open(path, Access::ReadOnly, Sharing::Exclusive);
}

void File::syncData()
{
    if (m_fd >= 0 && ::fdatasync(m_fd) != 0)
        fail("sync");
}

void File::close()
{
    if (!giveRoomBack())
        fail("truncate");
    unmapFirstPage();
    if (m_fd >= 0) {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0 && errno != EINTR)
            fail("close");
    }
}

namespace {

thread_local std::optional<std::chrono::milliseconds> t_threadLockWait;

// A bounded wait asks again and again, a little longer apart each time: the kernel has no
// wait with a time limit for these locks.
bool waitForRangeLockUntil(int fd, struct flock &lock, std::chrono::steady_clock::time_point until)
{
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EACCES)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            errno = EAGAIN;
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

} // namespace

void setThreadLockWait(std::optional<std::chrono::milliseconds> wait) { t_threadLockWait = wait; }

std::optional<std::chrono::milliseconds> threadLockWait() { return t_threadLockWait; }

bool detail::setRangeLock(int fd, short type, std::uint64_t offset, std::uint64_t length, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    if (wait && type != F_UNLCK && t_threadLockWait)
        return waitForRangeLockUntil(fd, lock, std::chrono::steady_clock::now() + *t_threadLockWait);
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EINTR)
            continue;
        return false;
    }
}

bool detail::rangeLockedElsewhere(int fd, std::uint64_t offset, std::uint64_t length, LockType probe)
{
    struct flock lock {};
    lock.l_type = probe == LockType::Write ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    // A probe that fails answers "held": callers then take the lock and see for themselves.
    return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

bool File::tryOpenLock(LockType type)
{
    for (;;) {
        if (::flock(m_fd, (type == LockType::Write ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            // A program that rebuilds a table holds the old file until the new one has taken
            // its name. A handle that got the old file before that, and its lock only after,
            // would work on a file nobody reads any more: that counts as a conflict.
            if (stillAtPath(m_fd, m_path))
                return true;
            ::flock(m_fd, LOCK_UN);
            return false;
        }
        if (errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            fail("lock");
    }
}

bool File::tryLock(std::uint64_t offset, std::uint64_t length, LockType type)
{
    if (type == LockType::Write && m_access == Access::ReadOnly)
        throw OperationalError(OperationalError::Kind::ReadOnly, m_path.string() + " is open read-only");
    if (detail::setRangeLock(m_fd, type == LockType::Write ? F_WRLCK : F_RDLCK, offset, length, false))
        return true;
    if (errno == EAGAIN || errno == EACCES)
        return false;
    fail("lock");
}

void File::waitLock(std::uint64_t offset, std::uint64_t length, LockType type)
{
    if (type == LockType::Write && m_access == Access::ReadOnly)
        throw OperationalError(OperationalError::Kind::ReadOnly, m_path.string() + " is open read-only");
    if (!detail::setRangeLock(m_fd, type == LockType::Write ? F_WRLCK : F_RDLCK, offset, length, true))
        fail("lock");
}

void File::unlock(std::uint64_t offset, std::uint64_t length)
{
    if (!detail::setRangeLock(m_fd, F_UNLCK, offset, length, false))
        fail("unlock");
}

bool File::lockedElsewhere(std::uint64_t offset, std::uint64_t length) const
{
    return detail::rangeLockedElsewhere(m_fd, offset, length);
}

std::optional<File::HeldLock> File::lockHeldElsewhere(std::uint64_t offset, std::uint64_t length) const
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    if (::fcntl(m_fd, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK)
        return std::nullopt;
    // The system answers -1 for the process of an open-file-description lock.
    return HeldLock{std::uint64_t(lock.l_start), std::uint64_t(lock.l_len),
                    lock.l_type == F_RDLCK ? LockType::Read : LockType::Write, lock.l_pid == -1};
}

void File::fail(const char *operation) const
{
    const int error = errno;
    throw OperationalError(kindOf(error), std::string("cannot ") + operation + " " + m_path.string() +
                                              ": " + std::strerror(error), error);
}

std::filesystem::path resolveCaseInsensitive(const std::filesystem::path &path)
{
    namespace fs = std::filesystem;
    fs::path result = path.root_path();
    bool resolving = true;
    for (const fs::path &component : path.relative_path()) {
        const std::string name = component.string();
        if (!resolving || name == "." || name == ".." || name.empty()) {
            result /= component;
            continue;
        }
        const fs::path exact = result / component;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(exact, ec))) {
            result = exact;
            continue;
        }
        std::vector<std::string> matches;
        for (fs::directory_iterator it(result.empty() ? fs::path(".") : result, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string candidate = it->path().filename().string();
            if (equalsIgnoringCase(candidate, name))
                matches.push_back(candidate);
        }
        if (matches.empty()) {
            resolving = false;
            result /= component;
        } else {
            result /= *std::min_element(matches.begin(), matches.end());
        }
    }
    return result;
}

std::filesystem::path companionPath(const std::filesystem::path &table, std::string_view extension)
{
    const std::string tableExtension = table.extension().string();
    const bool lower = !tableExtension.empty() && std::islower(static_cast<unsigned char>(tableExtension.back()));
    std::string ext(extension);
    if (lower)
        for (char &c : ext)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    std::filesystem::path companion = table;
    companion.replace_extension(ext);
    return resolveCaseInsensitive(companion);
}

} // namespace xbase
