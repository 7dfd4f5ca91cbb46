#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QObject;

namespace maker {

// Where a window of `size` goes to stand in the middle of the desktop: x is half of
// (desktop's right edge - width), y half of (bottom edge - height), each halved by an
// arithmetic shift, so odd and negative differences round down. The edges are exclusive,
// as Windows gives a rectangle: a 1024 x 768 desktop has its right edge at 1024.
QPoint centeredOrigin(const QRect &desktop, const QSize &size);

// Runs the Q_INVOKABLE method of that name without arguments on `target` (menu items,
// toolbar buttons and buttons name their handler this way). Slots and signals are not
// commands. Answers false and does nothing when the object has no such invokable: a
// command a window does not know is ignored.
bool invokeByName(QObject &target, const QString &method);

} // namespace maker
