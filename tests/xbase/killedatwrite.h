#pragma once

#include "xbase/cdx.h"
#include "xbase/file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace xbasetest {

// Runs `work` in another program that is killed right after its `killAt`-th write (each
// write, cut, rename or removal of a file, and each index page written).
inline void killedAtWrite(std::size_t killAt, const std::function<void()> &work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::size_t n = 0;
        const auto count = [&] {
            if (++n == killAt)
                std::raise(SIGKILL);
        };
        xbase::setFileWriteObserver([&](const std::filesystem::path &) { count(); });
        xbase::setPageWriteObserver([&](std::size_t, std::size_t) { count(); });
        try {
            work();
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the program did not get to write " << killAt;
}

// The writes `work` makes, counted as killedAtWrite() counts them.
inline std::size_t writesOf(const std::function<void()> &work)
{
    std::size_t writes = 0;
    xbase::setFileWriteObserver([&](const std::filesystem::path &) { ++writes; });
    xbase::setPageWriteObserver([&](std::size_t, std::size_t) { ++writes; });
    work();
    xbase::setFileWriteObserver({});
    xbase::setPageWriteObserver({});
    return writes;
}

} // namespace xbasetest
