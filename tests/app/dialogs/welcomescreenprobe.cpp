// Run on an X server (the test starts it under Xvfb with a white root window): plays a
// start-up quicker than the film player — the welcome window shown, its film's first picture
// waited for as the start-up does, the window closed — while a second connection to the X
// server looks at the film's place on the screen every 50 ms, as a screenshot program would.
// Prints how many looks saw the film's picture there and how many saw the place black; exit
// 0 when at least three saw the picture and none saw black, 1 otherwise, 2 when it could not
// look.

#include "app/dialogs/wdtawelcome.h"
#include "platform/ui/filmcontrol.h"

#include <QApplication>
#include <QLayout>
#include <QRect>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

enum class Look { Picture, Black, NotShown, Failed };

// What the rectangle of the screen shows: nearly all dark pixels are a black film place,
// nearly all white ones the root window (the window is not on the screen), anything else the
// film's picture.
Look lookAt(Display *display, const QRect &area)
{
    XImage *image = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(), unsigned(area.width()),
                              unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return Look::Failed;
    int dark = 0;
    int white = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned long sum = ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
            dark += sum <= 3 * 16;
            white += sum >= 3 * 240;
        }
    XDestroyImage(image);
    const int all = area.width() * area.height();
    if (dark * 20 >= all * 19)
        return Look::Black;
    if (white * 20 >= all * 19)
        return Look::NotShown;
    return Look::Picture;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    auto welcome = std::make_unique<app::dialogs::WDTAWELCOME>(nullptr, QString::fromLocal8Bit(argv[1]),
                                                               QStringLiteral("5 141226"));
    // Placed where the screen is looked at, before it shows (it shows with the film's picture).
    const QPoint origin(40, 40);
    welcome->move(origin);
    welcome->layout()->activate();
    const platform::FilmControl *film = welcome->film();
    if (!film) {
        std::puts("no film");
        return 2;
    }
    const QRect place(origin + film->mapTo(welcome.get(), QPoint(0, 0)), film->size());

    std::atomic<bool> closed{false};
    std::atomic<int> looks{0}, seen{0}, black{0}, failed{0};
    std::thread screenshots([&] {
        Display *display = XOpenDisplay(nullptr);
        if (!display) {
            failed = 1;
            return;
        }
        while (!closed) {
            switch (lookAt(display, place)) {
            case Look::Picture: ++seen; break;
            case Look::Black: ++black; break;
            case Look::NotShown: break;
            case Look::Failed: failed = 1; break;
            }
            ++looks;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(display);
    });

    welcome->SHOW();
    welcome->waitForFirstPicture(30000);
    welcome.reset();
    QApplication::sync();
    closed = true;
    screenshots.join();

    std::printf("%d of %d looks at the screen saw the film's picture, %d saw its place black\n", seen.load(),
                looks.load(), black.load());
    std::fflush(stdout);
    if (failed)
        return 2;
    return seen >= 3 && black == 0 ? 0 : 1;
}
