#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace ui {

// A name the standard table window takes: longer than three characters and ending in
// ".DBF" in any case.
bool isDbfFileName(const QString &fileName);

// What the shell does with a file it is asked to open: a DBF name goes to `open`, any
// other name gives the box "File Open Error" ("Cannot open <name> - Not a DBF file", OK,
// no icon) owned by `owner`.
void DOOPENFILE(const QString &fileName, QObject *owner, const std::function<void(const QString &)> &open);

// Files dropped on the shell, in the order of the list: each one that exists goes to
// DOOPENFILE; a missing one is passed over without a word.
void DROP(const QStringList &fileNames, QObject *owner, const std::function<void(const QString &)> &open);

} // namespace ui
