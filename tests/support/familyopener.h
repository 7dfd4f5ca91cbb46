#pragma once

// Another program of the xBase family opening a table as the family does, in a process of its
// own: plain POSIX, for the table layer's tests and those above it alike.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace testsupport {
// A program of the family that opens `table` (and its memo file, where one stands) by name at
// once, and only when told (go()) takes its shared open lock as the family does (flock, once,
// without waiting), reads the header and appends `appends` records with CODE "FAMILIE", each
// under the append lock (a classic lock at 0x7FFFFFFE): the record and the end mark, then the
// count. go() answers a 'D' for each append done, or why it stopped: 'L' the open lock was
// refused, 'H' no table header; then an 'M' when the memo file it opened is no longer at any
// name and still has its header, something to write into that nobody reads.
class FamilyOpener
{
public:
    FamilyOpener(const std::filesystem::path &table, int appends = 5)
    {
        int ready[2];
        if (::pipe(m_go) != 0 || ::pipe(m_result) != 0 || ::pipe(ready) != 0)
            throw std::runtime_error("pipe");
        m_child = ::fork();
        if (m_child == 0) {
            ::close(m_go[1]);
            ::close(m_result[0]);
            ::close(ready[0]);
            const int fd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
            std::filesystem::path memo = table;
            const int memoFd = ::open(memo.replace_extension(".FPT").c_str(), O_RDWR | O_CLOEXEC);
            char byte = fd >= 0 ? 'o' : 'E';
            if (::write(ready[1], &byte, 1) != 1 || ::read(m_go[0], &byte, 1) != 1)
                ::_exit(2);
            const std::string out = appendAfterItsOpen(fd, appends) + oldMemoWritable(memoFd);
            ::_exit(::write(m_result[1], out.data(), out.size()) == ssize_t(out.size()) ? 0 : 1);
        }
        ::close(m_go[0]);
        ::close(m_result[1]);
        ::close(ready[1]);
        char opened = 'E';
        const ssize_t got = ::read(ready[0], &opened, 1);
        ::close(ready[0]);
        if (got != 1 || opened != 'o')
            throw std::runtime_error("the other program could not open the table");
    }
    FamilyOpener(const FamilyOpener &) = delete;
    FamilyOpener &operator=(const FamilyOpener &) = delete;
    ~FamilyOpener()
    {
        if (m_child > 0)
            go();
    }

    std::string go()
    {
        [[maybe_unused]] const ssize_t sent = ::write(m_go[1], "g", 1);
        ::close(m_go[1]);
        std::string out;
        char buffer[256];
        for (ssize_t n; (n = ::read(m_result[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, std::size_t(n));
        ::close(m_result[0]);
        int status = 0;
        ::waitpid(std::exchange(m_child, -1), &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program failed";
        return out;
    }

private:
    static constexpr std::uint64_t kAppendLock = 0x7FFFFFFE;

    static std::string appendAfterItsOpen(int fd, int appends)
    {
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
            return "L";
        unsigned char header[32];
        if (::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header))
            return "H";
        std::string done;
        for (int n = 0; n < appends; ++n) {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = off_t(kAppendLock);
            lock.l_len = 1;
            if (::fcntl(fd, F_SETLKW, &lock) != 0 || ::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header))
                ::_exit(3);
            std::uint32_t count = 0;
            std::memcpy(&count, header + 4, 4);
            const std::size_t headerLength = header[8] | header[9] << 8;
            const std::size_t recordLength = header[10] | header[11] << 8;
            std::string record(recordLength, ' ');
            record.replace(1, 7, "FAMILIE");
            record.push_back('\x1A');
            ++count;
            if (::pwrite(fd, record.data(), record.size(), off_t(headerLength + (count - 1) * recordLength))
                    != ssize_t(record.size())
                || ::pwrite(fd, &count, 4, 4) != 4)
                ::_exit(4);
            lock.l_type = F_UNLCK;
            ::fcntl(fd, F_SETLK, &lock);
            done += 'D';
        }
        return done;
    }

    static std::string oldMemoWritable(int memoFd)
    {
        struct stat memo {};
        return memoFd >= 0 && ::fstat(memoFd, &memo) == 0 && memo.st_nlink == 0 && memo.st_size >= 512 ? "M" : "";
    }

    int m_go[2] = {-1, -1};
    int m_result[2] = {-1, -1};
    pid_t m_child = -1;
};

} // namespace testsupport
