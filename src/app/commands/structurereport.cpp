#include "app/commands/structurereport.h"

#include "maker/myserver.h"
#include "platform/pathresolver.h"

namespace app::commands {

TableRowSource::TableRowSource(std::shared_ptr<maker::MYSERVER> server) : m_server(std::move(server))
{
    for (int i = 1; i <= m_server->FCOUNT(); ++i)
        m_fieldNames.append(m_server->FIELDNAME(i));
}

void TableRowSource::rewind() { m_started = false; }

bool TableRowSource::next()
{
    if (!m_started) {
        m_started = true;
        m_server->GOTOP();
    } else {
        m_server->SKIP();
    }
    while (!m_server->ISEOF() && m_server->DELETED())
        m_server->SKIP();
    return !m_server->ISEOF();
}

QVariant TableRowSource::value(int field) const { return m_server->FIELDGET(field + 1); }

platform::reports::Report structureReport(const QString &workDirectory)
{
    const QString folder = workDirectory.endsWith(u'/') ? workDirectory : workDirectory + u'/';
    auto table = std::make_shared<maker::MYSERVER>(platform::resolvePath(folder + QLatin1String("structure.dbf")), true, true);
    QList<platform::reports::ReportSource> sources;
    if (table->USED()) {
        const QStringList orders = table->ORDERNAMES();
        if (!orders.isEmpty())
            table->SETORDER(orders.first());
        sources.append({QStringLiteral("structure"), std::make_shared<TableRowSource>(table)});
    }
    return platform::reports::Report(folder, QStringLiteral("brnt.rpt"), sources);
}

platform::reports::PrintTexts structurePrintTexts()
{
    return {QStringLiteral("Objektprofil"), QStringLiteral("Drucken"),
            QStringLiteral("Drucke Aufbau der Objektprofil-Datenbank...")};
}

void PRINTBRNTSTRUCTURE(const QString &workDirectory, QWidget *owner)
{
    platform::reports::Report report = structureReport(workDirectory);
    if (report.isValid())
        report.print(structurePrintTexts(), owner);
}

} // namespace app::commands
