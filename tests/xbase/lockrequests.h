#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace xbasetest {

// Who a byte-range lock belongs to: a process (classic fcntl locks, as other engines take
// them) or an open file description (the table layer's).
enum class LockOwner { Process, Handle };

// Whether a program waits in a blocking request for a byte-range lock of `owner`'s kind that
// covers `offset` of `path`. No lock probe shows a waiting request; Linux lists them in
// /proc/locks, which this reads (false where it cannot be read). Reading it holds up every
// lock call on the machine, so only tests look there.
//
// A line of /proc/locks: "12: POSIX  ADVISORY  WRITE 4711 fe:00:1234 2147483646 2147483646"
// (OFDLCK for a lock of an open file description), a waiting request with "->" after the
// number; the file as major:minor:inode of its device (hexadecimal device numbers), the range
// from its first to its last byte or "EOF".
inline bool lockRequestWaiting(const std::filesystem::path &path, std::uint64_t offset, LockOwner owner)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            text.append(buffer, std::size_t(got));
        else if (errno != EINTR)
            break;
    }
    ::close(fd);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string number, arrow, kind, mode, type, pid, id, first, last;
        if (!(fields >> number >> arrow >> kind >> mode >> type >> pid >> id >> first >> last))
            continue;
        if (arrow != "->" || kind != (owner == LockOwner::Process ? "POSIX" : "OFDLCK") || id != file)
            continue;
        if (std::strtoull(first.c_str(), nullptr, 10) <= offset
            && (last == "EOF" || offset <= std::strtoull(last.c_str(), nullptr, 10)))
            return true;
    }
    return false;
}

} // namespace xbasetest
