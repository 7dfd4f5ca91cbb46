#pragma once

#include "maker/mydir.h"
#include "maker/myserver.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace projects {

// The drawing history: one table for every project (DBZEICHN.DBF in the work directory),
// shared. For each project and drawing it holds one record per file date seen (D_BEARB the
// date, T_BEARB the file's time when the record was made) and one note record (D_BEARB
// empty) whose ZINFO is the drawing's general note. Records are never removed.
//
// Controlling order ZEICHN: STR(P_NR,8,0) + UPPER(Z_NAME) + DTOS(D_BEARB).
class dbZeichn : public maker::MYSERVER
{
    Q_OBJECT

public:
    static constexpr int nameWidth = 100;   // Z_NAME

    // Opens the table (created when missing, with its order) in the work directory.
    explicit dbZeichn(QObject *parent = nullptr);

    // Sets the top and bottom scope of the controlling order (nullopt: none); answers the
    // previous pair.
    std::pair<std::optional<QString>, std::optional<QString>> ORDERSCOPE(const std::optional<QString> &top,
                                                                         const std::optional<QString> &bottom);

    // The page and the automation requests must not stop behind another program: the file
    // lock is tried for this long at most. Every other lock (the append lock, the index and
    // memo locks) is waited for as long as the thread allows (xbase::setThreadLockWait, which
    // the application object sets for the windows' thread to the same moment).
    static constexpr int lockWaitMs = maker::windowLockWaitMs;
    // Takes the file lock, waiting at most lockWaitMs for another program that holds it (or
    // a record lock). UNLOCK releases it.
    bool lockForAppend();
};

// Opens and closes the history once, so that the table exists before a page uses it.
bool CHKZEICHNUNGSDB();

// The drawing key of a name: the project number right-aligned in 8 characters, then the
// name in upper case as the order's UPPER has it, padded to the width of Z_NAME.
QString drawingKey(double projectNumber, const QString &name);
QString datedKey(double projectNumber, const QString &name, const QDate &date);
QString noteKey(double projectNumber, const QString &name);

// A scope that matches no record: nothing is shown before a drawing is chosen.
inline constexpr char noDrawingScope[] = "XXXXXXXXXXXXXXXXXX";

// Limits the history to the records of one drawing, or (empty name) to none, and goes to
// the first record in scope.
void limitHistory(dbZeichn &history, double projectNumber, const std::optional<QString> &name);

// Adds the missing dated and note records for every drawing file; the scope is lifted for
// the searches and put back. The records are looked for without a lock; only when some are
// missing is the file lock taken, once. Each wait for a lock another program holds lasts
// dbZeichn::lockWaitMs at most, and the first that runs out ends the refresh; what it could
// not look for or add then waits for the next refresh. The bound is a wait's, not the whole
// refresh's: on a loaded machine the refresh's own work would otherwise use it up, and two
// copies refreshing at once would miss records. Answers the number of records added.
int recordDrawingFiles(dbZeichn &history, double projectNumber, const QList<maker::MyDirEntry> &files);

struct HistoryChange
{
    QDate date;
    quint32 record = 0;
    bool hasNote = false;   // ZINFO holds more than blanks
};

struct DrawingHistory
{
    QList<HistoryChange> changes;   // by date, oldest first
    quint32 noteRecord = 0;         // 0: the drawing has none
};

// The records in the current scope that belong to the project and the drawing; nothing when
// they could not all be read (another program held a lock longer than dbZeichn::lockWaitMs).
std::optional<DrawingHistory> readHistory(dbZeichn &history, double projectNumber, const QString &name);

} // namespace projects
