/*
 * Qt glue for windows: centring on the primary screen through centeredOrigin(), and tying actions
 * to methods named at run time through invokeByName().
 */
#include "maker/ui/windowsupport.h"

#include "maker/windowlogic.h"

#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace maker {

void centerOnDesktop(QWidget &window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, the window stays where it is.
    if (!screen)
        return;
    // The frame's size includes the title bar and borders.
    window.move(centeredOrigin(screen->geometry(), window.frameGeometry().size()));
}

void bindCommand(QAction &action, QObject &target, const QString &method)
{
    // Guards against a target destroyed while the lambda still runs.
    QPointer<QObject> guarded(&target);
    QObject::connect(&action, &QAction::triggered, &target, [guarded, method] {
        if (guarded)
            invokeByName(*guarded, method);
    });
}

} // namespace maker
