#pragma once

#include "maker/myserver.h"

#include <QList>
#include <QString>

namespace projects {

// The project table PROJEKTE.DBF in the work directory: one record per planning project,
// with its memo file PROJEKTE.FPT and its index PROJEKTE.CDX (orders PROJEKTE on
// "UPPER(P_NAME)", PROJ_NR on "STR(P_NR,8,0)"). Project names are stored trimmed; a project is
// found by its whole name (projectSeekKey, seekProject).
namespace fields {
constexpr const char *P_NR = "P_NR";
constexpr const char *P_NAME = "P_NAME";
constexpr const char *INFO = "INFO";
constexpr const char *T_PFAD = "T_PFAD";
constexpr const char *K_PFAD = "K_PFAD";
constexpr const char *Z_PFAD = "Z_PFAD";
constexpr const char *S_PFAD = "S_PFAD";
constexpr const char *R_PFAD = "R_PFAD";
constexpr const char *M_PFAD = "M_PFAD";
constexpr const char *FIRSTTIME = "FIRSTTIME";
constexpr const char *FIRSTWRITE = "FIRSTWRITE";
constexpr const char *LASTTIME = "LASTTIME";
constexpr const char *LASTWRITE = "LASTWRITE";
constexpr const char *ERZEUGER = "ERZEUGER";
} // namespace fields

// The orders of PROJEKTE.CDX.
namespace orders {
constexpr const char *PROJEKTE = "PROJEKTE";   // UPPER(P_NAME), the name order
constexpr const char *PROJ_NR = "PROJ_NR";     // STR(P_NR,8,0)
} // namespace orders

// The id counter (AUTOINC.DBF) that numbers the projects.
constexpr const char *PROJECT_COUNTER = "P_NR";

// One field's description: name, type, length, decimals, and the caption of its label.
struct FieldSpec
{
    QString name;
    QString type;
    int length = 0;
    int decimals = 0;
    QString caption;
};

// One order of the index file PROJEKTE.CDX (ascending, equal keys allowed, no condition).
struct OrderSpec
{
    QString name;
    QString keyExpression;
};

// The project table as a table server: opened (shared unless told otherwise) from
// PROJEKTE.DBF in the work directory, or from the file given; when its index holds the order
// PROJEKTE, that order is controlling; the server stands on the first record. A failed open
// leaves USED() false (STATUS() says why).
class PM_DB_KF : public maker::MYSERVER
{
    Q_OBJECT

public:
    static constexpr const char *CNAME = "PROJEKTE.DBF";
    static constexpr const char *INDEXNAME = "PROJEKTE";

    // The 29 fields, in file order.
    static const QList<FieldSpec> &FIELDDESC();
    // The field of that name (any case), or nullptr.
    static const FieldSpec *fieldSpec(const QString &name);
    // The orders of PROJEKTE.CDX, in creation order.
    static const QList<OrderSpec> &INDEXLIST();
    // The layout as a table structure, for creating the table.
    static maker::Structure structure();

    explicit PM_DB_KF(const QString &file = QString::fromLatin1(CNAME), bool shared = true, bool readOnly = false,
                      const QString &driver = QStringLiteral("DBFCDX"), QObject *parent = nullptr);
};

// The project table as one project window uses it: always shared and read-write.
class PM_DB : public PM_DB_KF
{
    Q_OBJECT

public:
    explicit PM_DB(const QString &file = QString::fromLatin1(CNAME), QObject *parent = nullptr);
};

// The key of a project name in the order PROJEKTE: trimmed and in upper case as the table's
// collation has it (ä to Ä, ß stays).
QString projectSeekKey(const QString &name);

// Seeks the project of that whole name (any case, blanks around it ignored) in the order
// PROJEKTE (the server's order is put back afterwards); a name that only begins another
// project's name finds nothing. True when found; an empty name finds nothing. A name stored
// with leading blanks is found by its trimmed spelling too. When another program's lock kept
// the search from the index, `lockedOut` (if given) gets the German reason: not found is no
// answer then.
bool seekProject(maker::MYSERVER &table, const QString &name, QString *lockedOut = nullptr);

// The warning for a project name of blanks alone: such a project could be found, opened and
// deleted nowhere.
QString blankProjectNameWarning();

// Whether another record than `ownRecord` (0: none) holds a project of that whole name (any
// case, blanks around it ignored), read from the project table in the work directory. When
// another program's lock kept the table or its index from being read, `lockedOut` (if given)
// gets the German reason: "not taken" is no answer then.
bool isProjectNameTaken(const QString &name, quint32 ownRecord, QString *lockedOut = nullptr);

} // namespace projects
