#pragma once

#include "acad/toplevelwindows.h"

#include <QByteArray>

struct _XDisplay;

namespace acad {

// The top-level windows of an X11 desktop (also the X11 windows of a Wayland session). A
// window is found by its title (_NET_WM_NAME, else WM_NAME) among the window manager's
// client list, or among the root window's children when no window manager keeps one.
// Showing and activating go through the window manager's EWMH messages. Without a display
// no window is found.
class X11TopLevelWindows : public TopLevelWindows
{
public:
    explicit X11TopLevelWindows(const QByteArray &displayName = {});   // empty: $DISPLAY
    ~X11TopLevelWindows() override;
    X11TopLevelWindows(const X11TopLevelWindows &) = delete;
    X11TopLevelWindows &operator=(const X11TopLevelWindows &) = delete;

    Handle findWindow(const QString &title) override;
    void showMaximized(Handle window) override;
    void setForeground(Handle window) override;

private:
    _XDisplay *m_display = nullptr;
};

} // namespace acad
