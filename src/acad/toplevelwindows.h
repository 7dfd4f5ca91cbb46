#pragma once

#include <QString>

namespace acad {

// The desktop's top-level windows of any program, as far as the program needs them: find one
// by its exact title, show it maximised, make it the foreground window.
class TopLevelWindows
{
public:
    using Handle = quint64;   // 0: no window

    virtual ~TopLevelWindows() = default;
    virtual Handle findWindow(const QString &title) = 0;
    virtual void showMaximized(Handle window) = 0;
    virtual void setForeground(Handle window) = 0;
};

} // namespace acad
