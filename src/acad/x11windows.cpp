/*
 * Implements TopLevelWindows on Xlib, with one display connection opened at construction and
 * closed at destruction. findWindow reads the window manager's client list, falls back to the root
 * window's children, and compares each window's title exactly. showMaximized and setForeground
 * send EWMH client messages to the root window for the window manager to act on, then flush the
 * connection. When the display could not be opened, each public method returns at once and
 * findWindow gives 0.
 */
#include "acad/x11windows.h"

#include <QList>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace acad {

namespace {

Atom atom(Display *display, const char *name)
{
    // With only_if_exists set to False, the server creates the atom if it does not know it yet.
    return XInternAtom(display, name, False);
}

// The windows of a property holding a list of windows (e.g. _NET_CLIENT_LIST); empty when absent.
QList<Window> windowList(Display *display, Window owner, const char *property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    QList<Window> windows;
    // A missing property, a different type or a format other than 32 yields an empty list; data is
    // freed on every path where Xlib returned it.
    if (XGetWindowProperty(display, owner, atom(display, property), 0, 1L << 16, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success
        && data && format == 32) {
        // Xlib returns 32-bit items as an array of long, hence the unsigned long cast.
        const auto *ids = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            windows.append(Window(ids[i]));
    }
    if (data)
        XFree(data);
    return windows;
}

QList<Window> rootChildren(Display *display)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    QList<Window> windows;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children) {
        for (unsigned int i = 0; i < count; ++i)
            windows.append(children[i]);
        XFree(children);
    }
    return windows;
}

QString titleOf(Display *display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    QString title;
    if (XGetWindowProperty(display, window, atom(display, "_NET_WM_NAME"), 0, 1L << 16, False,
                           atom(display, "UTF8_STRING"), &type, &format, &count, &remaining, &data) == Success
        && data && format == 8) {
        // For format 8, count is the number of bytes, and the text is decoded by that length.
        title = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(count));
        XFree(data);
        return title;
    }
    if (data)
        XFree(data);
    char *name = nullptr;
    // The fallback reads WM_NAME as Latin-1. A window with neither property gets an empty title
    // and so never matches a non-empty search.
    if (XFetchName(display, window, &name) && name) {
        title = QString::fromLatin1(name);
        XFree(name);
    }
    return title;
}

void sendToRoot(Display *display, Window window, const char *message, const QList<long> &values)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, message);
    event.xclient.format = 32;
    // A client message holds at most five longs. Extra values are dropped, and missing ones stay
    // zero because the event was value-initialised.
    for (int i = 0; i < values.size() && i < 5; ++i)
        event.xclient.data.l[i] = values[i];
    // The request goes to the root window with the substructure masks, so the window manager
    // receives it.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

} // namespace

X11TopLevelWindows::X11TopLevelWindows(const QByteArray &displayName)
    : m_display(XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData()))
{
}

X11TopLevelWindows::~X11TopLevelWindows()
{
    if (m_display)
        XCloseDisplay(m_display);
}

TopLevelWindows::Handle X11TopLevelWindows::findWindow(const QString &title)
{
    if (!m_display)
        return 0;
    QList<Window> candidates = windowList(m_display, DefaultRootWindow(m_display), "_NET_CLIENT_LIST");
    if (candidates.isEmpty())
        candidates = rootChildren(m_display);
    // The first window in list order whose title equals the search text, case included, is
    // returned.
    for (const Window window : candidates)
        if (titleOf(m_display, window) == title)
            return Handle(window);
    return 0;
}

void X11TopLevelWindows::showMaximized(Handle window)
{
    if (!m_display || !window)
        return;
    XMapRaised(m_display, Window(window));
    constexpr long add = 1;
    constexpr long fromApplication = 1;
    sendToRoot(m_display, Window(window), "_NET_WM_STATE",
               {add, long(atom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT")),
                long(atom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ")), fromApplication});
    XFlush(m_display);
}

void X11TopLevelWindows::setForeground(Handle window)
{
    if (!m_display || !window)
        return;
    constexpr long fromApplication = 1;
    sendToRoot(m_display, Window(window), "_NET_ACTIVE_WINDOW", {fromApplication, long(CurrentTime), 0});
    XRaiseWindow(m_display, Window(window));
    XFlush(m_display);
}

} // namespace acad
