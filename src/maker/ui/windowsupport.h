#pragma once

#include <QString>

class QAction;
class QObject;
class QWidget;

namespace maker {

// Places the window in the middle of the desktop (the primary screen) by centeredOrigin(),
// leaving its size and its place in the stacking order alone.
void centerOnDesktop(QWidget &window);

// Ties the action to the invokable method of that name on `target`: triggering it runs the
// method, and nothing at all when `target` has none.
void bindCommand(QAction &action, QObject &target, const QString &method);

} // namespace maker
