#include "app/tablechecks.h"

#include "maker/catalogtables.h"

namespace app {

namespace {

// Opens a table through its server class and closes it again; answers what went wrong.
template <class Server>
QStringList openAndClose(const QString &file)
{
    Server table;
    if (table.USED() && table.CLOSE())
        return {};
    return {QStringLiteral("Ich kann die Tabelle ") + file + QStringLiteral(" nicht öffnen: ") + table.failureReport()};
}

} // namespace

QStringList CHKDBFESTSETZ()
{
    return openAndClose<maker::dbFestsetz>(maker::GetCurrentProfile(true) + QStringLiteral(".DBF"));
}

QStringList CHKFLBILINDEX()
{
    return openAndClose<maker::dbFlBil>(QStringLiteral("FLBIL.DBF")) +
           openAndClose<maker::dbFlBilDef>(QStringLiteral("FLBILDEF.DBF"));
}

} // namespace app
