#pragma once

#include <QApplication>

namespace app {

// The program's application: every event it delivers (menus, toolbar, drops, timers and
// every window's slots) is a recovery point, so an exception that leaves a handler goes to
// the program-wide error handler (core::OLEERROR) instead of ending the program.
class GuardedApplication : public QApplication
{
    Q_OBJECT

public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace app
