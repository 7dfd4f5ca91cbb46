/*
 * Manages the process's file-descriptor budget. The soft limit is lifted to the hard one, and a
 * window may open only when enough descriptors can be opened now, which is probed with throwaway
 * eventfds.
 */
#include "platform/descriptors.h"

#include "platform/pathresolver.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace platform {

quint64 raiseDescriptorLimit()
{
    rlimit limit{};
    // Answers 0 when the limit cannot be read; if raising it fails, the old soft limit is
    // answered.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return quint64(limit.rlim_cur);
}

bool descriptorsFree(int count)
{
    std::vector<int> opened;
    opened.reserve(size_t(count));
    while (int(opened.size()) < count) {
        const int fd = ::eventfd(0, EFD_CLOEXEC);
        if (fd < 0)
            break;
        opened.push_back(fd);
    }
    // All probes are closed before answering, so the check leaves no descriptor open; a count of
    // zero gives true.
    const bool free = int(opened.size()) == count;
    for (const int fd : opened)
        ::close(fd);
    return free;
}

WindowRefused::WindowRefused(const QString &message) : std::runtime_error(message.toStdString()) {}

void requireWindowResources(const QString &window)
{
    if (!descriptorsFree(descriptorsForAWindow))
        throw WindowRefused(QStringLiteral("%1 lässt sich jetzt nicht anzeigen: %2").arg(window, tooManyOpenFilesText()));
}

} // namespace platform
