/*
 * Delivers each event through core::runGuarded; the result stays false when the base notify does
 * not return normally.
 */
#include "app/guardedapplication.h"

#include "core/errorhandler.h"

namespace app {

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    core::runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace app
