#pragma once

#include "xbase/errors.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <system_error>

namespace xbase {

enum class Access { ReadOnly, ReadWrite };
enum class Sharing { Shared, Exclusive };
enum class LockType { Read, Write };

// Whose a file beside a table is. The table's own files (table, memo, index) follow a symbolic
// link in their place, as a table on a share needs. The files kept beside a table only for this
// program's bookkeeping (the record image, the files a rebuild builds beside the table before
// they take its name, an upgrade's mark and backups, lock files) never do: whoever can write
// the folder could lead a write through such a link into any file. Where a link stands in
// their place they are refused (OperationalError, Unsupported, naming the file: linkRefusal),
// and nothing the link names is opened, made or replaced.
enum class FileRole { Table, Bookkeeping };

// The one way the table layer touches a file: reads and writes at offsets, size,
// truncation, byte-range locks. The locks are open-file-description locks: they belong to
// this handle (other handles of the same file, in this process or another, are kept out
// alike) and end with it. What the ranges mean is the callers' business (format.h).
class File
{
public:
    File() = default;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    ~File();

    // Throws OperationalError: NotFound, ReadOnly (no write permission), Io; Unsupported for a
    // bookkeeping file that is a symbolic link.
    static File open(const std::filesystem::path &path, Access access, Sharing sharing,
                     FileRole role = FileRole::Table);
    // Opens a bookkeeping file for reading and writing, creating it empty when it does not
    // exist; an existing one is never cut. A symbolic link in its place, dangling or not, is
    // refused (Unsupported).
    static File openOrCreate(const std::filesystem::path &path);
    // A new, empty file in the folder of `file` (for a table's file: of the file a symbolic
    // link `file` names; a bookkeeping file that is a link is refused), to be built whole and
    // then put in its place by replace(): a program killed meanwhile leaves `file` as it was.
    // Its name is `file`'s (the first 200 bytes of a longer one) with ".new-<process>-<n>"
    // behind it, so no other program's building collides with it and no open takes it for a
    // table or a companion file; it is made only where no file or link has that name yet (the
    // next number is tried). It holds the exclusive open lock until it is closed: while its
    // program lives, removeLeftoversBeside() leaves it alone.
    static File createBeside(const std::filesystem::path &file, FileRole role = FileRole::Table);

    bool isOpen() const { return m_fd >= 0; }
    const std::filesystem::path &path() const { return m_path; }
    Access access() const { return m_access; }
    Sharing sharing() const { return m_sharing; }

    // Reads up to `size` bytes; answers how many were read (fewer only at the end).
    std::size_t readAt(std::uint64_t offset, void *buffer, std::size_t size) const;
    // A write over bytes the file holds is one pwrite, which a kill ends only between two
    // pages of the system's cache and a power loss may keep of in part, page by page;
    // inside one page it is all there or not at all (withinOnePage).
    void writeAt(std::uint64_t offset, const void *data, std::size_t size);
    static bool withinOnePage(std::uint64_t offset, std::size_t size);
    // The system's page size: where a kill can end a write.
    static std::size_t pageSize();
    std::uint64_t size() const;
    void truncate(std::uint64_t size);
    // For a file that another one has replaced (replace()), called while this handle still
    // holds it: cuts it to nothing once no name reaches it any more (its path names another
    // file and it has no other name), so that a program that opened it by that name before
    // the rename and takes its open lock only now finds no header, which it refuses, rather
    // than writing where nobody reads. A file some name still reaches, one opened read-only
    // and a cut that fails are left as they are: the replacement stands either way.
    void emptyIfReplaced() noexcept;
    // Opens a table's file that another file is about to replace (replace(), or a rename of
    // a file built beside it), so that it can be emptied once it is replaced: for writing,
    // exclusively; one this program may not write is opened for reading, since no program
    // writing as this one could write into it either. The caller takes its open lock where
    // the file is the table itself.
    static File openToReplace(const std::filesystem::path &path);
    // Gives a file made by createBeside() the name `path` in one step (rename): a file of
    // that name is replaced, and its permission bits go over to this one; a symbolic link
    // `path` to a table's file stays a link, and the file it names is replaced; one in the
    // place of a bookkeeping file is refused. The handle's path is `path` afterwards.
    void replace(const std::filesystem::path &path, FileRole role = FileRole::Table);
    // Waits until what was written to the file is on disk (fdatasync).
    void syncData();
    void close();

    // Keeps the first `bytes` of a file open for writing mapped (at most a page, and only
    // bytes that are part of the file now), so that later reads and writes inside them (a
    // header's record count and date) cost no system call. The page cache is one, so other
    // handles see such a write at once, and a killed process loses none.
    void mapFirstPage(std::size_t bytes);
    // The same for the first `bytes`, however many pages they take (only bytes that are part
    // of the file now).
    void mapStart(std::size_t bytes);

    // On a file open exclusively for writing: writes that reach past the end go through a
    // shared mapping of room reserved behind it, which grows a megabyte at a time, so a run
    // of appends costs no system call per write. Like any write they are in the page cache
    // at once. size() and readAt() end where the writes end; bytes cut off by truncate()
    // become room again, and close() gives the room back. Until then other handles see the
    // room as zero bytes behind the end, and so does the next program when this one is
    // killed. Where the room cannot be had (a full disk, say), writes go on as plain writes.
    void mapAppends();

