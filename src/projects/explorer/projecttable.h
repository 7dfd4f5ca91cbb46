#pragma once

#include "maker/myserver.h"

#include <QDate>

#include <QString>
#include <QStringList>

#include <memory>

class QObject;

namespace projects {

// The names the explorer, the assistant and the exchange use of the project table
// PROJEKTE.DBF (orders PROJEKTE on UPPER(P_NAME) and PROJ_NR).
namespace projecttable {
inline const QString TABLE = QStringLiteral("PROJEKTE");
inline const QString NAME_ORDER = QStringLiteral("PROJEKTE");
inline const QString P_NR = QStringLiteral("P_NR");
inline const QString P_NAME = QStringLiteral("P_NAME");
inline const QString INFO = QStringLiteral("INFO");
inline const QString Z_PFAD = QStringLiteral("Z_PFAD");
inline const QString R_PFAD = QStringLiteral("R_PFAD");
inline const QString S_PFAD = QStringLiteral("S_PFAD");
inline const QString T_PFAD = QStringLiteral("T_PFAD");
inline const QString K_PFAD = QStringLiteral("K_PFAD");
inline const QString M_PFAD = QStringLiteral("M_PFAD");
inline const QString FIRSTTIME = QStringLiteral("FIRSTTIME");
inline const QString FIRSTWRITE = QStringLiteral("FIRSTWRITE");
inline const QString LASTTIME = QStringLiteral("LASTTIME");
inline const QString LASTWRITE = QStringLiteral("LASTWRITE");
inline const QString ERZEUGER = QStringLiteral("ERZEUGER");
// The id counter of project numbers.
inline const QString COUNTER = QStringLiteral("P_NR");
} // namespace projecttable

// A server on the project table of the work directory, shared and read-write, with the
// name order controlling (when the index holds it). USED() is false when it cannot open.
std::unique_ptr<maker::MYSERVER> openProjectTable(QObject *parent = nullptr);

// Seeks the project of that whole name (any case, blanks around it ignored) in the name
// order: a name that only begins another project's name finds nothing.
bool seekProjectName(maker::MYSERVER &table, const QString &name);

// A folder as the project record keeps it: absolute and ending in a separator. A path
// that is neither absolute ("/...") nor has a drive ("X:\...") is taken from the root; an
// empty path gives the root. Nothing else is changed or checked.
QString FULLFOLDERPATH(const QString &folder);

// Creates each folder with every level it needs; folders that exist or cannot be made are
// passed over. Trailing blanks are no part of a folder.
void makeProjectFolders(const QStringList &folders);

// Whether a stored folder exists (case-insensitive lookup of each component).
bool projectFolderExists(const QString &folder);

// Deletes the table's current record (the project `name`) under its lock. A lock that is
// refused is reported with a warning box owned by `owner` and nothing is deleted.
bool deleteProjectRecord(maker::MYSERVER &table, const QString &name, QObject *owner);

// The German date of the program, day.month.year.
QString germanDate(const QDate &date);

} // namespace projects
