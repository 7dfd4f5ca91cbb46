/*
 * Opens the drawings table, making its ACADDWG order when writable and choosing whether that order
 * controls; create builds an empty table from FIELDDESC's layout.
 */
#include "projects/dbzeichnung_kf.h"

namespace projects {

DBZEICHNUNG_KF::DBZEICHNUNG_KF(const QString &file, bool shared, bool readOnly, const QString &driver, int order,
                               QObject *parent)
    : MYSERVER(file, shared, readOnly, driver, parent)
{
    if (!USED())
        return;
    // A read-only table only selects ACADDWG (order above 0) and never makes it.
    if (readOnly) {
        if (order > 0)
            SETORDER(QStringLiteral("ACADDWG"));
    } else {
        ensureOrder(QStringLiteral("ACADDWG"), QStringLiteral("UPPER(PROJEKT)+UPPER(NAME)"));
        // Order 0 or below selects an empty order name, so ACADDWG does not control.
        if (order <= 0)
            SETORDER(QString());
    }
    // Starts on the first record in the order just set.
    GOTOP();
}

maker::Structure DBZEICHNUNG_KF::FIELDDESC()
{
    return {{"PROJEKT", "C", 8, 0},   {"NAME", "C", 150, 0}, {"D_ERSTELL", "D", 8, 0}, {"T_ERSTELL", "C", 8, 0},
            {"D_BEARB", "D", 8, 0},   {"T_BEARB", "C", 8, 0}, {"ZINFO", "M", 10, 0}};
}

bool DBZEICHNUNG_KF::create(const QString &file, const QString &driver)
{
    return CREATE(file, FIELDDESC(), driver);
}

} // namespace projects
