#pragma once

#include <QByteArray>
#include <QString>

// What the installation tool tells as it goes (one line on standard error).
void say(const QString &text);

// Writes `bytes` to `path` unless a file is there already (an installation is filled, never
// overwritten); says what it made, or that it could not.
bool writeWhenMissing(const QString &path, const QByteArray &bytes);
