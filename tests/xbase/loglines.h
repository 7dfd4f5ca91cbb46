#pragma once

#include "xbase/log.h"

#include <string>
#include <vector>

namespace xbasetest {

// The lines the table layer logs while it lives.
struct LogLines
{
    std::vector<std::string> lines;
    LogLines()
    {
        xbase::setLogSink([this](const std::string &line) { lines.push_back(line); });
    }
    ~LogLines() { xbase::setLogSink(nullptr); }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;
};

} // namespace xbasetest