    // The open lock (flock on the whole file, as other xBase programs take it): shared or
    // exclusive; false at once when another handle's open lock conflicts. Kept until close.
    bool tryOpenLock(LockType type);
    // Answers false at once when another handle holds a conflicting lock. A write lock on
    // a handle opened read-only is an OperationalError (ReadOnly).
    bool tryLock(std::uint64_t offset, std::uint64_t length, LockType type);
    // Waits until the lock can be had.
    void waitLock(std::uint64_t offset, std::uint64_t length, LockType type = LockType::Write);
    void unlock(std::uint64_t offset, std::uint64_t length);
    // Whether another handle holds a lock in the range now, which a write lock would wait
    // for; takes nothing.
    bool lockedElsewhere(std::uint64_t offset, std::uint64_t length) const;
    struct HeldLock
    {
        std::uint64_t offset = 0;
        std::uint64_t length = 0; // 0: to the end of any file
        LockType type = LockType::Read;
        bool ofHandle = false; // an open-file-description lock, as this layer takes them
    };
    // One lock another handle holds in the range now that a write lock would wait for (the
    // first the system finds); takes nothing. None also where the probe fails (a file
    // system that locks no byte past 32-bit offsets, say).
    std::optional<HeldLock> lockHeldElsewhere(std::uint64_t offset, std::uint64_t length) const;

private:
    [[noreturn]] void fail(const char *operation) const;
    void writeBytes(std::uint64_t offset, const void *data, std::size_t size);
    void cut(std::uint64_t size);
    void unmapFirstPage();
    bool inRoom(std::uint64_t offset, std::size_t size) const;
    bool reserveRoom(std::uint64_t offset, std::size_t size);
    bool writeZeros(std::uint64_t from, std::uint64_t to);
    void unmapRoom();
    bool giveRoomBack();

    int m_fd = -1;
    char *m_firstPage = nullptr;   // the mapped start of the file (mapStart)
    std::size_t m_mappedBytes = 0; // of the start, all inside the file
    std::size_t m_mappedLength = 0; // of the mapping, in whole pages
    bool m_appendsMapped = false;
    char *m_room = nullptr;        // the mapped end of the file: the last page written and the room
    std::uint64_t m_roomStart = 0; // file offset of m_room, on a page boundary
    std::uint64_t m_roomEnd = 0;   // end of the mapping, which is the file's size on disk
    std::uint64_t m_written = 0;   // while room is reserved: the end of what was written
    std::filesystem::path m_path;
    Access m_access = Access::ReadOnly;
    Sharing m_sharing = Sharing::Shared;
};

// Bounds each single wait of this thread for a lock another handle holds to `wait` from the
// moment that wait begins, for as long as the thread runs (nothing: waits for as long as the
// lock is held, the default). Past it such a lock is refused instead of waited for, and the
// operation fails with OperationalError (Locked), taken back as any failed change is. Set once
// for a thread whose callers must never stand still for as long as another program likes (a
// window's), so that none of them has to remember it.
void setThreadLockWait(std::optional<std::chrono::milliseconds> wait);
std::optional<std::chrono::milliseconds> threadLockWait();

// Called after each write, cut and replace() through a File (tables and memo files, their
// headers included; not emptyIfReplaced(), which no name shows) and each removeFile() with
// the file's path; with setPageWriteObserver (cdx.h) it lets a test end a program at any
// write of a change. None by default.
void setFileWriteObserver(std::function<void(const std::filesystem::path &file)> observer);

// Removes a file this layer made or replaces; a symbolic link to a table's file (a table on a
// share) stays a link, and the file it names goes; of a bookkeeping file the name goes, and
// never what a link there names. False (and `ec` set) when it could not be removed.
bool removeFile(const std::filesystem::path &path, std::error_code &ec, FileRole role = FileRole::Table);

// Removes the files createBeside() made for `file` (`role` as there) whose program ended
// before it put them in place (their open lock is free): a building killed half way leaves
// nothing for good. A symbolic link among them is left alone.
void removeLeftoversBeside(const std::filesystem::path &file, FileRole role = FileRole::Table);

// The refusal of a bookkeeping file that is a symbolic link, in the words the planner reads.
OperationalError linkRefusal(const std::filesystem::path &file);

namespace detail {
// Byte-range locks on a descriptor (open-file-description locks). `type` is F_RDLCK,
// F_WRLCK or F_UNLCK; without `wait` a lock another handle holds answers false. Other
// failures set errno and answer false with `wait`; callers then report errno. A wait that
// runs into the thread's bound (setThreadLockWait) answers false with errno EAGAIN.
bool setRangeLock(int fd, short type, std::uint64_t offset, std::uint64_t length, bool wait);
// Whether another handle holds a lock in the range that a lock of type `probe` would wait
// for (also when the probe itself fails): any lock for a write lock, a write lock for a read lock.
bool rangeLockedElsewhere(int fd, std::uint64_t offset, std::uint64_t length, LockType probe = LockType::Write);
} // namespace detail

// Stored data and users assume Windows's case-insensitive file names. Each component of
// `path` that does not exist with its exact spelling is replaced by the one entry of its
// folder that equals it ignoring ASCII case (the first in name order when there are
// several). From the first component that matches nothing on, the path stays as given,
// so the result also names a file about to be created.
std::filesystem::path resolveCaseInsensitive(const std::filesystem::path &path);

// A table's companion file (memo, production index): the table's stem with `extension` (".FPT",
// ".CDX", given in capitals) in the case of the table's extension, so "bal.dbf" has "bal.fpt"
// and "bal.cdx", as other programs on a case-sensitive file system expect. An existing file
// of that name in another case is found (resolveCaseInsensitive).
std::filesystem::path companionPath(const std::filesystem::path &table, std::string_view extension);

} // namespace xbase
