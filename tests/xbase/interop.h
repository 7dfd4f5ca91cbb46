#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace xbasetest {

// Runs interop.py, the foreign side of the interoperability tests, with `arguments` and
// answers what it printed (its errors included); a failed run fails the test.
inline std::string interop(const std::string &arguments)
{
    const std::string command = std::string("/usr/bin/python3 ") + BMV_INTEROP_SCRIPT + " " + arguments + " 2>&1";
    std::string out;
    std::FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << out;
    return out;
}

} // namespace xbasetest
