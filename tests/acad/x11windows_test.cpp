// The X11 window service against an Xvfb server of the test's own (no window manager).

#include "acad/x11windows.h"

#include <QProcess>

#include <gtest/gtest.h>

// After everything else: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Fixture: each test starts its own Xvfb and opens an Xlib connection to it. With no window
// manager running, a window becomes viewable as soon as it is mapped.
class X11Desktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // -displayfd 1 makes Xvfb choose a free display number and write it to its standard
        // output, where QProcess reads it; -nolisten tcp keeps the server local.
        m_server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        ASSERT_TRUE(m_server.waitForReadyRead(10000)) << "Xvfb did not start";
        // Only the bare number arrives, for example "1\n", so trimming and prefixing ":" gives
        // ":1". The same name goes to XOpenDisplay here and to the service under test.
        m_name = ":" + m_server.readLine().trimmed();
        m_display = XOpenDisplay(m_name.constData());
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override
    {
        // An ASSERT in SetUp can stop before the display opens, so only a non-null connection is
        // closed.
        if (m_display)
            XCloseDisplay(m_display);
        m_server.terminate();
        m_server.waitForFinished();
    }

    Window createWindow()
    {
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0, 0, 0);
        // Flushes the creation so that the service, on its own connection, can see the window.
        XSync(m_display, False);
        return window;
    }

    bool isViewable(Window window)
    {
        // Round-trips first so the map state read next is the server's current one.
        XSync(m_display, False);
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, window, &attributes);
        return attributes.map_state == IsViewable;
    }

    QProcess m_server;
    QByteArray m_name;
    Display *m_display = nullptr;
};

} // namespace

TEST_F(X11Desktop, FindsATopLevelWindowByItsExactTitleAndShowsIt)
{
    // One title holds non-ASCII letters in _NET_WM_NAME as UTF-8, and the other is plain WM_NAME
    // via XStoreName, so both title properties are looked up.
    const QByteArray utf8Title = QString("AutoCAD Map 2000i - [Grünfläche.dwg]").toUtf8();
    const Window map = createWindow();
    XChangeProperty(m_display, map, XInternAtom(m_display, "_NET_WM_NAME", False),
                    XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(utf8Title.constData()), int(utf8Title.size()));
    const Window r14 = createWindow();
    XStoreName(m_display, r14, "AutoCAD R14 - [Drawing1.dwg]");
    XSync(m_display, False);

    acad::X11TopLevelWindows windows(m_name);
    EXPECT_EQ(windows.findWindow("AutoCAD Map 2000i - [Grünfläche.dwg]"), map);
    EXPECT_EQ(windows.findWindow("AutoCAD R14 - [Drawing1.dwg]"), r14);
    // A mere prefix of a title matches nothing; 0 stands for no window.
    EXPECT_EQ(windows.findWindow("AutoCAD R14 - [Drawing1"), 0u);

    // New windows start unmapped, so becoming viewable shows the effect of showMaximized.
    EXPECT_FALSE(isViewable(map));
    windows.showMaximized(map);
    windows.setForeground(map);
    EXPECT_TRUE(isViewable(map));
}

TEST(X11TopLevelWindows, WithoutADisplayNoWindowIsFound)
{
    // The display cannot be opened, so every lookup yields 0.
    acad::X11TopLevelWindows windows(":nosuchdisplay");
    EXPECT_EQ(windows.findWindow("AutoCAD"), 0u);
    windows.showMaximized(1);   // does nothing, and does not crash
}
