#pragma once

#include "maker/myserver.h"

#include <QDate>

#include <QString>
#include <QStringList>

#include <functional>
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

// Runs `each` on every record of the project table that is not deleted, from the top. A move
// another program's lock refuses would end the loop as if the table ended there: the planner
// is told instead (ui::retryLockedTable, captioned `caption`, owned by `owner`), and
// Wiederholen reads the table again from the top once `startOver` has dropped what `each`
// gathered. Answers false when he chose Abbrechen: what was gathered is then only a part.
bool listProjects(maker::MYSERVER &table, QObject *owner, const QString &caption, const std::function<void()> &startOver,
                  const std::function<void()> &each);

// seekProject, with a search another program's lock refuses told to the planner with
// Wiederholen / Abbrechen (captioned `caption`): a locked index never passes for a missing
// project. False when the project is not there or he gave up.
bool seekProjectOrAsk(maker::MYSERVER &table, const QString &name, QObject *owner, const QString &caption);

// Deletes the table's current record (the project `name`) under its lock. A record lock that
// is refused is reported with a warning box owned by `owner` and nothing is deleted; a write
// another program's lock refuses is offered again (Wiederholen / Abbrechen), and given up it
// leaves the record as it was.
bool deleteProjectRecord(maker::MYSERVER &table, const QString &name, QObject *owner);

// The German date of the program, day.month.year.
QString germanDate(const QDate &date);

} // namespace projects
