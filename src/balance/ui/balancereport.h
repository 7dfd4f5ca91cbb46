#pragma once

#include "balance/balancelist.h"
#include "platform/reports/report.h"

namespace balance::ui {

// The printed balance: the kind's template ("flbil.rpt", "Linbil.rpt", "Mengbil.rpt") from
// the work directory, reading the balance's records in code order under the alias "fl_bi"
// (fields as in the balance table).
platform::reports::Report balanceReport(const QString &workDirectory, const BalanceList &balance);
// The kind's title, print file ("Flächenbilanz.prn", ...), "Drucken" and "Drucke <title>...".
platform::reports::PrintTexts balancePrintTexts(BalanceKind kind);

} // namespace balance::ui
