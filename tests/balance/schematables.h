#pragma once

#include "maker/myserver.h"

#include <QStringList>

namespace testsupport {

// Every record of both schema tables of the work directory that is not deleted, field by
// field, in record order: what a step left on disk.
inline QStringList schemaTablesOnDisk()
{
    QStringList lines;
    for (const char *table : {"FLBIL", "FLBILDEF"}) {
        maker::MYSERVER server(QString::fromLatin1(table));
        server.SETORDER(0);
        for (bool more = server.GOTOP(); more && !server.ISEOF(); more = server.SKIP()) {
            if (server.DELETED())
                continue;
            QString line = QString::fromLatin1(table) + u' ' + QString::number(server.RECNO());
            for (int field = 1; field <= server.FCOUNT(); ++field)
                line += u'|' + server.FIELDGET(field).toString();
            lines << line;
        }
    }
    return lines;
}

} // namespace testsupport
