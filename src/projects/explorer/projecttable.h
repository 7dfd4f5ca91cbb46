#pragma once

#include "maker/myserver.h"

#include <QDate>

#include <QString>
#include <QStringList>

#include <memory>

class QObject;

namespace projects {

// A server on the project table of the work directory, shared and read-write, with the
// name order controlling (when the index holds it). USED() is false when it cannot open.
std::unique_ptr<maker::MYSERVER> openProjectTable(QObject *parent = nullptr);

// Creates each folder with every level it needs and answers those that could not be made
// (in the order given, each once); folders that exist already are fine. Trailing blanks are no part of
// a folder.
QStringList makeProjectFolders(const QStringList &folders);

// Whether a stored folder exists (case-insensitive lookup of each component).
bool projectFolderExists(const QString &folder);

// Deletes the table's current record (the project `name`) under its lock. A lock that is
// refused is reported with a warning box owned by `owner` and nothing is deleted.
bool deleteProjectRecord(maker::MYSERVER &table, const QString &name, QObject *owner);

// The German date of the program, day.month.year.
QString germanDate(const QDate &date);

} // namespace projects
