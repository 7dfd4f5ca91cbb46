#pragma once

#include <QString>
#include <QVariant>

namespace maker {

// The shared global store: named values that the program publishes at start-up for the
// maker's libraries. Keys are matched ignoring case. The store keeps a copy of each value;
// to share an object, store a pointer (or shared pointer) to it. Window thread only.

void SetGlobal(const QString &key, const QVariant &value);
// The value stored under the key; an invalid QVariant when there is none.
QVariant GetGlobal(const QString &key);
// Releases every entry.
void AxitGlobal();

} // namespace maker
