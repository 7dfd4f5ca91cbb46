#pragma once

#include "platform/decimal.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace maker {
class MYSERVER;
}

namespace balance {

using platform::Decimal;

// The three balances of a drawing; each is listed, copied, printed and written to the
// workbook by the same rules, with its own texts.
enum class BalanceKind { Areas, Lengths, Quantities };

struct KindTexts
{
    QString valueCaption;       // the list's measured-value column
    QString secondCaption;      // the list's quotient column; empty for quantities
    int divisor;                // of the quotient; 0 for quantities
    QString title;              // report title and workbook sheet name
    QString reportTemplate;     // file name of the report template
    QString printFile;
};
const KindTexts &textsOf(BalanceKind kind);

// One record of a balance table.
struct BalanceItem
{
    QString code;                // trimmed
    QString designation;         // trimmed
    Decimal value;               // FLAECHE with the field's decimals
    QString handle;              // OBJ_ID trimmed
    Decimal number;              // LFD_NUM
    Decimal weight1, weight2, weight3;
    QString buildingType;        // TYPUS trimmed
    Decimal dwellings;           // ANZAHL
};

// A run of records with exactly equal trimmed codes: the cumulative outputs' line.
struct BalanceGroup
{
    QString code;
    QString designation;         // of the run's first record
    Decimal sum;
};

struct BalanceList
{
    BalanceKind kind = BalanceKind::Areas;
    QList<BalanceItem> items;    // in the order of the upper-cased codes
    int valueDecimals = 0;       // of the table's FLAECHE (0 to 10)
    int dwellingDecimals = 0;    // of its ANZAHL
    // Another program's lock kept the reading from reaching the table's end: the table server's
    // German reason, naming the table; empty when every record was read.
    QString lockedOut;

    Decimal quotientOf(const Decimal &value) const { return value.quotient(textsOf(kind).divisor); }
    bool hasQuotient() const { return kind != BalanceKind::Quantities; }
    QList<BalanceGroup> groups() const;
};

enum class ListOrder { Codes, Records };

// Reads every record of a balance table, by default in the order of its tag "CODE_NR". When
// the table lacks that order (its index file is missing), the records are put into the same
// order in memory (upper-cased code, then record number), so that equal codes still come
// together. The server is left on its first record.
BalanceList readBalanceList(maker::MYSERVER &table, BalanceKind kind, ListOrder order = ListOrder::Codes);

// The names and captions of the list's columns, in their order (areas and lengths twelve,
// quantities eleven: no quotient column).
struct ListColumn
{
    QString name;
    QString caption;
    int widthChars;
    bool alignRight;
};
QList<ListColumn> listColumns(BalanceKind kind);
// The cell texts of one record under those columns.
QStringList listCells(const BalanceList &list, const BalanceItem &item);

// The balance as tab-separated text: the itemised part, then the cumulative part.
QString clipboardText(const BalanceList &list);

} // namespace balance
