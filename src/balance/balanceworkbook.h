#pragma once

#include "balance/balancelist.h"

#include <QList>
#include <QString>

namespace balance {

// The workbook of a drawing's balances (.xlsx). Each balance goes into the sheet of its kind:
// areas the first ("Flächenbilanz"), lengths the second ("Längenbilanz"), quantities the
// third ("Mengenbilanz"); a sheet whose balance the drawing lacks keeps the spreadsheet's
// default name ("Tabelle2", ...). Rows of a sheet: 1 the title with `name`, 4 the itemised
// title, 6 its headings, then one row per record; three rows further the cumulative title,
// two rows further its headings, then one row per code group. Numbers are written as numbers
// in full precision, codes, designations, handles and building types as text.
//
// False with `error` (German, for the user) when the file cannot be written.
bool writeBalanceWorkbook(const QString &file, const QString &name, const QList<BalanceList> &balances,
                          QString *error);

// The name that the sheets' titles carry: the area table's path with every "FL_" and every
// ".DBF" removed (what is left is the folder followed by the drawing).
QString workbookTitleName(const QString &areaTablePath);

// Where the workbook of a drawing is written: beside its area table, the drawing's name with
// ".xlsx".
QString workbookFile(const QString &areaTablePath);

// Whether this program can put out a workbook and under which name its button offers it.
// The workbook is written by the program itself, so it can always be had; the desktop's
// program for .xlsx files only decides whether it is opened afterwards.
bool ISEXCELINSTALLED();
QString GETEXCELVERSION();

} // namespace balance
