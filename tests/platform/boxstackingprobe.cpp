// Run on an X server without a window manager (the test starts it under Xvfb): a box waits
// while the program shows a new window and raises one shown before (as the CAD side's
// requests do); prints, for a box kept above and for a plain one, whether the box lies on top
// of every window of the program on the screen.

#include "platform/messageservice.h"
#include "platform/ui/qtmessageservice.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

// After everything else: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

namespace {

// The program's window that lies on top of the others, as the X server stacks them.
WId topmostOf(Display *display, const QList<WId> &windows)
{
    XSync(display, False);
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    WId topmost = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {   // bottom to top
            XWindowAttributes attributes{};
            if (windows.contains(children[i]) && XGetWindowAttributes(display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                topmost = children[i];
        }
        XFree(children);
    }
    return topmost;
}

QMessageBox *openBox()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    platform::QtMessageService service;
    platform::installMessageService(&service);

    QWidget earlier;
    earlier.setWindowTitle(QStringLiteral("shown before the box"));
    earlier.setGeometry(0, 0, 400, 300);
    earlier.show();

    for (const bool keepAbove : {true, false}) {
        std::unique_ptr<QWidget> later;
        bool onTop = false;
        QTimer::singleShot(300, [&] {
            later = std::make_unique<QWidget>();
            later->setWindowTitle(QStringLiteral("shown while the box waits"));
            later->setGeometry(0, 0, 400, 300);
            later->show();
            later->raise();
            earlier.raise();
            QTimer::singleShot(500, [&] {
                QMessageBox *box = openBox();
                if (!box) {
                    std::fprintf(stderr, "the box is not open\n");
                    std::exit(3);
                }
                onTop = topmostOf(display, {box->winId(), earlier.winId(), later->winId()}) == box->winId();
                box->buttons().front()->click();
            });
        });
        platform::MessageBoxRequest question;
        question.caption = QStringLiteral("Brelvane Morvellian 5");
        question.text = QStringLiteral("Das Programm wird beendet!");
        question.keepAbove = keepAbove;
        service.showMessage(question);
        std::printf("%s: %s\n", keepAbove ? "kept above" : "plain", onTop ? "on top" : "covered");
    }
    XCloseDisplay(display);
    return 0;
}
