#pragma once

#include <functional>
#include <string>

// What the table layer has to tell the program's log: repairs of damaged index files, index
// files found in another key order. The layer has no log of its own; the program connects
// one line sink at start-up. Lines are UTF-8; file names are given as the system spells them.
namespace xbase {

using LogSink = std::function<void(const std::string &line)>;

// Replaces the sink; an empty one drops the lines (the default).
void setLogSink(LogSink sink);
void logLine(const std::string &line);

} // namespace xbase
