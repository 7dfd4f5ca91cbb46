#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace testsupport {

// While it lives, the process has no file descriptor left: its limit (RLIMIT_NOFILE) is lowered
// to just above the highest descriptor open now, and every free number below it is taken, so that
// the next open, socket or directory listing fails with EMFILE. What is open already stays usable.
// `leftFree` descriptors are given back at once: a step that needs more fails part of the way.
// The limit leaves room for them above the highest open one, since how many free numbers lie
// below it depends on what the process happened to open and close before.
class DescriptorsUsedUp
{
public:
    explicit DescriptorsUsedUp(int leftFree = 0)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(highestOpen() + 1 + leftFree);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(fd);
        if (errno != EMFILE || int(m_taken.size()) < leftFree)
            std::abort();   // the limit would not be what the test relies on
        for (; leftFree > 0; --leftFree) {
            ::close(m_taken.back());
            m_taken.pop_back();
        }
    }
    ~DescriptorsUsedUp()
    {
        for (const int fd : m_taken)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    DescriptorsUsedUp(const DescriptorsUsedUp &) = delete;
    DescriptorsUsedUp &operator=(const DescriptorsUsedUp &) = delete;

private:
    static int highestOpen()
    {
        int highest = 2;
        DIR *fds = ::opendir("/proc/self/fd");
        if (!fds)
            std::abort();
        while (const dirent *entry = ::readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            if (fd != ::dirfd(fds) && fd > highest)
                highest = fd;
        }
        ::closedir(fds);
        return highest;
    }

    rlimit m_saved{};
    std::vector<int> m_taken;
};

} // namespace testsupport
