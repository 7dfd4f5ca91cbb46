#pragma once

#include "maker/myserver.h"
#include "support/lockboxes.h"

#include <QProcess>
#include <QStringList>

#include <functional>

namespace testsupport {

// Every record of both schema tables of the work directory, deleted ones too (marked), field
// by field, in record order: what a step left on disk.
inline QStringList schemaTablesOnDisk()
{
    QStringList lines;
    for (const char *table : {"FLBIL", "FLBILDEF"}) {
        maker::MYSERVER server(QString::fromLatin1(table));
        server.SETORDER(0);
        const quint32 count = server.RECCOUNT();
        for (quint32 record = 1; record <= count && server.GOTO(record); ++record) {
            QString line = QString::fromLatin1(table) + u' ' + QString::number(record);
            if (server.DELETED())
                line += QStringLiteral(" deleted");
            for (int field = 1; field <= server.FCOUNT(); ++field)
                line += u'|' + server.FIELDGET(field).toString();
            lines << line;
        }
    }
    return lines;
}

// Each box with Wiederholen as "caption|text".
inline QStringList retryBoxes(const platform::RecordingMessageService &boxes)
{
    QStringList shown;
    for (const platform::MessageBoxRequest &request : boxes.boxes()) {
        if (request.buttons == platform::MessageButtons::RetryCancel)
            shown << request.caption + u'|' + request.text;
    }
    return shown;
}

// The box "caption|text" of a window that another program's lock keeps from `table` (e.g. "FLBILDEF").
inline QString lockedTableBox(const QString &caption, const QString &table)
{
    return caption + u'|' +
           QStringLiteral("Die Tabelle %1.DBF ist von einem anderen Programm gesperrt.\r\n\r\n"
                          "Sobald das andere Programm sie freigibt, können Sie es mit „Wiederholen“ noch "
                          "einmal versuchen.")
               .arg(table);
}

// Starts another program that holds a lock (`holder`: program and arguments, which say
// "locked" once it holds it); true when it does.
inline bool holdLock(QProcess &process, const std::pair<QString, QStringList> &holder)
{
    process.start(holder.first, holder.second);
    return process.waitForReadyRead(10000) && process.readLine().trimmed() == "locked";
}

} // namespace testsupport
