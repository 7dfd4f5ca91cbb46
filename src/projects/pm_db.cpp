/*
 * Describes the project table's layout and orders, opens the table with the name order
 * controlling, and finds projects by their whole trimmed, upper-cased name. seekProject seeks the
 * key in the name order, falls back to scanning names stored with leading blanks, and then
 * restores the caller's order. isProjectNameTaken opens its own table and walks every record that
 * shares the key. A lock refused by another program is passed out as text rather than taken for a
 * missing record.
 */
#include "projects/pm_db.h"

#include "maker/collationtext.h"

namespace projects {

const QList<FieldSpec> &PM_DB_KF::FIELDDESC()
{
    // File order matters: structure() builds the table layout from this list in the same sequence.
    static const QList<FieldSpec> specs = {
        {"P_NR", "N", 8, 0, "P Nr"},          {"P_NAME", "C", 200, 0, "P Name"},
        {"INFO", "M", 10, 0, "Info"},         {"VERZEICHN", "C", 200, 0, "Verzeichn"},
        {"T_PFAD", "C", 200, 0, "T Pfad"},    {"K_PFAD", "C", 200, 0, "K Pfad"},
        {"Z_PFAD", "C", 200, 0, "Z Pfad"},    {"S_PFAD", "C", 200, 0, "S Pfad"},
        {"R_PFAD", "C", 200, 0, "R Pfad"},    {"M_PFAD", "C", 200, 0, "M Pfad"},
        {"T_EXT", "C", 3, 0, "T Ext"},        {"K_EXT", "C", 3, 0, "K Ext"},
        {"Z_EXT", "C", 3, 0, "Z Ext"},        {"S_EXT", "C", 3, 0, "S Ext"},
        {"R_EXT", "C", 3, 0, "R Ext"},        {"M_EXT", "C", 3, 0, "M Ext"},
        {"FIRSTTIME", "C", 8, 0, "Firsttime"}, {"FIRSTWRITE", "D", 8, 0, "Firstwrite"},
        {"LASTTIME", "C", 8, 0, "Lasttime"},  {"LASTWRITE", "D", 8, 0, "Lastwrite"},
        {"ERZEUGER", "C", 20, 0, "Erzeuger"}, {"BEARBEITER", "C", 20, 0, "Bearbeiter"},
        {"INFO_1", "C", 30, 0, "Info 1"},     {"INFO_2", "C", 30, 0, "Info 2"},
        {"INFO_3", "C", 30, 0, "Info 3"},     {"USER", "C", 20, 0, "User"},
        {"AKT_ZEICH", "C", 8, 0, "Akt Zeich"}, {"LW", "C", 2, 0, "Lw"},
        {"ART", "C", 10, 0, "Art"},
    };
    return specs;
}

const FieldSpec *PM_DB_KF::fieldSpec(const QString &name)
{
    for (const FieldSpec &spec : FIELDDESC()) {
        // The requested name is trimmed and compared ignoring case, so " p_name" finds P_NAME. The
        // returned pointer points into a static list and stays valid.
        if (spec.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &spec;
    }
    return nullptr;
}

const QList<OrderSpec> &PM_DB_KF::INDEXLIST()
{
    // The name order must stay first, because the constructor, seekProject and isProjectNameTaken
    // take it as INDEXLIST().first().
    static const QList<OrderSpec> orders = {
        {QString::fromLatin1(orders::PROJEKTE), QStringLiteral("UPPER(P_NAME)")},
        {QString::fromLatin1(orders::PROJ_NR), QStringLiteral("STR(P_NR,8,0)")},
    };
    return orders;
}

maker::Structure PM_DB_KF::structure()
{
    maker::Structure rows;
    for (const FieldSpec &spec : FIELDDESC())
        rows.append({spec.name, spec.type, spec.length, spec.decimals});
    return rows;
}

PM_DB_KF::PM_DB_KF(const QString &file, bool shared, bool readOnly, const QString &driver, QObject *parent)
    : MYSERVER(file, shared, readOnly, driver, parent)
{
    if (!USED())
        return;
    // An index without this order leaves the table's own order in place. Either way, the server is
    // then put on the first record.
    if (ORDERNAMES().contains(INDEXLIST().first().name, Qt::CaseInsensitive))
        SETORDER(INDEXLIST().first().name);
    GOTOP();
}

PM_DB::PM_DB(const QString &file, QObject *parent)
    : PM_DB_KF(file, true, false, QStringLiteral("DBFCDX"), parent)
{
}

QString projectSeekKey(const QString &name)
{
    return maker::collationUpper(name.trimmed());
}

namespace {

// Tables carried over from the old program hold names with leading blanks, which the key of
// the name order keeps: such a project is looked for among the keys that begin with a blank
// (few, and together at the start of the order), by its trimmed name.
bool seekLeadingBlanks(maker::MYSERVER &table, const QString &key)
{
    const QString nameField = QString::fromLatin1(fields::P_NAME);
    // When no key starts with a blank, the seek fails and there is nothing to scan.
    if (!table.SEEK(QStringLiteral(" ")))
        return false;   // after the last record, as any failed seek
    // The walk stops at the first raw name without a leading blank, since those keys lie together
    // at the start.
    for (; !table.ISEOF() && table.FIELDGET(nameField).toString().startsWith(QLatin1Char(' ')); table.SKIP()) {
        if (projectSeekKey(table.FIELDGETTRIM(nameField)) == key)
            return true;
    }
    // Where a failed seek leaves the server: after the last record.
    table.GOBOTTOM();
    table.SKIP();
    return false;
}

} // namespace

bool seekProject(maker::MYSERVER &table, const QString &name, QString *lockedOut)
{
    const QString key = projectSeekKey(name);
    const QString previousOrder = table.ORDER();
    const QString nameOrder = PM_DB_KF::INDEXLIST().first().name;
    // An empty key, which comes from a name of blanks alone, fails before the order is touched. So
    // does a table whose index lacks the name order.
    if (key.isEmpty() || !table.SETORDER(nameOrder))
        return false;
    bool found = table.SEEK(key, true);
    // A locked index hands out its reason and skips the fallback scan, so a refused search is
    // never read as an absent name.
    if (!found && table.STATUSKIND() == maker::ServerError::Locked) {
        if (lockedOut)
            *lockedOut = table.STATUS();
    } else if (!found) {
        found = seekLeadingBlanks(table, key);
    }
    // The caller's order is restored only when it differed, compared ignoring case.
    if (previousOrder.compare(nameOrder, Qt::CaseInsensitive) != 0)
        table.SETORDER(previousOrder);
    return found;
}

QString blankProjectNameWarning()
{
    return QStringLiteral("Bitte geben Sie einen Namen für das Projekt ein!\r\n"
                          "Ein Name aus Leerzeichen ergibt kein Projekt.");
}

bool isProjectNameTaken(const QString &name, quint32 ownRecord, QString *lockedOut)
{
    // A separate server is used, so the caller's record position and order stay as they were.
    PM_DB table;
    const auto locked = [&] {
        if (table.STATUSKIND() == maker::ServerError::Locked && lockedOut)
            *lockedOut = table.STATUS();
        return false;
    };
    if (!table.USED())
        return locked();
    if (!seekProject(table, name, lockedOut))
        return false;
    // The order allows equal keys, so every record with the same key is checked. Own record 7
    // alone gives false; records 7 and 12 both named "PLAN" give true.
    for (; !table.ISEOF() && projectSeekKey(table.FIELDGETTRIM(QString::fromLatin1(fields::P_NAME))) == projectSeekKey(name);
         table.SKIP()) {
        if (table.RECNO() != ownRecord)
            return true;
    }
    // A move another program's lock refused ends the walk as the table's end would.
    return locked();
}

} // namespace projects
