#pragma once

#include <QString>
#include <QStringList>

namespace maker {
class dbAutoInc;
}

namespace app {

// The outcome of the project table check: whether PROJEKTE.DBF exists (and is indexed)
// afterwards, and else which file could not be made and why not.
struct ProjectTableCheck
{
    bool exists = false;
    QString file;      // the file that could not be made (PROJEKTE.DBF, PROJEKTE.CDX, ...)
    QString failure;   // why, in the planner's words
    QString kept;      // what the check made and left in place all the same; empty when nothing
};

// Makes sure the project table PROJEKTE.DBF with its memo file and its index PROJEKTE.CDX
// (orders PROJEKTE on UPPER(P_NAME), PROJ_NR on STR(P_NR,8,0)) exists in the work directory.
//
// An older project table (PROJEKTE.DBF with a dBASE memo file PROJEKTE.DBT and no .FPT) is
// converted: its records go, field by field name (its NAME into P_NAME, every record a new
// number of the counter "P_NR"), into a new table beside it; only when that succeeded are the
// old files renamed to x_PROJEKTE.DBF / x_PROJEKTE.DBT (both or neither) and the new one
// takes the name PROJEKTE. On any failure the old files stay as they were.
// A missing table is created; a missing index is built. Only files count: a folder in the
// place of one of the table's files is reported before anything is made. A table created
// here whose index cannot be built is removed again; a converted one is kept and said so.
ProjectTableCheck CHKPROJEKTDB(const QString &workDirectory, maker::dbAutoInc &counters);

// Opens the designation table, the catalogue table of the current object profile, once and
// closes it again, so that it and its order CODE_NR exist (both are created when missing).
// A table that cannot be opened (damaged, locked) is left as it is; the answer then holds
// "Ich kann die Tabelle <file> nicht öffnen: <reason>", and is empty otherwise.
QStringList CHKDBFESTSETZ();

// The same for the balance schema tables and their orders.
QStringList CHKFLBILINDEX();

} // namespace app
