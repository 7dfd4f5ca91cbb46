/*
 * Keeps one process-wide sink behind a mutex; logLine copies it under the lock and calls it
 * outside, so a slow sink never holds up setLogSink.
 */
#include "xbase/log.h"

#include <mutex>

namespace xbase {

namespace {

std::mutex g_mutex;
LogSink g_sink;

} // namespace

void setLogSink(LogSink sink)
{
    const std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void logLine(const std::string &line)
{
    LogSink sink;
    {
        const std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink)
        sink(line);
}

} // namespace xbase
