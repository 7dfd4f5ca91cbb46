#pragma once

#include "platform/reports/report.h"
#include "platform/reports/rowsource.h"

#include <memory>

class QWidget;

namespace maker {
class MYSERVER;
}

namespace app::commands {

// A report source over an open table server, which it keeps open: the table's fields, its
// records in the server's controlling order, deleted records passed over.
class TableRowSource : public platform::reports::RowSource
{
public:
    explicit TableRowSource(std::shared_ptr<maker::MYSERVER> server);

    QStringList fieldNames() const override { return m_fieldNames; }
    void rewind() override;
    bool next() override;
    QVariant value(int field) const override;

private:
    std::shared_ptr<maker::MYSERVER> m_server;
    QStringList m_fieldNames;
    bool m_started = false;
};

// The printed structure of the object database: the template "brnt.rpt" of the work
// directory over the alias "structure" (the data dictionary's STRUCTURE.DBF in the order of
// its index), opened read-only for as long as the report lives.
platform::reports::Report structureReport(const QString &workDirectory);

// The texts it is printed under.
platform::reports::PrintTexts structurePrintTexts();

// PRINTBRNTSTRUCTURE: prints the report through the print dialog. A report that cannot be
// made prints nothing and says why in a warning box: the missing STRUCTURE.DBF by its path,
// else the report's own reason (a missing or malformed template).
void PRINTBRNTSTRUCTURE(const QString &workDirectory, QWidget *owner = nullptr);

} // namespace app::commands
