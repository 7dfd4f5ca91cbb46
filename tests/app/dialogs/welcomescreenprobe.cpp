// Run on an X server (the test starts it under Xvfb): plays a start-up quicker than the film
// player — the welcome window shown, its film's first picture waited for as the start-up
// does, the window closed — while a second connection to the X server looks at the film's
// place on the screen every 50 ms, as a screenshot program would. Prints how many looks saw
// the film's picture there; exit 0 when at least three did, 1 when fewer, 2 when it could not
// look.

#include "app/dialogs/wdtawelcome.h"
#include "platform/ui/filmcontrol.h"

#include <QApplication>
#include <QRect>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// 1 when most pixels of the rectangle of the screen are not black, 0 when they are, -1 when
// the screen cannot be read.
int showsAPicture(Display *display, const QRect &area)
{
    XImage *image = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(), unsigned(area.width()),
                              unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int bright = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff) > 3 * 16)
                ++bright;
        }
    XDestroyImage(image);
    return bright > area.width() * area.height() / 4 ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    auto welcome = std::make_unique<app::dialogs::WDTAWELCOME>(nullptr, QString::fromLocal8Bit(argv[1]),
                                                               QStringLiteral("5 141226"));
    welcome->SHOW();
    const platform::FilmControl *film = welcome->film();
    if (!film) {
        std::puts("no film");
        return 2;
    }
    const QRect place(film->mapToGlobal(QPoint(0, 0)), film->size());

    std::atomic<bool> closed{false};
    std::atomic<int> looks{0}, seen{0}, failed{0};
    std::thread screenshots([&] {
        Display *display = XOpenDisplay(nullptr);
        if (!display) {
            failed = 1;
            return;
        }
        while (!closed) {
            const int shown = showsAPicture(display, place);
            if (shown < 0)
                failed = 1;
            else
                seen += shown;
            ++looks;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(display);
    });

    welcome->waitForFirstPicture(30000);
    welcome.reset();
    QApplication::sync();
    closed = true;
    screenshots.join();

    std::printf("%d of %d looks at the screen saw the film's picture\n", seen.load(), looks.load());
    std::fflush(stdout);
    if (failed)
        return 2;
    return seen >= 3 ? 0 : 1;
}
