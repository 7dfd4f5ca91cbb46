#include "app/tablechecks.h"

#include "app/logging.h"

#include "maker/catalogtables.h"

namespace app {

namespace {

// Opens a table through its server class and closes it again; a failure is logged.
template <class Server>
bool openAndClose(const QString &file)
{
    Server table;
    if (!table.USED()) {
        LOGGING(QStringLiteral("Ich kann die Tabelle ") + file + QStringLiteral(" nicht öffnen: ") + table.STATUS());
        return false;
    }
    return table.CLOSE();
}

} // namespace

bool CHKDBFESTSETZ()
{
    return openAndClose<maker::dbFestsetz>(maker::GetCurrentProfile(true) + QStringLiteral(".DBF"));
}

bool CHKFLBILINDEX()
{
    const bool schemas = openAndClose<maker::dbFlBil>(QStringLiteral("FLBIL.DBF"));
    const bool nodes = openAndClose<maker::dbFlBilDef>(QStringLiteral("FLBILDEF.DBF"));
    return schemas && nodes;
}

} // namespace app
