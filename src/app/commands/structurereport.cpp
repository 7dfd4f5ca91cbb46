/*
 * Builds and prints the structure report. structureReport opens STRUCTURE.DBF of the work
 * directory through a shared table server and sets its first index order. It wraps the server in a
 * TableRowSource under the alias "structure"; the report holds that source, so the table stays
 * open as long as the report does. PRINTBRNTSTRUCTURE first checks that the table file exists,
 * then builds the report and checks that it is valid, and only then prints.
 */
#include "app/commands/structurereport.h"

#include "app/commands/folders.h"
#include "maker/myserver.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"

#include <QFileInfo>
#include <QWidget>

namespace app::commands {

TableRowSource::TableRowSource(std::shared_ptr<maker::MYSERVER> server) : m_server(std::move(server))
{
    // The server numbers its fields from 1 to FCOUNT, while this list is zero-based, which is why
    // value() adds one.
    for (int i = 1; i <= m_server->FCOUNT(); ++i)
        m_fieldNames.append(m_server->FIELDNAME(i));
}

void TableRowSource::rewind() { m_started = false; }

bool TableRowSource::next()
{
    // The first call after construction or rewind goes to the top; every later call moves one
    // record on. So rewind only resets the flag, and the next call to next() starts over.
    if (!m_started) {
        m_started = true;
        m_server->GOTOP();
    } else {
        m_server->SKIP();
    }
    // Deleted records are passed over here, so the report never sees them. On an empty table ISEOF
    // holds right after GOTOP, and the answer is false.
    while (!m_server->ISEOF() && m_server->DELETED())
        m_server->SKIP();
    return !m_server->ISEOF();
}

QVariant TableRowSource::value(int field) const { return m_server->FIELDGET(field + 1); }

namespace {

QString structureTableFile(const QString &workDirectory)
{
    return platform::resolvePath(withSlash(workDirectory) + QLatin1String("structure.dbf"));
}

void warn(const QString &text, QWidget *owner)
{
    platform::showMessageBox(QStringLiteral("Objektdatenbankstruktur drucken"), text, platform::MessageIcon::Warning, owner);
}

} // namespace

platform::reports::Report structureReport(const QString &workDirectory)
{
    const QString folder = withSlash(workDirectory);
    auto table = std::make_shared<maker::MYSERVER>(structureTableFile(workDirectory), true, true);
    QList<platform::reports::ReportSource> sources;
    // When the table is not in use, no source is added and the report is built over an empty
    // source list.
    if (table->USED()) {
        const QStringList orders = table->ORDERNAMES();
        // A table without any index keeps its natural record order.
        if (!orders.isEmpty())
            table->SETORDER(orders.first());
        sources.append({QStringLiteral("structure"), std::make_shared<TableRowSource>(table)});
    }
    return platform::reports::Report(folder, QStringLiteral("brnt.rpt"), sources);
}

platform::reports::PrintTexts structurePrintTexts()
{
    return {QStringLiteral("Objektprofil"), QStringLiteral("Objektprofil.prn"), QStringLiteral("Drucken"),
            QStringLiteral("Drucke Aufbau der Objektprofil-Datenbank...")};
}

void PRINTBRNTSTRUCTURE(const QString &workDirectory, QWidget *owner)
{
    // The file is checked before the report is built, so that the warning can name the missing
    // table by its path.
    if (!QFileInfo::exists(structureTableFile(workDirectory))) {
        warn(QStringLiteral("Ich habe die Tabelle ") + withSlash(workDirectory)
                 + QStringLiteral("STRUCTURE.DBF nicht gefunden!\r\nOhne sie kann ich den Aufbau der "
                                  "Objektprofil-Datenbank nicht drucken."),
             owner);
        return;
    }
    platform::reports::Report report = structureReport(workDirectory);
    if (!report.isValid()) {
        warn(report.errorText(), owner);
        return;
    }
    report.print(structurePrintTexts(), owner);
}

} // namespace app::commands
